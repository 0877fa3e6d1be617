// The operator's main paths with the windows on screen and active, driven as a person drives
// them: the mouse moves and clicks through the window system's input, keys go to whatever has
// the focus, and the focus moves as Qt moves it. They run offscreen and on a real X display.
#define QTEST_QPA_MOUSE_HANDLING

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/terminal/TerminalWidget.h"
#include "app/windows/ClientSocketUnit.h"
#include "app/windows/Progress.h"
#include "script/script_messages.h"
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
    const link::EthernetView& ethernet_view() { return main().tool().ethernet.view(); }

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
    EXPECT_EQ(main().height() - main().menuBar()->height(),
              TQuillonForm::kClientHeightTerminalHidden);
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
    desktop.use_real_boxes();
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
    desktop.use_real_boxes();
    open_com1_with_a_unit();

    QString progress_file;
    QString question;
    std::function<void()> close_when_sending = [&] {
        if (main().tool().upload_parameters.upload_done) {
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

}  // namespace
}  // namespace quillon::app
