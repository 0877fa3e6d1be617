#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <string>

#include "app/TerminalWidget.h"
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
          pane(platform.serial()),
          keys(platform.serial(), platform.socket(), keep_alive, pane),
          widget(pane, keys) {
        platform.serial().add_device(kCom);
        platform.serial().open(kCom);
        widget.resize(widget.sizeHint());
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
    // How many pixels of `color` (or, with `other_than`, of any other colour) the band of
    // visible row `row` holds.
    int pixels_in_row(const QImage& image, int row, QColor color, bool other_than = false) {
        const int height = QFontMetrics(widget.font()).height();
        const QPoint origin = widget.viewport()->mapTo(&widget, QPoint(0, 0));
        int count = 0;
        for (int y = origin.y() + row * height; y < origin.y() + (row + 1) * height; ++y) {
            for (int x = origin.x(); x < origin.x() + widget.viewport()->width(); ++x) {
                count += (image.pixelColor(x, y) == color) != other_than ? 1 : 0;
            }
        }
        return count;
    }

    sim::SimPlatform platform;
    bool cancel_flag = false;
    link::CommandExchange exchange;
    link::KeepAlive keep_alive;
    TerminalPane pane;
    TerminalKeys keys;
    TerminalWidget widget;
};

TEST_F(TerminalWidgetTest, IsTheAdTerminal1PaneInA12PixelFixedPitchFont) {
    EXPECT_EQ(widget.objectName(), "AdTerminal1");
    EXPECT_EQ(widget.font().pixelSize(), 12);
    EXPECT_TRUE(QFontInfo(widget.font()).fixedPitch());
}

TEST_F(TerminalWidgetTest, DrawsTheRowsOfThePaneInItsColours) {
    platform.serial().inject("VER 2.05\r\n\r\n#");
    platform.loop().pump();
    const QColor silver(192, 192, 192);
    QImage image = widget.grab().toImage();
    const bool other_than = true;
    EXPECT_GT(pixels_in_row(image, 0, silver), 0);
    EXPECT_EQ(pixels_in_row(image, 1, Qt::black, other_than), 0);
    EXPECT_GT(pixels_in_row(image, 2, Qt::black, other_than), 0);

    pane.set_background_code(4);
    pane.set_text_code(5);
    image = widget.grab().toImage();
    EXPECT_EQ(pixels_in_row(image, 0, silver), 0);
    EXPECT_GT(pixels_in_row(image, 0, Qt::white), 0);
    EXPECT_EQ(pixels_in_row(image, 1, Qt::black), 0);
    EXPECT_GT(pixels_in_row(image, 1, QColor(0, 0, 255)), 0);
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
    EXPECT_EQ(widget.verticalScrollBar()->maximum(),
              static_cast<int>(pane.screen().scrollback_count()));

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
    EXPECT_GT(QFileInfo(path).size(), 0);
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
