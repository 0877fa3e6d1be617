// The operator's main paths with the windows on screen and active, driven as a person drives
// them: the mouse moves and clicks through the window system's input, keys go to whatever has
// the focus, and the focus moves as Qt moves it. They run offscreen and on a real X display.
#define QTEST_QPA_MOUSE_HANDLING

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/terminal_widget/TerminalWidget.h"
#include "app/windows/ClientSocketUnit.h"
#include "app/windows/Progress.h"
#include "app/windows/centre_on_screen.h"
#include "app/windows/pause_drawing.h"
#include "link/ethernet_connection.h"
#include "platform/qt/qt_event_loop.h"
#include "script_engine/script_messages.h"
#include "tests/gui/real_display.h"
#include "tests/gui/windows_fixture.h"

namespace quillon::app {
namespace {

class OperatorInputTest : public WindowsTest {
  protected:
    ~OperatorInputTest() override {
        // A box or menu a failed test left open must not hold up the next test.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    }

    static void show_active(QWidget& window) {
        window.show();
        window.raise();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    static void hover(QWidget* widget, QPoint where) { QTest::mouseMove(widget, where); }
    static void click(QWidget* widget, QPoint where) {
        QTest::mouseMove(widget, where);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, where);
    }
    static void click(QWidget* widget) { click(widget, widget->rect().center()); }

    // Keys go to the active window, which hands them to its focus widget.
    static void key(Qt::Key which, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWindow* window = QGuiApplication::focusWindow();
        ASSERT_NE(window, nullptr) << "no window has the keyboard focus";
        QTest::keyClick(window, which, modifiers);
    }
    static void type(const std::string& text) {
        for (const char c : text) {
            QWindow* window = QGuiApplication::focusWindow();
            ASSERT_NE(window, nullptr) << "no window has the keyboard focus";
            QTest::keyClick(window, c);
        }
    }

    QPoint menu_bar_point(const char* caption) {
        QMenuBar* bar = main().menuBar();
        for (QAction* item : bar->actions()) {
            if (item->text() == QLatin1String(caption)) {
                return bar->actionGeometry(item).center();
            }
        }
        ADD_FAILURE() << "no menu " << caption;
        return {};
    }

    // Clicks through the menu bar and the menus that open, as in "Terminal" > "Visible".
    void choose(const std::vector<const char*>& path) {
        click(main().menuBar(), menu_bar_point(path.front()));
        for (std::size_t i = 1; i < path.size(); ++i) {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr) << "no menu open before " << path[i];
            QAction* item = nullptr;
            for (QAction* candidate : menu->actions()) {
                if (candidate->text() == QLatin1String(path[i])) {
                    item = candidate;
                }
            }
            ASSERT_NE(item, nullptr) << path[i];
            click(menu, menu->actionGeometry(item).center());
        }
    }

    // Once a modal window of kind T is open and active, `act` answers it as the operator
    // would; it runs inside the window's own event loop.
    template <typename T>
    void when_open(std::function<void(T*)> act) {
        auto* watch = new QTimer(&main());
        watch->setInterval(10);
        QObject::connect(watch, &QTimer::timeout, [watch, act = std::move(act)] {
            auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
            if (window != nullptr && window->isActiveWindow()) {
                watch->stop();
                watch->deleteLater();
                act(window);
            }
        });
        watch->start();
    }
    void answer_chooser_with(const std::string& path) {
        when_open<QFileDialog>([this, path](QFileDialog*) {
            chooser_seen = true;
            type(path);
            key(Qt::Key_Return);
        });
    }

    TClientSocketForm& ethernet_window() { return *windows.ClientSocketForm; }
    QLineEdit* ethernet_field(const char* name) {
        return ethernet_window().findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    const presenters::EthernetView& ethernet_view() { return ethernet_window().presenter().view(); }

    void open_com1_with_a_unit() {
        platform.serial().add_device(com_device(1), &unit);
        make_windows();
        show_active(main());
        choose({"Communication", "RS232 Config", "COM Port", "COM1"});
        ASSERT_EQ(status(), "Established communication on COM 1");
    }

    sim::UnitOptions unit;
    bool chooser_seen = false;
};

// The status line keeps what the tool put there until the tool replaces it: the mouse passing
// over the menu bar and through the menus changes nothing.
TEST_F(OperatorInputTest, TheMousePassingOverTheMenusLeavesTheStatusLine) {
    open_com1_with_a_unit();

    for (const char* caption : {"Exit", "Communication", "Terminal"}) {
        hover(main().menuBar(), menu_bar_point(caption));
        EXPECT_EQ(status(), "Established communication on COM 1") << caption;
    }
    click(main().menuBar(), menu_bar_point("Terminal"));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* item : menu->actions()) {
        hover(menu, menu->actionGeometry(item).center());
    }
    key(Qt::Key_Escape);
    hover(&main(), QPoint(260, 200));
    EXPECT_EQ(status(), "Established communication on COM 1");
    EXPECT_EQ(shown_status(), "Established communication on COM 1");

    // The same for the last word of a script.
    platform.op().answer_file(scratch.file("query.sld", bytes("_TC \"^M\"\n_QC \"VER\"\n")));
    click(child<QPushButton>("PickButton"));
    ASSERT_EQ(status(), script::kStatusSuccess);
    hover(main().menuBar(), menu_bar_point("Communication"));
    hover(main().menuBar(), menu_bar_point("Exit"));
    hover(&main(), QPoint(260, 200));
    EXPECT_EQ(status(), script::kStatusSuccess);
    EXPECT_EQ(shown_status(), script::kStatusSuccess);
}

// An address and a port typed with the keyboard alone: Tab goes from field to field.
TEST_F(OperatorInputTest, TheEthernetWindowIsFilledInWithTheKeyboardAlone) {
    make_windows();
    show_active(main());
    choose({"Communication", "Ethernet", "Connect"});
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ethernet_window()));
    ASSERT_TRUE(ethernet_field("IPEdit1")->hasFocus());

    key(Qt::Key_A, Qt::ControlModifier);
    type("127");
    for (const char* number : {"0", "0", "1"}) {
        key(Qt::Key_Tab);
        type(number);
    }
    key(Qt::Key_Tab);
    EXPECT_TRUE(ethernet_field("PortNumberTxEdit")->hasFocus());
    type("4001");

    EXPECT_EQ(ethernet_view().address_texts(), (std::array<std::string, 4>{"127", "0", "0", "1"}));
    EXPECT_EQ(ethernet_view().PortNumberTxEdit.Text, "4001");
    EXPECT_TRUE(platform.op().messages().empty());
}

// A click on a field puts the typing there, whichever field the focus leaves.
TEST_F(OperatorInputTest, TheEthernetWindowIsFilledInWithTheMouse) {
    make_windows();
    show_active(main());
    choose({"Communication", "Ethernet", "Connect"});
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ethernet_window()));
    const std::string third_before = ethernet_view().IPEdit3.Text;

    click(ethernet_field("PortNumberTxEdit"));
    key(Qt::Key_End);
    type("2");
    EXPECT_TRUE(ethernet_field("PortNumberTxEdit")->hasFocus());
    EXPECT_EQ(ethernet_view().PortNumberTxEdit.Text, "30002");
    EXPECT_EQ(ethernet_view().IPEdit3.Text, third_before);

    click(ethernet_field("IPEdit4"));
    key(Qt::Key_A, Qt::ControlModifier);
    type("77");
    EXPECT_TRUE(ethernet_field("IPEdit4")->hasFocus());
    EXPECT_EQ(ethernet_view().IPEdit4.Text, "77");
    EXPECT_EQ(ethernet_view().PortNumberTxEdit.Text, "30002");
}

// Only a refused number keeps the focus in its field, with the box saying why.
TEST_F(OperatorInputTest, ARefusedAddressNumberKeepsTheFocusInItsField) {
    make_windows();
    show_active(main());
    choose({"Communication", "Ethernet", "Connect"});
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ethernet_window()));

    key(Qt::Key_Tab);
    ASSERT_TRUE(ethernet_field("IPEdit2")->hasFocus());
    type("256");
    key(Qt::Key_Tab);
    EXPECT_EQ(platform.op().messages(),
              std::vector<std::string>{"Error! Number must be between 0 - 255"});
    EXPECT_TRUE(ethernet_field("IPEdit2")->hasFocus());
    EXPECT_EQ(ethernet_view().IPEdit2.Text, "256");

    key(Qt::Key_A, Qt::ControlModifier);
    type("25");
    key(Qt::Key_Tab);
    EXPECT_TRUE(ethernet_field("IPEdit3")->hasFocus());
    EXPECT_EQ(platform.op().messages().size(), 1u);
}

// Keys typed in the pane go to the unit, which echoes them back into the pane.
TEST_F(OperatorInputTest, WhatIsTypedInThePaneReachesTheUnit) {
    open_com1_with_a_unit();
    auto* pane = child<TerminalWidget>("AdTerminal1");
    click(pane);
    ASSERT_TRUE(pane->hasFocus());

    type("VER");
    key(Qt::Key_Return);
    platform.loop().run_for(50);
    const auto& lines = platform.serial().unit(com_device(1))->lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "VER");
    bool echoed = false;
    for (int row = 0; row < TerminalScreen::kRows; ++row) {
        echoed = echoed || main().terminal_pane().screen().row(row).starts_with("VER");
    }
    EXPECT_TRUE(echoed);
}

// "Terminal" > "Visible" hides the pane completely, and shows it again.
TEST_F(OperatorInputTest, TheVisibleMenuHidesThePaneWithoutAStripLeft) {
    make_windows();
    show_active(main());
    auto* pane = child<QWidget>("AdTerminal1");

    choose({"Terminal", "Visible"});
    EXPECT_FALSE(action("VisibleMenu")->isChecked());
    EXPECT_EQ(main().height() - main().menuBar()->height(), TerminalView::kClientHeightHidden);
    EXPECT_TRUE(pane->visibleRegion().isEmpty())
        << "a strip of the pane shows: " << pane->visibleRegion().boundingRect().height() << " px";
    EXPECT_TRUE(main().statusBar()->isVisible());

    choose({"Terminal", "Visible"});
    EXPECT_EQ(pane->visibleRegion().boundingRect().size(), pane->size());
}

// The open button, the desktop's file chooser with a path typed into it, and the script run.
TEST_F(OperatorInputTest, AScriptIsOpenedThroughTheFileChooser) {
    const std::string script = scratch.file("query.sld", bytes("_TC \"^M\"\n_QC \"VER\"\n"));
    platform.serial().add_device(com_device(1), &unit);
    use_real_boxes();
    make_windows();
    show_active(main());
    choose({"Communication", "RS232 Config", "COM Port", "COM1"});

    answer_chooser_with(script);
    click(child<QPushButton>("PickButton"));

    EXPECT_TRUE(chooser_seen);
    EXPECT_EQ(status(), script::kStatusSuccess);
    const auto& lines = platform.serial().unit(com_device(1))->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "VER"), lines.end());
}

// During a load the progress window shows the file; closing the main window from the menu
// asks first, and No lets the load finish.
TEST_F(OperatorInputTest, TheCloseQuestionDuringALoadIsAnsweredNo) {
    const std::vector<unsigned char> firmware(30000, 0x5a);
    const std::string firmware_path = scratch.file("fw.bin", firmware);
    const std::string script = scratch.file(
        "load.sld", bytes("_TC \"^M\"\n_LP 1\n_LF " + firmware_path + "\n_LA 100\n_LV V1\n_LD\n"));
    use_real_boxes();
    open_com1_with_a_unit();

    QString progress_file;
    QString question;
    std::function<void()> close_when_sending = [&] {
        if (!main().tool().load_under_way()) {
            platform.loop().post(platform.loop().now_ms() + 1, close_when_sending);
            return;
        }
        progress_file =
            windows.ProgressForm->findChild<QLabel*>(QStringLiteral("BlockNameLabel"))->text();
        when_open<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            click(box->button(QMessageBox::No));
        });
        click(main().menuBar(), menu_bar_point("Exit"));
    };
    platform.loop().post(platform.loop().now_ms() + 1, close_when_sending);
    answer_chooser_with(script);
    click(child<QPushButton>("PickButton"));

    EXPECT_TRUE(chooser_seen);
    EXPECT_EQ(progress_file, QString::fromStdString(firmware_path));
    EXPECT_EQ(question,
              "File upload in progress.\nAre you sure you want to cancel upload and exit the "
              "application?");
    EXPECT_TRUE(exit_statuses.empty());
    EXPECT_TRUE(main().isVisible());
    const auto& stored = platform.serial().unit(com_device(1))->stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].data, firmware);
}

// The Stop button is enabled only while a script runs; a click asks the script to end as
// Ctrl-C does for quillon-cli. A prompt wait that would last for ever ends; the other waits
// end as they would, and the line after them never runs.
TEST_F(OperatorInputTest, TheStopButtonEndsARunningScript) {
    struct Case {
        const char* name;
        const char* line;
        // The click ends the run this soon; nothing when the wait under way runs its course.
        std::optional<int> ends_within_ms;
    };
    const Case cases[] = {{"prompt_wait", "_WP", 10000},
                          {"delay", "_DY 20000", std::nullopt},
                          {"reply_wait", "_QC \"VER\"", std::nullopt}};
    sim::UnitOptions silent;
    silent.silent = true;
    platform.socket().add_peer("10.0.0.9", 3000, sim::FakeSocket::PeerKind::accepts, &silent);
    make_windows();
    show_active(main());
    ASSERT_TRUE(main().tool().connect_at_start(LinkChoice::tcp({10, 0, 0, 9}, 3000)).open);
    auto* stop = child<QPushButton>("StopButton");
    ASSERT_NE(stop, nullptr);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(stop->isEnabled()) << "enabled with no script running";
        platform.op().answer_file(scratch.file(std::string(c.name) + ".sld",
                                               bytes(std::string(c.line) + "\n_SC \"AFTER\"\n")));
        const std::size_t sent_before = platform.socket().sent().size();
        std::optional<bool> enabled_while_running;
        std::int64_t clicked_at = 0;
        platform.loop().post(platform.loop().now_ms() + 2000, [&] {
            enabled_while_running = stop->isEnabled();
            clicked_at = platform.loop().now_ms();
            click(stop);
        });
        // Should the stop not end it, the run still ends, and the test says so.
        const auto fallback = platform.loop().post(platform.loop().now_ms() + 120000,
                                                   [&] { main().tool().cancel_transfer(); });
        click(child<QPushButton>("PickButton"));
        const std::int64_t ended_at = platform.loop().now_ms();
        platform.loop().cancel(fallback);

        EXPECT_EQ(enabled_while_running, true);
        EXPECT_EQ(platform.socket().sent().substr(sent_before).find("AFTER"), std::string::npos)
            << "the line after the stop ran";
        if (c.ends_within_ms) {
            EXPECT_LE(ended_at - clicked_at, *c.ends_within_ms);
        }
        EXPECT_FALSE(stop->isEnabled());
    }
}

// The windows on a real X display driven by real input (xdotool), bare and under a window
// manager, which stacks windows and hands the keyboard focus about by rules of its own.
class RealDisplayTest : public OperatorInputTest, public ::testing::WithParamInterface<bool> {
  protected:
    // Shows the main window, and starts the window manager when the case has one. False when
    // the test cannot run here (it is then skipped with the reason).
    bool set_up_display() {
        if (const std::string missing = real_display_missing(); !missing.empty()) {
            skip_reason = missing;
            return false;
        }
        // Where the tool puts it: in the middle of the screen, as the Ethernet window.
        centre_on_screen(main());
        show_active(main());
        if (GetParam()) {
            if (const std::string failed = window_manager.start(main()); !failed.empty()) {
                skip_reason = failed;
                return false;
            }
            main().activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&main()));
        }
        return true;
    }

    struct BoxSeen {
        QString text;
        double shown_on_screen = 0;
    };
    // Once a box is open, looks at it on the screen and answers it with Return, from the real
    // keyboard.
    void answer_box_with_return(std::optional<BoxSeen>& seen) {
        auto* watch = new QTimer(&main());
        watch->setInterval(20);
        QObject::connect(watch, &QTimer::timeout, [watch, &seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            watch->stop();
            watch->deleteLater();
            // Time for the window manager to place and stack it, and for it to be drawn.
            QTest::qWait(400);
            seen = BoxSeen{box->text(), share_shown_on_screen(*box)};
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        });
        watch->start();
    }
    bool box_closed() {
        return QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000);
    }

    WindowManager window_manager;
    std::string skip_reason;
};

// A box raised by the Ethernet window opens in front of it, and once Return has closed it the
// keys typed next go where the operator works: into the field the box was about, or back
// into the window whose Connect failed. Return in a field presses Connect.
TEST_P(RealDisplayTest, TheEthernetWindowsBoxesOpenInFrontOfItAndGiveTheKeyboardBack) {
    platform.socket().add_peer("127.0.0.1", 4999, sim::FakeSocket::PeerKind::refuses);
    use_real_boxes();
    make_windows();
    if (!set_up_display()) {
        GTEST_SKIP() << skip_reason;
    }
    choose({"Communication", "Ethernet", "Connect"});
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ethernet_window()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ethernet_field("IPEdit1")->hasFocus(); }, 5000));

    std::optional<BoxSeen> range_box;
    answer_box_with_return(range_box);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("300")});
    xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return range_box.has_value(); }, 10000)) << "no box";
    EXPECT_EQ(range_box->text, QString::fromLatin1(link::kAddressNumberRange));
    EXPECT_GT(range_box->shown_on_screen, 0.95) << "the box is behind a window";
    ASSERT_TRUE(box_closed());

    QTest::qWait(300);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("127")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return ethernet_view().IPEdit1.Text == "127"; }, 5000))
        << "the keys typed after the box went elsewhere; the field holds "
        << ethernet_view().IPEdit1.Text;

    for (const char* number : {"0", "0", "1"}) {
        xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        xdotool({QStringLiteral("type"), QString::fromLatin1(number)});
    }
    xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("4999")});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ethernet_view().PortNumberTxEdit.Text == "4999"; }, 5000));
    ASSERT_EQ(ethernet_view().address_texts(), (std::array<std::string, 4>{"127", "0", "0", "1"}));

    // Return in the port field: Connect, refused by the address, and the box says so.
    std::optional<BoxSeen> refused_box;
    answer_box_with_return(refused_box);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused_box.has_value(); }, 10000))
        << "Return did not press Connect";
    EXPECT_GE(platform.socket().connect_attempts(), 1);
    EXPECT_EQ(refused_box->text, QString::fromLatin1(link::kCannotConnectOrLostVerify));
    EXPECT_GT(refused_box->shown_on_screen, 0.95) << "the box is behind a window";
    ASSERT_TRUE(box_closed());

    QTest::qWait(300);
    xdotool({QStringLiteral("type"), QStringLiteral("8")});
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ethernet_view().PortNumberTxEdit.Text == "49998"; }, 5000))
        << "the keys typed after the box went elsewhere; the port field holds "
        << ethernet_view().PortNumberTxEdit.Text;
}

// Through a fixed pause every part of the main window stays drawn, the terminal pane with its
// text as much as the upper panel and the status line: with another window moved over the
// pane and away again, and after the window is minimised and restored. Other processes move
// the windows and photograph the screen while the pause lasts.
TEST_P(RealDisplayTest, ThePaneStaysDrawnThroughAPause) {
    open_com1_with_a_unit();
    if (!set_up_display()) {
        GTEST_SKIP() << skip_reason;
    }
    main().terminal_pane().screen().WriteString("VER\r\nVER 1.05 03/07/2004\r\n#");
    QTest::qWait(200);
    auto* pane = child<TerminalWidget>("AdTerminal1");

    // A window of another colour to move over the pane.
    QWidget cover;
    cover.setWindowTitle(QStringLiteral("cover"));
    cover.setStyleSheet(QStringLiteral("background: #c80000"));
    cover.resize(200, 150);
    cover.move(main().mapToGlobal(QPoint(0, 0)) + QPoint(700, 0));
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    main().raise();
    main().activateWindow();
    QTest::qWait(300);

    const QString main_id = QString::number(main().winId());
    const QString cover_id = QString::number(cover.winId());
    const QPoint over_pane = pane->mapToGlobal(QPoint(100, 60));
    const QPoint away = cover.pos();
    const QString minimise =
        GetParam() ? QStringLiteral("windowminimize") : QStringLiteral("windowunmap");
    const QString restore =
        GetParam() ? QStringLiteral("windowactivate") : QStringLiteral("windowmap");
    struct Case {
        const char* name;
        QString moves;
    };
    const Case cases[] = {
        {"window_moved_over_the_pane",
         QStringLiteral("xdotool windowraise %1 windowmove %1 %2 %3; sleep 0.4; "
                        "xdotool windowmove %1 %4 %5")
             .arg(cover_id)
             .arg(over_pane.x())
             .arg(over_pane.y())
             .arg(away.x())
             .arg(away.y())},
        {"minimised_and_restored", QStringLiteral("xdotool %1 %2; sleep 0.4; xdotool %3 %2")
                                       .arg(minimise, main_id, restore)}};

    platform::qt::QtEventLoop pause;
    pause.draw_during_pauses(draw_shown_windows);
    // The pictures stay for a look by eye.
    QDir out(QStringLiteral(QUILLON_GUI_PICTURES_DIR));
    ASSERT_TRUE(out.mkpath(QStringLiteral(".")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString picture =
            out.filePath(QStringLiteral("pause-%1-%2.png")
                             .arg(QString::fromLatin1(c.name), GetParam() ? "openbox" : "bare"));
        QProcess others;
        others.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("sleep 0.2; %1; sleep 0.5; '%2' '%3'")
                          .arg(c.moves, QStringLiteral(QUILLON_SCREEN_GRAB_PATH), picture)});
        ASSERT_TRUE(others.waitForStarted(5000));
        pause.sleep_ms(3000);
        ASSERT_TRUE(others.waitForFinished(10000));
        ASSERT_EQ(others.exitCode(), 0) << others.readAllStandardError().toStdString();

        const QImage screen = QImage(picture).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(screen.isNull());
        // What the screen showed during the pause, part by part, against what each part draws.
        for (QWidget* part : {static_cast<QWidget*>(pane), child<QWidget>("RS232GroupBox"),
                              static_cast<QWidget*>(main().statusBar())}) {
            const QImage own = part->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QPoint at = part->mapToGlobal(QPoint(0, 0));
            int same = 0;
            for (int y = 0; y < own.height(); ++y) {
                for (int x = 0; x < own.width(); ++x) {
                    same += screen.pixel(at.x() + x, at.y() + y) == own.pixel(x, y) ? 1 : 0;
                }
            }
            EXPECT_GT(static_cast<double>(same) / (own.width() * own.height()), 0.97)
                << part->objectName().toStdString() << " was not drawn during the pause; see "
                << picture.toStdString();
        }
        // The events held back by the pause are handled before the next case.
        QTest::qWait(500);
        main().raise();
        main().activateWindow();
        QTest::qWait(300);
    }
}

// Return on the focused Connect button presses it, as a click does.
TEST_F(OperatorInputTest, ReturnOnTheFocusedConnectButtonPressesIt) {
    make_windows();
    show_active(main());
    choose({"Communication", "Ethernet", "Connect"});
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ethernet_window()));
    const int attempts = platform.socket().connect_attempts();
    auto* button = ethernet_window().findChild<QPushButton*>(QStringLiteral("ConnectButton"));
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    key(Qt::Key_Return);
    EXPECT_EQ(platform.socket().connect_attempts(), attempts + 1);
}

INSTANTIATE_TEST_SUITE_P(BareAndUnderAWindowManager, RealDisplayTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& with) {
                             return std::string(with.param ? "openbox" : "bare");
                         });

}  // namespace
}  // namespace quillon::app
