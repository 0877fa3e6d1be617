#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/terminal_widget/TerminalWidget.h"
#include "link/command_exchange.h"
#include "link/keep_alive.h"
#include "tests/support/sim_platform.h"

namespace quillon::app {
namespace {

constexpr const char* kCom = "/dev/ttyS0";

std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// The pane on the simulated platform with its serial port open and nobody answering.
class TerminalWidgetTest : public ::testing::Test {
  protected:
    TerminalWidgetTest()
        : exchange(platform.loop(), platform.serial(), platform.socket(), platform.op(),
                   platform.make_timer(), cancel_flag),
          keep_alive(exchange, platform.make_timer()),
          pane(),
          keys(exchange.link(), keep_alive, pane),
          widget(pane, keys) {
        exchange.link().set_terminal(&pane.screen());
        platform.serial().add_device(kCom);
        platform.serial().open(kCom);
        widget.resize(widget.sizeHint());
        // Shown, so that the viewport has its real size; not active, so no cursor is drawn.
        widget.setAttribute(Qt::WA_ShowWithoutActivating);
        widget.show();
    }

    std::string serial_written() {
        std::string all;
        for (const auto& write : platform.serial().writes()) {
            all += write.bytes;
        }
        return all;
    }
    void press(int key, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&widget, &event);
    }
    // How many pixels the band of visible row `row` holds that `counts`.
    int pixels_in_row(const QImage& image, int row, const std::function<bool(QColor)>& counts) {
        const int height = TerminalWidget::cell_size(widget.font()).height();
        const QPoint origin = widget.viewport()->mapTo(&widget, QPoint(0, 0));
        int count = 0;
        for (int y = origin.y() + row * height; y < origin.y() + (row + 1) * height; ++y) {
            for (int x = origin.x(); x < origin.x() + widget.viewport()->width(); ++x) {
                count += counts(image.pixelColor(x, y)) ? 1 : 0;
            }
        }
        return count;
    }
    int pixels_in_row(const QImage& image, int row, QColor color) {
        return pixels_in_row(image, row, [color](QColor pixel) { return pixel == color; });
    }

    sim::SimPlatform platform;
    link::CancelFlag cancel_flag;
    link::CommandExchange exchange;
    link::KeepAlive keep_alive;
    TerminalPane pane;
    TerminalKeys keys;
    TerminalWidget widget;
};

// All 80 columns show in the pane's width, in a fixed-pitch face no smaller than can be read
// at a glance: nothing of a row is ever hidden to the right.
TEST_F(TerminalWidgetTest, IsTheAdTerminal1PaneShowingAll80ColumnsInAFixedPitchFont) {
    EXPECT_EQ(widget.objectName(), "AdTerminal1");
    EXPECT_EQ(widget.size(), QSize(513, 281));
    const QFontInfo shown(widget.font());
    EXPECT_TRUE(shown.fixedPitch()) << shown.family().toStdString();
    EXPECT_EQ(shown.family(), QFontInfo(TerminalWidget::default_font()).family());
    EXPECT_GE(widget.font().pixelSize(), 9);
    EXPECT_LE(widget.font().pixelSize(), 12);
    EXPECT_LE(TerminalWidget::columns_width(TerminalWidget::cell_size(widget.font()).width()),
              widget.viewport()->width());
    EXPECT_EQ(widget.horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(widget.has_own_font());
}

// How many pixels other than the background the text `row` makes when drawn alone in the
// pane's font, for comparing with what the pane shows of it.
int ink_of(const std::string& row, const QFont& font) {
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(QChar('W')) * static_cast<int>(row.size()) + 40,
                 metrics.height() + 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(192, 192, 192));
    const int cell = TerminalWidget::cell_size(font).width();
    for (std::size_t i = 0; i < row.size(); ++i) {
        painter.drawText(10 + static_cast<int>(i) * cell, 10 + metrics.ascent(),
                         QString(QChar(row[i])));
    }
    painter.end();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y) != Qt::black ? 1 : 0;
        }
    }
    return count;
}

int ink_in_viewport(TerminalWidget& widget) {
    const QImage image = widget.grab().toImage();
    const QRect viewport(widget.viewport()->mapTo(&widget, QPoint(0, 0)),
                         widget.viewport()->size());
    int count = 0;
    for (int y = viewport.top(); y <= viewport.bottom(); ++y) {
        for (int x = viewport.left(); x <= viewport.right(); ++x) {
            count += image.pixelColor(x, y) != Qt::black ? 1 : 0;
        }
    }
    return count;
}

// Whatever the font, the newest row, where the prompt and the cursor are, is drawn whole once
// the view is at the bottom, and the last column can be scrolled into view.
TEST_F(TerminalWidgetTest, TheNewestRowAndTheLastColumnCanBeSeenWhateverTheFont) {
    struct Case {
        const char* name;
        int pixel_size;  // 0: the pane's own font
    };
    for (const Case& c : {Case{"own_font", 0}, Case{"larger_font", 20}, Case{"largest_font", 30}}) {
        SCOPED_TRACE(c.name);
        if (c.pixel_size > 0) {
            QFont font = TerminalWidget::default_font();
            font.setPixelSize(c.pixel_size);
            widget.setFont(font);
        }
        pane.Clear1Click();
        // Empty lines push the rows up; only the newest holds text.
        for (int i = 0; i < 40; ++i) {
            platform.serial().inject("\r\n");
            platform.loop().pump();
        }
        const std::string newest = "#>";
        platform.serial().inject(newest);
        platform.loop().pump();
        EXPECT_EQ(ink_in_viewport(widget), ink_of(newest, widget.font()))
            << "the newest row is cut";

        pane.Clear1Click();
        const std::string last_column = std::string(TerminalScreen::kColumns - 1, ' ') + "X";
        platform.serial().inject(last_column);
        platform.loop().pump();
        widget.horizontalScrollBar()->setValue(widget.horizontalScrollBar()->maximum());
        EXPECT_EQ(ink_in_viewport(widget), ink_of("X", widget.font())) << "the last column is cut";
        widget.horizontalScrollBar()->setValue(0);
    }
}

// The ink of line `line` (counted from the oldest scroll-back row) as the pane shows it in
// `image`, across the whole width of the view.
int ink_in_line(TerminalWidget& widget, const QImage& image, std::size_t line) {
    const int height = TerminalWidget::cell_size(widget.font()).height();
    const int row = static_cast<int>(line) - widget.verticalScrollBar()->value();
    const QPoint origin = widget.viewport()->mapTo(&widget, QPoint(0, 0));
    int count = 0;
    for (int y = origin.y() + row * height; y < origin.y() + (row + 1) * height; ++y) {
        for (int x = origin.x(); x < origin.x() + widget.viewport()->width(); ++x) {
            count += image.pixelColor(x, y) != Qt::black ? 1 : 0;
        }
    }
    return count;
}

// After a row longer than the view, what follows reads whole from its first column: a view
// left one column to the right would show "nknown command" for "Unknown command", ".05" for
// the version 1.05, and no prompt at all.
TEST_F(TerminalWidgetTest, AfterALongRowTheReplyReadsWholeFromItsFirstColumn) {
    struct Font {
        const char* name;
        int pixel_size;  // 0: the pane's own font
    };
    const std::string echo = "Unknown command: ";
    for (const Font& f : {Font{"own_font", 0}, Font{"larger_font", 16}}) {
        if (f.pixel_size > 0) {
            QFont font = TerminalWidget::default_font();
            font.setPixelSize(f.pixel_size);
            widget.setFont(font);
        }
        for (const std::size_t length : {70, 80, 81, 200}) {
            SCOPED_TRACE(std::string(f.name) + ", a row of " + std::to_string(length));
            pane.Clear1Click();
            // The row as an echo arrives, ahead of its line end; then the reply in one piece.
            platform.serial().inject(echo + std::string(length - echo.size(), 'x'));
            platform.loop().pump();
            platform.serial().inject("\r\nVER 1.05\r\n>");
            platform.loop().pump();

            const QImage picture = widget.grab().toImage();
            const TerminalScreen& screen = pane.screen();
            const std::size_t prompt_line =
                screen.scrollback_count() + static_cast<std::size_t>(screen.cursor_row());
            EXPECT_EQ(ink_in_line(widget, picture, prompt_line - 1),
                      ink_of("VER 1.05", widget.font()))
                << "the version is not read whole";
            EXPECT_EQ(ink_in_line(widget, picture, prompt_line), ink_of(">", widget.font()))
                << "the prompt is hidden";
        }
    }
}

// Text drawn in `text` on `background`, smoothed at its edges: a pixel between the two, as a
// thin face at 12 pixels may have no pixel of the full text colour at all.
std::function<bool(QColor)> ink(QColor text, QColor background) {
    return [text, background](QColor pixel) {
        if (pixel == background) {
            return false;
        }
        const int channels[3][3] = {{background.red(), text.red(), pixel.red()},
                                    {background.green(), text.green(), pixel.green()},
                                    {background.blue(), text.blue(), pixel.blue()}};
        int widest = 0;
        for (int c = 1; c < 3; ++c) {
            if (std::abs(channels[c][1] - channels[c][0]) >
                std::abs(channels[widest][1] - channels[widest][0])) {
                widest = c;
            }
        }
        const double share = static_cast<double>(channels[widest][2] - channels[widest][0]) /
                             (channels[widest][1] - channels[widest][0]);
        if (share <= 0.0 || share > 1.01) {
            return false;
        }
        for (const auto& channel : channels) {
            if (std::abs(channel[0] + share * (channel[1] - channel[0]) - channel[2]) > 12.0) {
                return false;
            }
        }
        return true;
    };
}

TEST_F(TerminalWidgetTest, DrawsTheRowsOfThePaneInItsColours) {
    platform.serial().inject("VER 2.05\r\n\r\n#");
    platform.loop().pump();
    const QColor silver(192, 192, 192);
    const QColor blue(0, 0, 255);
    const auto not_black = [](QColor pixel) { return pixel != Qt::black; };
    QImage image = widget.grab().toImage();
    EXPECT_GT(pixels_in_row(image, 0, ink(silver, Qt::black)), 0);
    EXPECT_EQ(pixels_in_row(image, 0, not_black), pixels_in_row(image, 0, ink(silver, Qt::black)));
    EXPECT_EQ(pixels_in_row(image, 1, not_black), 0);
    EXPECT_GT(pixels_in_row(image, 2, ink(silver, Qt::black)), 0);

    pane.set_background_code(4);
    pane.set_text_code(5);
    image = widget.grab().toImage();
    EXPECT_EQ(pixels_in_row(image, 0, ink(silver, Qt::black)), 0);
    EXPECT_GT(pixels_in_row(image, 0, ink(Qt::white, blue)), 0);
    EXPECT_EQ(pixels_in_row(image, 1, Qt::black), 0);
    EXPECT_GT(pixels_in_row(image, 1, blue), 0);
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// A unit that floods its line delivers a block every millisecond or two, each followed by a
// pass of the event loop: the pane is drawn at the display's pace, not once a block, and
// what came last is drawn once the flood stops.
TEST_F(TerminalWidgetTest, AFloodIsDrawnAtTheDisplaysPaceAndItsLastRowIsDrawn) {
    PaintCounter counter;
    widget.viewport()->installEventFilter(&counter);
    QElapsedTimer elapsed;
    elapsed.start();
    constexpr int kBlocks = 300;
    int paints_before_last_block = 0;
    for (int i = 0; i < kBlocks; ++i) {
        paints_before_last_block = counter.paints;
        platform.serial().inject("block " + std::to_string(i) + "\r\n");
        platform.loop().pump();
        QCoreApplication::processEvents();
    }
    const qint64 flood_ms = elapsed.elapsed();
    // A frame lasts at least 1000 / 240 ms on any display there is.
    EXPECT_LE(counter.paints, flood_ms / 4 + 2) << "over " << flood_ms << " ms";
    EXPECT_EQ(trimmed(pane.screen().row(TerminalScreen::kRows - 2)), "block 299");

    QElapsedTimer settle;
    settle.start();
    while (counter.paints == paints_before_last_block && settle.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_GT(counter.paints, paints_before_last_block) << "the last rows were never drawn";
}

TEST_F(TerminalWidgetTest, TypedKeysReachTheSerialPort) {
    press(Qt::Key_V, "v");
    press(Qt::Key_Tab, "\t");
    press(Qt::Key_Backspace, "\b");
    press(Qt::Key_Return, "\r");
    EXPECT_EQ(serial_written(), "v\t\b \b\r");
    EXPECT_FALSE(keep_alive.keep_alive_enabled());
}

TEST_F(TerminalWidgetTest, ADoubleClickClearsThePaneAndItsScrollback) {
    for (int i = 0; i < 40; ++i) {
        platform.serial().inject("line\r\n");
        platform.loop().pump();
    }
    ASSERT_GT(pane.screen().scrollback_count(), 0u);
    EXPECT_GT(widget.verticalScrollBar()->maximum(), 0);

    const QPointF where(10, 10);
    QMouseEvent click(QEvent::MouseButtonDblClick, where, widget.viewport()->mapToGlobal(where),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget.viewport(), &click);

    EXPECT_EQ(pane.screen().scrollback_count(), 0u);
    EXPECT_EQ(trimmed(pane.screen().row(0)), "");
    EXPECT_EQ(widget.verticalScrollBar()->maximum(), 0);
}

TEST_F(TerminalWidgetTest, TheMainWindowClearsItThroughItsClearMethod) {
    platform.serial().inject("abc");
    platform.loop().pump();
    ASSERT_TRUE(QMetaObject::invokeMethod(&widget, "clear"));
    EXPECT_EQ(trimmed(pane.screen().row(0)), "");
}

TEST_F(TerminalWidgetTest, FollowsTheEnabledFlagOfThePane) {
    pane.set_enabled(false);
    EXPECT_FALSE(widget.isEnabled());
    pane.set_enabled(true);
    EXPECT_TRUE(widget.isEnabled());
}

TEST_F(TerminalWidgetTest, TheFontDialogStartsFromTheCurrentFontAndCancelChangesNothing) {
    const QFont before = widget.font();
    QFont offered;
    widget.set_font_chooser([&](const QFont& current, QWidget*) -> std::optional<QFont> {
        offered = current;
        return std::nullopt;
    });
    widget.TerminalFonts1Click();
    EXPECT_EQ(offered, before);
    EXPECT_EQ(widget.font(), before);

    QFont chosen = before;
    chosen.setPixelSize(20);
    chosen.setBold(true);
    widget.set_font_chooser([&](const QFont&, QWidget*) -> std::optional<QFont> { return chosen; });
    widget.TerminalFonts1Click();
    EXPECT_EQ(widget.font(), chosen);
}

TEST_F(TerminalWidgetTest, RendersToAPictureForAPersonToLookAt) {
    platform.serial().inject(
        "Quillon unit loader\r\n\r\n>VER\r\nVER 2.05 03/07/2004\r\n>LF 0x10000 1024 5A3C "
        "3/7/2004_9:05:08\r\n\a>");
    platform.loop().pump();
    widget.setFocus();
    const QString path = QString(QUILLON_GUI_PICTURES) + "/terminal_widget.png";
    ASSERT_TRUE(widget.grab().save(path));

    // The saved picture shows the text silver on black, row by row as it arrived: the
    // empty line between the greeting and the first prompt stays black.
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull());
    const auto silver_text = ink(QColor(192, 192, 192), Qt::black);
    const auto not_black = [](QColor pixel) { return pixel != Qt::black; };
    for (int row : {0, 2, 3, 4}) {
        EXPECT_GT(pixels_in_row(picture, row, silver_text), 0) << "row " << row;
        EXPECT_EQ(pixels_in_row(picture, row, not_black), pixels_in_row(picture, row, silver_text))
            << "row " << row;
    }
    EXPECT_EQ(pixels_in_row(picture, 1, not_black), 0);
    ASSERT_GE(widget.viewport()->height() / TerminalWidget::cell_size(widget.font()).height(), 7);
    EXPECT_EQ(pixels_in_row(picture, 6, not_black), 0) << "nothing below the last prompt";
    // The longest row carries the most ink.
    EXPECT_GT(pixels_in_row(picture, 4, not_black), pixels_in_row(picture, 2, not_black));
}

}  // namespace
}  // namespace quillon::app

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
