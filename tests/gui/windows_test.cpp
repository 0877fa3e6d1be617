/*
 * Drives the tool's windows through their named widgets and menu actions, against a simulated
 * serial port, socket, operator and clock, and compares labels, status texts, boxes and
 * transmitted data. A test sets up its devices and settings file first and then calls
 * make_windows, which already takes the captions and the picture from the settings; start, where a
 * test calls it, runs the start-up steps after that. A click that runs a script or opens a
 * connection returns only when that work is over, so whatever has to happen in the middle is
 * posted to the simulated loop before the click. A few tests need no window and check text
 * functions, or the watch over waits, with plain values.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/terminal_widget/TerminalWidget.h"
#include "app/windows/ClientSocketUnit.h"
#include "app/windows/InfoUnit.h"
#include "app/windows/MainUnit.h"
#include "app/windows/SplashUnit.h"
#include "app/windows/qt_operator.h"
#include "app/windows/wait_note.h"
#include "script_engine/script_messages.h"
#include "tests/gui/windows_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/sim_platform.h"
#include "tests/support/temp_dir.h"

namespace quillon::app {
namespace {

TEST_F(WindowsTest, TheMainWindowShowsItsControlsAsDesigned) {
    make_windows();

    EXPECT_EQ(main().objectName(), "QuillonForm");
    EXPECT_EQ(main().windowTitle(), "Marrowind Inc. :- Quillon");
    EXPECT_EQ(label("Label1"), "QUILLON");
    EXPECT_EQ(label("VersionLabel"), "Version : ");
    EXPECT_EQ(child<QPushButton>("PickButton")->text(), "Open script file to read and upload");
    EXPECT_EQ(child<QPushButton>("PickButton")->size(), QSize(176, 25));
    EXPECT_EQ(child<QPushButton>("UploadButton")->text(), "Upload");
    // The main window has not been shown here, so isVisible would be false for every control in
    // it. isHidden answers whether the control itself was hidden, and that tells the hidden Upload
    // button from the others.
    EXPECT_TRUE(child<QPushButton>("UploadButton")->isHidden());
    EXPECT_EQ(child<QGroupBox>("RS232GroupBox")->title(), "RS-232");
    EXPECT_EQ(label("ComNumberLabel"), "None");
    EXPECT_EQ(label("ComBaudLabel"), "38400");
    EXPECT_EQ(child<QCheckBox>("ComCheckBox")->text(), "Use COM");
    EXPECT_TRUE(child<QCheckBox>("ComCheckBox")->isHidden());
    EXPECT_EQ(child<QCheckBox>("EthernetCheckBox")->text(), "Ethernet");
    EXPECT_FALSE(child<QCheckBox>("EthernetCheckBox")->isEnabled());
    EXPECT_EQ(child<QWidget>("AdTerminal1")->size(), QSize(513, 281));
    EXPECT_EQ(main().statusBar()->objectName(), "InfoStatusBar");

    // The lights stand left to right as TXD, RXD, DCD, CTS.
    const char* lights[] = {"ApdStatusLight4", "ApdStatusLight3", "ApdStatusLight2",
                            "ApdStatusLight1"};
    // Each light is compared with its left neighbour only; three comparisons fix the order of all
    // four. The array runs from number 4 down to number 1, because the names count from right to
    // left.
    for (int i = 1; i < 4; ++i) {
        EXPECT_LT(child<QWidget>(lights[i - 1])->x(), child<QWidget>(lights[i])->x()) << lights[i];
    }
    EXPECT_EQ(label("ApdStatusLight1Caption"), "CTS");
    EXPECT_EQ(label("ApdStatusLight4Caption"), "TXD");
}

// The Stop button and the line that says what a wait waits for stand where no designed control
// is; the designed ones keep their places. Stop is enabled only while a script runs.
TEST_F(WindowsTest, TheAddedControlsLeaveTheDesignedOnesInPlace) {
    make_windows();
    auto* stop = child<QPushButton>("StopButton");
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), "Stop");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(child<QPushButton>("PickButton")->geometry(), QRect(8, 40, 176, 25));
    // The cast gives both list entries the type QWidget*; with a QPushButton* beside a QWidget*
    // the compiler could not deduce one type for the list.
    for (QWidget* added : {static_cast<QWidget*>(stop), child<QWidget>("WaitNote")}) {
        ASSERT_NE(added, nullptr);
        for (const char* designed : {"Label1", "VersionLabel", "PickButton", "EthernetCheckBox",
                                     "RS232GroupBox", "AdTerminal1"}) {
            // The rectangles are compared as the layout gives them, so an added control that
            // overlaps a designed one by a single pixel row fails here, even if nothing looks
            // covered on screen. The message names both controls.
            EXPECT_FALSE(added->geometry().intersects(child<QWidget>(designed)->geometry()))
                << added->objectName().toStdString() << " covers " << designed;
        }
    }
}

// Where "Comic Sans MS" is missing, the title and the progress window's labels still come out
// in a plain upright face, not in whatever script face the system offers in its place.
TEST_F(WindowsTest, TheTitleFontsStandInIsAPlainFace) {
    make_windows();
    // The list starts with the main window's title and takes in each label found in the progress
    // window, so a label added there later is checked without a change to this test.
    std::vector<QLabel*> labels{child<QLabel>("Label1")};
    for (QLabel* label : windows.ProgressForm->findChildren<QLabel*>()) {
        labels.push_back(label);
    }
    for (QLabel* label : labels) {
        // QFontInfo answers the style asked for; the font database knows the face's own.
        const QFontInfo shown(label->font());
        EXPECT_FALSE(QFontDatabase::italic(shown.family(), shown.styleName()))
            << label->objectName().toStdString() << " in " << shown.family().toStdString() << " "
            << shown.styleName().toStdString();
    }
}

// A paint device that notes the font of every text drawn on it and draws nothing.
class FontsDrawn : public QPaintDevice {
  public:
    // Filled by the engine through a reference. It has to stand before engine_ in the class, since
    // members are built in the order they are declared and the engine's constructor receives this
    // vector.
    std::vector<QFont> fonts;

    // QPainter asks the device for its engine through this const method but needs an engine it can
    // change, which is why engine_ is mutable.
    QPaintEngine* paintEngine() const override { return &engine_; }

  protected:
    // A painter works out its drawing area and font sizes from these answers. A width or height of
    // 0 would leave nothing to draw on, and the dots per inch turn point sizes into pixels: at 96,
    // a 12 point font is 16 pixels high.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return 800;
            case PdmHeight:
                return 700;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            // Qt asks for the pixel ratio a second time as a scaled whole number, to carry
            // fractions. The plain scale factor therefore means a ratio of exactly 1, in agreement
            // with the case above.
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            default:
                return QPaintDevice::metric(metric);
        }
    }

  private:
    // The engine at the end of the painter's calls. Shapes and pixmaps are accepted and dropped;
    // only texts leave a trace.
    class Engine : public QPaintEngine {
      public:
        // With AllFeatures the engine claims to handle everything itself, so QPainter does not
        // fall back on emulating a feature by other drawing calls, and texts arrive at
        // drawTextItem as texts with their font.
        explicit Engine(std::vector<QFont>& fonts) : QPaintEngine(AllFeatures), fonts_(fonts) {}
        // Must return true: QPainter gives up on a device whose engine fails to begin, and no text
        // would be noted.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        // The base class's version complains when an engine claims path support without
        // implementing it, so the empty body is needed beside AllFeatures.
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        // One call covers one run of text in one font. A text that needs several fonts can arrive
        // in several pieces, so the vector may hold more entries than there are texts, with
        // repeats.
        void drawTextItem(const QPointF&, const QTextItem& item) override {
            fonts_.push_back(item.font());
        }
        Type type() const override { return User; }

      private:
        std::vector<QFont>& fonts_;
    };
    // Built last, from the vector above, and refers to it for as long as the device lives.
    mutable Engine engine_{fonts};
};

// The start-up pictures' texts too: where "Comic Sans MS" is missing, a plain face.
TEST_F(WindowsTest, TheStartUpPicturesTextIsInAPlainFace) {
    make_windows();
    for (const char* name : {"MWIImage", "KVTImage", "TessalyImage"}) {
        SCOPED_TRACE(name);
        FontsDrawn drawn;
        // render draws the widget into the given device even while its window is hidden, so all
        // three pictures can be looked at without a brand setting that would show them.
        windows.SplashForm->findChild<QWidget*>(name)->render(&drawn);
        // Without this check a picture that drew no text would pass, since the loop over the fonts
        // would have nothing to look at.
        ASSERT_FALSE(drawn.fonts.empty()) << "no text drawn";
        for (const QFont& font : drawn.fonts) {
            const QFontInfo shown(font);
            EXPECT_FALSE(QFontDatabase::italic(shown.family(), shown.styleName()))
                << shown.family().toStdString() << " " << shown.styleName().toStdString();
        }
    }
}

// The status line shows a text whole where it can, a long one in a smaller font, and one too
// long even so shortened, with the whole text as the line's tip; the tool's text stays whole.
TEST_F(WindowsTest, AStatusTextFitsTheStatusLine) {
    make_windows();
    // The window is shown so that the status line gets its real width from the layout; the fitting
    // below depends on that width.
    main().show();
    auto* line = main().statusBar()->findChild<StatusLine*>(QStringLiteral("InfoStatusBarPanel"));
    ASSERT_NE(line, nullptr);
    struct Case {
        std::string text;
        std::optional<bool> shown_whole;  // nothing: the font set decides
    };
    const Case cases[] = {{"Established communication on COM 1", true},
                          {"Error opening Hardware via COM ports. Select new COM port/check RS232 "
                           "connection before proceeding",
                           std::nullopt},
                          {std::string(300, 'W'), false}};
    // The same line is used for the three texts in turn, so a smaller font or a tip left over from
    // an earlier text would show up in the later checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        main().set_status(c.text);
        EXPECT_EQ(status().toStdString(), c.text);
        // The width is measured in the font the line uses at this moment, so the check holds both
        // for a text drawn smaller and for one that was cut. contentsRect leaves out the label's
        // frame and margins.
        EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(line->text()),
                  line->contentsRect().width());
        // Comparing the shown text with the full one tells whether it was cut; a smaller font
        // alone leaves the two equal. The tip must follow this result: empty for a whole text, the
        // full text for a cut one.
        const bool whole = line->text() == status();
        if (c.shown_whole) {
            EXPECT_EQ(whole, *c.shown_whole);
        }
        EXPECT_EQ(line->toolTip(), whole ? QString() : status());
    }
}

// With QUILLON_STATUS_LOG set, each new status text is added to that file as a line; a text
// set again unchanged is not, and none is written once the variable is gone.
TEST_F(WindowsTest, TheStatusLogGetsEachNewStatusTextOnce) {
    sim::TempDir dir;
    const std::string log = dir.path("status.log");
    // Set before the windows are made, so that the log is on from the first status text. The
    // setting belongs to the whole process, which is why the test takes it away again below.
    qputenv("QUILLON_STATUS_LOG", QByteArray::fromStdString(log));
    make_windows();
    for (const char* text :
         {"Established communication on COM 1", "Established communication on COM 1",
          "Reading script file. Please wait....", " "}) {
        main().set_status(text);
    }
    qunsetenv("QUILLON_STATUS_LOG");
    // This text is new, so it would be logged if the variable were still in force. Its absence at
    // the end of the file shows that removing the variable stops the log at once.
    main().set_status("SUCCESS. Reading script file complete");
    std::ifstream in(log);
    const std::string logged((std::istreambuf_iterator<char>(in)), {});
    // Only the end of the file is compared, because making the windows may set status texts of its
    // own first. The four calls above must leave three lines: the repeated text counts once, and
    // the single space is a text like any other.
    EXPECT_TRUE(
        logged.ends_with("Established communication on COM 1\n"
                         "Reading script file. Please wait....\n"
                         " \n"))
        << logged;
}

TEST_F(WindowsTest, TheMainMenuHoldsEveryCommandUnderItsPath) {
    make_windows();

    struct Item {
        const char* name;
        const char* caption;
        const char* menu;  // the menu that holds it; empty for the menu bar
    };
    // A sample from each menu rather than the full list: first, middle and last entries of the
    // long menus, and both levels of the nested ones. The names are the ones other tests use to
    // trigger the actions.
    const Item items[] = {
        {"ExitMenu", "Exit", ""},
        {"ConfigMenu", "RS232 Config", "Communication1"},
        {"COMPortMenu", "COM Port", "ConfigMenu"},
        {"NoneMenu", "None", "COMPortMenu"},
        {"COM1Menu", "COM1", "COMPortMenu"},
        {"COM31", "COM3", "COMPortMenu"},
        {"COM91", "COM9", "COMPortMenu"},
        {"COM161", "COM16", "COMPortMenu"},
        {"SearchAllMenu", "Search", "COMPortMenu"},
        {"Baud1", "Baud", "ConfigMenu"},
        {"N12001", "1200", "Baud1"},
        {"N1152001", "115200", "Baud1"},
        {"Ethernet1", "Ethernet", "Communication1"},
        {"EnetDisconnect1", "Disconnect", "Ethernet1"},
        {"EnetConnect1", "Connect", "Ethernet1"},
        {"SendFile1", "Send File", "Communication1"},
        {"VisibleMenu", "Visible", "Terminal1"},
        {"BackgroundColor1", "Background Color", "Terminal1"},
        {"BackRedMenu", "Red", "BackgroundColor1"},
        {"BackDefaultMenu", "Default", "BackgroundColor1"},
        {"ForegroundColor1", "Text Color", "Terminal1"},
        {"TextWhiteMenu", "White", "ForegroundColor1"},
        {"TerminalFonts1", "Terminal Fonts...", "Terminal1"},
        {"Clear1", "Clear", "Terminal1"},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        QAction* found = action(item.name);
        // An ASSERT, since the next line reads through the pointer and a missing action would end
        // the whole test program.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->text(), item.caption);
        QWidget* holder = std::string(item.menu).empty()
                              ? static_cast<QWidget*>(main().menuBar())
                              : static_cast<QWidget*>(child<QMenu>(item.menu));
        ASSERT_NE(holder, nullptr);
        // Finding the action by name only shows that it exists somewhere in the window. This shows
        // that it hangs in the menu where the operator looks for it.
        EXPECT_TRUE(holder->actions().contains(found));
    }

    // None, COM1 to COM16, a separator, then Search with its hint.
    const QList<QAction*> com_port = child<QMenu>("COMPortMenu")->actions();
    // 1 entry for None, 16 ports, 1 separator and 1 for Search make 19. The indexes below rely on
    // that count, so a different size stops the test here.
    ASSERT_EQ(com_port.size(), 19);
    EXPECT_EQ(com_port.front()->text(), "None");
    for (int n = 1; n <= 16; ++n) {
        // None takes index 0, so the entry for port n stands at index n, the separator at 17 and
        // Search at 18.
        EXPECT_EQ(com_port[n]->text(), QStringLiteral("COM%1").arg(n));
        EXPECT_FALSE(com_port[n]->isCheckable());
    }
    EXPECT_TRUE(com_port[17]->isSeparator());
    EXPECT_EQ(com_port[18]->toolTip(), "Look for prompt defined in INI file on COM 1 and COM 2");

    EXPECT_FALSE(action("SendFile1")->isVisible());
    EXPECT_FALSE(action("ForegroundColor1")->isVisible());
    EXPECT_TRUE(action("VisibleMenu")->isChecked());
}

TEST_F(WindowsTest, ComMenuChoicesReachThePortAndShowInTheGroup) {
    struct Case {
        const char* name;
        const char* item;
        int com;
        const char* label;
    };
    const Case cases[] = {
        {"third", "COM31", 3, "3"}, {"ninth", "COM91", 9, "9"}, {"sixteenth", "COM161", 16, "16"}};
    sim::UnitOptions unit;
    for (const Case& c : cases) {
        // A device added with unit options has a unit that answers. All three have to be there
        // before the first choice, as the loop below goes from one port to the next.
        platform.serial().add_device(com_device(c.com), &unit);
    }
    make_windows();
    // The port of the previous case is still open when the next one is chosen, so from the second
    // case on this also checks the change from one open port to another, without going through
    // None.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        action(c.item)->trigger();
        EXPECT_TRUE(platform.serial().is_open());
        EXPECT_EQ(platform.serial().device(), com_device(c.com));
        EXPECT_EQ(label("ComNumberLabel"), c.label);
        EXPECT_EQ(status(), QStringLiteral("Established communication on COM %1").arg(c.com));
        EXPECT_TRUE(child<QPushButton>("PickButton")->isEnabled());
        // A unit found on a COM port closes the way to Ethernet until None.
        EXPECT_FALSE(action("Ethernet1")->isEnabled());
    }

    action("NoneMenu")->trigger();
    EXPECT_FALSE(platform.serial().is_open());
    EXPECT_EQ(label("ComNumberLabel"), "None");
    // The remembered number is that of the last case above, port 16. Adding a case at the end of
    // the list changes this text.
    EXPECT_EQ(status(), "Note: Last successful COM port used is: 16");
    EXPECT_FALSE(child<QPushButton>("PickButton")->isEnabled());
    EXPECT_TRUE(action("Ethernet1")->isEnabled());
}

TEST_F(WindowsTest, TheBaudMenuChangesTheOpenPortAndItsLabel) {
    sim::UnitOptions unit;
    platform.serial().add_device(com_device(1), &unit);
    make_windows();
    action("COM1Menu")->trigger();

    // Chosen while the port is open: the new rate must reach the line settings without the port
    // being left closed, as the last check shows. The label started at 38400.
    action("N96001")->trigger();
    EXPECT_EQ(platform.serial().line_settings().baud, 9600);
    EXPECT_EQ(label("ComBaudLabel"), "9600");
    EXPECT_TRUE(platform.serial().is_open());
}

TEST_F(WindowsTest, TheConnectCommandOpensTheConnectionWindowWithThePcsAddress) {
    make_windows();
    TClientSocketForm& form = *windows.ClientSocketForm;
    EXPECT_FALSE(form.isVisible());

    action("EnetConnect1")->trigger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Marrowind Inc. :- Quillon - Ethernet");
    // The address comes from the one network interface that the fixture gives the simulated
    // machine.
    EXPECT_EQ(form.findChild<QStatusBar*>("EnetStatusBar")->currentMessage(),
              "Note: Computer's IP Addr = 192.168.7.20");
    EXPECT_EQ(form.findChild<QPushButton*>("ConnectButton")->text(), "Connect ");
    EXPECT_TRUE(form.findChild<QPushButton*>("DisconnectButton")->isHidden());
    EXPECT_EQ(form.findChild<QLineEdit*>("PortNumberTxEdit")->maxLength(), 5);

    // What the operator types is what the connection uses.
    auto* port = form.findChild<QLineEdit*>("PortNumberTxEdit");
    port->clear();
    port->insert(QStringLiteral("4001"));
    // The typed port is followed through two stages: the presenter's view, which mirrors the
    // field, and the connection, which reads the address when it is needed. A break between field
    // and view would show in the first check, one behind the view in the second.
    EXPECT_EQ(windows.ClientSocketForm->presenter().view().PortNumberTxEdit.Text, "4001");
    EXPECT_EQ(windows.QuillonForm->tool().connection().entered_address().port, "4001");
}

TEST_F(WindowsTest, LeavingAnAddressFieldChecksItOnlyForAMoveWithinTheWindow) {
    struct Case {
        const char* name;
        const char* text;
        Qt::FocusReason reason;
        std::vector<std::string> messages;
    };
    // 256 and 255 lie on either side of the upper limit. The last case repeats the refused 256
    // with another focus reason, so only the reason can explain why no message comes.
    const Case cases[] = {
        {"tab_out_of_range", "256", Qt::TabFocusReason, {"Error! Number must be between 0 - 255"}},
        {"click_not_a_number", "x", Qt::MouseFocusReason, {"Error! Invalid IP Address"}},
        {"tab_in_range", "255", Qt::TabFocusReason, {}},
        // A message box taking the focus must not check the field again, and again.
        {"window_loses_focus", "256", Qt::ActiveWindowFocusReason, {}},
    };
    make_windows();
    action("EnetConnect1")->trigger();
    auto* field = windows.ClientSocketForm->findChild<QLineEdit*>("IPEdit2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The simulated operator keeps its messages over all cases, so the count before the event
        // marks where this case's own messages begin.
        const std::size_t before = platform.op().messages().size();
        field->setText(QString::fromLatin1(c.text));
        // setText does not emit textEdited, which Qt keeps for changes made by the user. Emitting
        // it here passes the text on to the presenter as typing would; without it the check would
        // work on the old text.
        field->textEdited(field->text());
        // A hand-made event fixes the reason exactly, which moving the real focus would leave to
        // the window system. sendEvent handles it before it returns, so an event on the stack is
        // enough.
        QFocusEvent leave(QEvent::FocusOut, c.reason);
        QApplication::sendEvent(field, &leave);
        const auto all = platform.op().messages();
        EXPECT_EQ(
            std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            c.messages);
        // A refused entry stays in the field as typed, for the operator to correct; the check
        // neither clears it nor forces it into range.
        EXPECT_EQ(field->text(), c.text);
    }
}

TEST_F(WindowsTest, TheOpenButtonRunsTheChosenScriptAgainstTheUnit) {
    sim::UnitOptions unit;
    platform.serial().add_device(com_device(1), &unit);
    make_windows();
    action("COM1Menu")->trigger();
    // The answer has to be laid down before the click, because the chooser opens and the script
    // runs to its end inside that click.
    platform.op().answer_file(scratch.file("query.sld", bytes("_TC \"^M\"\n_QC \"VER\"\n")));

    child<QPushButton>("PickButton")->click();
    EXPECT_EQ(status(), script::kStatusSuccess);
    // The success text alone would not show that anything was sent. The lines the unit received
    // are searched for the script's query; other lines around it are allowed, since choosing the
    // port also talks to the unit.
    const auto& lines = platform.serial().unit(com_device(1))->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "VER"), lines.end());
    EXPECT_TRUE(child<QPushButton>("PickButton")->isEnabled());
}

// Setting 7 names the folder the script chooser starts in; without it, the working folder.
TEST_F(WindowsTest, TheScriptChooserStartsInTheFolderOfTheSettings) {
    struct Case {
        const char* name;
        std::string setting;
        std::string chooser_starts_in;
    };
    const std::string folder = scratch.path("scripts");
    const Case cases[] = {{"folder_set", folder, folder},
                          {"folder_empty", "", script::ScriptEngine::current_dir()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_settings({{7, c.setting}, {25, "TRUE"}});
        make_windows();
        main().start();
        main().tool().choose_and_run_script();
        ASSERT_FALSE(platform.op().boxes().empty());
        // The last box is the chooser just opened. The operator's list also holds the boxes of the
        // earlier case, so the first one would be the wrong one to read.
        const auto& chooser = platform.op().boxes().back();
        EXPECT_EQ(chooser.kind, sim::RecordingOperator::Box::Kind::file);
        EXPECT_EQ(chooser.text, c.chooser_starts_in);
    }
}

TEST_F(WindowsTest, TheConnectionWindowStaysOpenWhileAConnectionIsAttempted) {
    // This peer accepts no connection and sends no refusal, so the attempt lasts until it times
    // out. That gives the step posted below time to run in the middle of it.
    platform.socket().add_peer("10.0.0.9", 3000, sim::FakeSocket::PeerKind::never_answers);
    make_windows();
    action("EnetConnect1")->trigger();
    TClientSocketForm& form = *windows.ClientSocketForm;
    const char* fields[] = {"IPEdit1", "IPEdit2", "IPEdit3", "IPEdit4"};
    const char* numbers[] = {"10", "0", "0", "9"};
    for (int i = 0; i < 4; ++i) {
        auto* field = form.findChild<QLineEdit*>(fields[i]);
        field->setText(QString::fromLatin1(numbers[i]));
        field->textEdited(field->text());
    }

    // Left empty until the posted step has run. A plain bool could not tell a window that was
    // closed from a step that never came to run.
    std::optional<bool> open_after_close_box;
    bool controls_disabled = false;
    // Has to be posted before the click, which keeps control until the attempt is over while the
    // simulated loop goes on running. The step looks at the button, tries to close the window and
    // notes the outcome; the checks wait until after the click.
    platform.loop().post(100, [&] {
        controls_disabled = !form.findChild<QPushButton*>("ConnectButton")->isEnabled();
        form.close();
        open_after_close_box = form.isVisible();
    });
    form.findChild<QPushButton*>("ConnectButton")->click();

    EXPECT_TRUE(controls_disabled);
    EXPECT_EQ(open_after_close_box, true);
    EXPECT_EQ(platform.op().messages(),
              std::vector<std::string>{"Error! Cannot connect to server. Check IP Address"});
    EXPECT_TRUE(form.findChild<QPushButton*>("ConnectButton")->isEnabled());
    // The same close that was refused during the attempt now works, so the window is held open
    // only for as long as the attempt lasts.
    form.close();
    EXPECT_FALSE(form.isVisible());
}

// A connection attempt that fails leaves no "Please wait" behind: the status line says that
// the attempt failed, whether the unit refused or never answered.
TEST_F(WindowsTest, AFailedConnectionAttemptSaysSoInTheStatusLine) {
    struct Case {
        const char* name;
        sim::FakeSocket::PeerKind peer;
        int port;
    };
    make_windows();
    main().show();
    // Each case has its own port number, 3001 and 3002, so the second peer does not meet the first
    // under the same address.
    for (const Case& c : {Case{"refused", sim::FakeSocket::PeerKind::refuses, 3001},
                          Case{"never_answered", sim::FakeSocket::PeerKind::never_answers, 3002}}) {
        SCOPED_TRACE(c.name);
        platform.socket().add_peer("10.0.0.9", c.port, c.peer);
        action("EnetConnect1")->trigger();
        TClientSocketForm& form = *windows.ClientSocketForm;
        const char* fields[] = {"IPEdit1", "IPEdit2", "IPEdit3", "IPEdit4", "PortNumberTxEdit"};
        const QString texts[] = {"10", "0", "0", "9", QString::number(c.port)};
        for (int i = 0; i < 5; ++i) {
            auto* field = form.findChild<QLineEdit*>(fields[i]);
            field->setText(texts[i]);
            field->textEdited(field->text());
        }
        // Stays empty if the attempt ends before the posted step runs, and the comparison below
        // then fails instead of passing on a text from another moment.
        std::optional<QString> status_during_attempt;
        // Two milliseconds into the attempt on the simulated clock. post takes a point in time,
        // not a delay, so the present time is added; by the second case the clock has moved on.
        platform.loop().post(platform.loop().now_ms() + 2,
                             [&] { status_during_attempt = status(); });
        form.findChild<QPushButton*>("ConnectButton")->click();

        EXPECT_EQ(status_during_attempt, QString::fromLatin1(link::kStatusAttempting));
        EXPECT_FALSE(platform.socket().is_connected());
        // Waits in real time, up to two seconds, with Qt's events running, since the final text
        // need not be there when the click returns. It goes on as soon as the text appears.
        EXPECT_TRUE(QTest::qWaitFor([&] { return status() == kStatusEthernetFailed; }, 2000))
            << "the status line still reads " << status().toStdString();
        // Closed so that the next case opens the window afresh through the menu.
        form.close();
    }
}

// What a long wait waits for, from the event loop's steps: a fixed pause with the time it has
// left (also when it is announced and then slept in pieces), sleeps in pieces with the time
// they have lasted, a wait for the prompt with its time left;
// nothing for short waits, and nothing once the wait is over.
TEST(WaitWatchTest, SaysWhatALongWaitWaitsFor) {
    using Kind = LoopStep::Kind;
    struct Step {
        std::int64_t at;
        Kind kind;
        int ms;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string line;
        std::int64_t asked_at;
        std::string text;
        // The character a prompt wait is for. Most cases leave it at the default; the one with no
        // value stands for a wait that has no prompt to name.
        std::optional<char> awaited = '>';
    };
    std::vector<Step> pieces;
    // Sleeps of 50 ms back to back from 0 to 2600, with no announcement. The watch can then know
    // only how long they have lasted: asked at 2600, that is 2.6 s so far.
    for (int at = 0; at <= 2600; at += 50) {
        pieces.push_back({at, Kind::sleep, 50});
    }
    // The same kind of pieces, but the full length is told first: begun at 1000 for 2600 ms, the
    // pause ends at 3600. Asked at 2000, 1600 ms are left, given as 1.6 s.
    std::vector<Step> announced{{1000, Kind::pause, 2600}};
    for (int at = 1000; at <= 2000; at += 50) {
        announced.push_back({at, Kind::sleep, 50});
    }
    // The prompt wait shows why a repeated step must not start the time again: 22000 ms from 0 and
    // 17000 ms from 5000 both end at 22000, so at 6000 there are 16 s left. In the overrun case
    // the last sleep runs to 2630, but the announced end at 2600 counts, and at 2620 nothing is
    // said. Waits of 1500 ms are too short to mention.
    const Case cases[] = {
        {"one_long_sleep", {{1000, Kind::sleep, 2600}}, "", 2000, "Pause, 1.6 s left"},
        {"in_a_script_line", {{1000, Kind::sleep, 2600}}, "_LD", 2000, "_LD: pause, 1.6 s left"},
        {"a_short_sleep", {{0, Kind::sleep, 1500}}, "", 100, ""},
        {"a_pause_in_pieces", pieces, "", 2600, "Pause, 2.6 s so far"},
        {"a_pause_in_pieces_still_short", pieces, "", 1000, ""},
        {"an_announced_pause_in_pieces", announced, "_LD", 2000, "_LD: pause, 1.6 s left"},
        {"an_announced_short_pause", {{0, Kind::pause, 1500}, {0, Kind::sleep, 50}}, "", 100, ""},
        {"an_announced_pause_overrun",
         {{0, Kind::pause, 2600}, {2580, Kind::sleep, 50}},
         "",
         2620,
         ""},
        {"ended_by_a_pump", {{0, Kind::sleep, 2600}, {2600, Kind::pump, 0}}, "", 2600, ""},
        {"a_prompt_wait",
         {{0, Kind::pump, 0},
          {0, Kind::pass, 22000},
          {5000, Kind::pump, 0},
          {5000, Kind::pass, 17000}},
         "_QC \"VER\"",
         6000,
         "_QC \"VER\": waiting for the prompt \">\", at most 16 s left"},
        {"a_prompt_wait_that_ended", {{0, Kind::pass, 22000}, {300, Kind::pass, 1}}, "", 301, ""},
        {"a_short_prompt_wait", {{0, Kind::pass, 1500}}, "", 100, ""},
        {"a_wait_for_no_reply",
         {{0, Kind::pass, 15000}},
         "",
         100,
         "Waiting for the unit, at most 15 s left",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaitWatch watch;
        watch.set_line(c.line);
        // All steps are given before the question, even those later than asked_at. The case that
        // is still short uses this: it has the same pieces up to 2600 but asks at 1000, when the
        // pause would have lasted one second.
        for (const Step& step : c.steps) {
            watch.step({step.kind, step.ms}, step.at);
        }
        EXPECT_EQ(watch.text(c.asked_at, c.awaited), c.text);
    }
}

// The pauses of a run are slept in short pieces so that a stop is seen; the line under the
// buttons still says how much of each pause is left, not how long it has lasted.
TEST_F(WindowsTest, TheWaitLineSaysHowMuchOfARunsPauseIsLeft) {
    // A file of 300 bytes keeps the transfer small; the test is about the pauses around it.
    const std::string firmware = scratch.file("fw.bin", std::vector<unsigned char>(300, 0x5A));
    const std::string script = scratch.file(
        "load.sld",
        bytes("_TC \"^M\"\n_LP 1\n_LF " + firmware + "\n_LA 2000\n_LV V7\n_LD\n_DY 1000\n"));
    sim::UnitOptions unit;
    platform.serial().add_device(com_device(1), &unit);
    make_windows();
    action("COM1Menu")->trigger();
    platform.op().answer_file(script);

    // The unit's side of the world runs while the tool sleeps: it reads the line every 100 ms.
    std::vector<std::string> seen;
    // A std::function with a name, because the step has to put itself back into the loop and a
    // lambda cannot refer to itself. It holds the variables by reference, so they must be there
    // while the loop runs it.
    std::function<void()> read_line = [&] {
        const std::string text = child<WaitNote>("WaitNote")->text().toStdString();
        // Empty readings and direct repeats are dropped. What remains is the sequence of different
        // texts, which keeps the failure message readable.
        if (!text.empty() && (seen.empty() || seen.back() != text)) {
            seen.push_back(text);
        }
        platform.loop().at_world(platform.loop().now_ms() + 100, read_line);
    };
    // The first reading is set up before the click; the later ones follow from within read_line,
    // each 100 ms after the one before.
    platform.loop().at_world(platform.loop().now_ms() + 100, read_line);
    child<QPushButton>("PickButton")->click();
    ASSERT_EQ(status(), script::kStatusSuccess);

    // The text must begin with the script line, since rfind from position 0 can only match there,
    // and must also name a time left. The figure itself is not fixed, as it depends on when the
    // reading fell.
    const auto has = [&](const std::string& start) {
        return std::any_of(seen.begin(), seen.end(), [&](const std::string& text) {
            return text.rfind(start, 0) == 0 && text.find(" s left") != std::string::npos;
        });
    };
    EXPECT_TRUE(has("_LD: pause, ")) << testing::PrintToString(seen);
    EXPECT_TRUE(has("_DY 1000: pause, ")) << testing::PrintToString(seen);
    // Looks at every noted text, because one wrong form between right ones would pass the two
    // checks above.
    for (const std::string& text : seen) {
        EXPECT_EQ(text.find("so far"), std::string::npos) << text;
    }
}

TEST_F(WindowsTest, TheProgressWindowDrawsTheTransferAsItGoes) {
    make_windows();
    TProgressForm& form = *windows.ProgressForm;
    upload::FileLoad parameters;
    parameters.file_path = "fw.bin";
    parameters.file_size = 4000;
    parameters.file_checksum = 0x00fe;
    parameters.load_address = "8000";
    parameters.version_text = "3/7/2004_9:05:08";

    presenters::ProgressPresenter& model = main().progress();
    // The test plays the part of the upload here and reports the steps itself; the window has to
    // follow each report at once, with no loop run in between. The 2 is the number of blocks and
    // becomes the bar's maximum.
    model.load_started(parameters, 2, platform.loop().now_ms());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.pos(), QPoint(0, 0));
    EXPECT_EQ(form.findChild<QLabel*>("Label1")->text(), "TRANSFER STATUS ");
    EXPECT_EQ(form.findChild<QLabel*>("BlockNameLabel")->text(), "fw.bin");
    EXPECT_EQ(form.findChild<QLabel*>("FileSizeLabel")->text(), "4000");
    // The checksum is shown in hexadecimal capitals without leading zeros, so 0x00fe reads FE.
    EXPECT_EQ(form.findChild<QLabel*>("ChecksumLabel")->text(), "FE");
    EXPECT_EQ(form.findChild<QLabel*>("LoadAddressLabel")->text(), "8000");
    EXPECT_EQ(form.findChild<QLabel*>("DateModifiedLabel")->text(), "3/7/2004_9:05:08");
    auto* bar = form.findChild<QProgressBar*>("FileProgressBar");
    EXPECT_EQ(bar->maximum(), 2);

    model.block_done();
    EXPECT_EQ(bar->value(), 1);
    // The bar keeps its value during such a wait; only the rate label changes to say why nothing
    // moves.
    model.waiting_for_cts(true);
    EXPECT_EQ(form.findChild<QLabel*>("RateLabel")->text(), "Waiting for CTS...");

    model.load_ended();
    EXPECT_FALSE(form.isVisible());
    // The end of a load hides the window and sets the bar back, but leaves the file's details in
    // their labels until the next load writes over them.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(form.findChild<QLabel*>("BlockNameLabel")->text(), "fw.bin");
}

TEST_F(WindowsTest, RateAndTimeLeftReadAsAPersonWouldSayThem) {
    // One view is filled step by step, so each check adds a single field to the ones before. The
    // last shows that waiting for CTS replaces both rate and time, although both are still set.
    presenters::ProgressView view;
    EXPECT_EQ(rate_text(view), "");
    view.bytes_per_second = 12500.0;
    // 12500 bytes per second divided by 1000 gives 12.5, so a kB here is 1000 bytes.
    EXPECT_EQ(rate_text(view), "12.5 kB/s");
    view.ms_left = 61001;  // a started second counts as a whole one
    EXPECT_EQ(rate_text(view), "12.5 kB/s, 1:02 left");
    view.waiting_for_cts = true;
    EXPECT_EQ(rate_text(view), "Waiting for CTS...");
}

// The old form has pairs of caption and pattern, all separated by bars. Qt reads the pattern from
// the brackets in the caption, so the first and third parts are kept, joined by two semicolons,
// and the second and fourth fall away.
TEST(QtOperatorTest, TheScriptFilterBecomesQtsFilter) {
    EXPECT_EQ(qt_file_filter("Script files (*.sld)|*.sld|All files (*.*)|*.*"),
              "Script files (*.sld);;All files (*.*)");
}

TEST_F(WindowsTest, StartUpProbesTheConfiguredPortThenSearches) {
    platform.serial().add_device(com_device(3));  // exists, nothing answers
    sim::UnitOptions unit;
    platform.serial().add_device(com_device(5), &unit);
    write_settings({{1, "COM3"}});
    make_windows();

    // Probing and searching are finished when this returns, so the checks need no further run of
    // the loop.
    main().start();
    // One opening only: the search that follows does not try the configured port a second time
    // after it has failed to answer.
    EXPECT_EQ(platform.serial().open_count(com_device(3)), 1);
    EXPECT_EQ(platform.serial().device(), com_device(5));
    EXPECT_EQ(label("VersionLabel"), "Version : 2.05");
    EXPECT_EQ(label("ComNumberLabel"), "5");
    EXPECT_TRUE(child<QPushButton>("PickButton")->isEnabled());
    EXPECT_TRUE(main().tool().serial_ports().line_lights().lights().monitoring);
    EXPECT_FALSE(main().presenter().view().ComCheckBox.enabled);
    // The notice showed while the ports were probed and is gone now.
    ASSERT_FALSE(info_shows.texts.empty());
    EXPECT_EQ(info_shows.texts.front(), "Checking COM Port 3, Baud 38400. Please wait....");
    EXPECT_FALSE(windows.InfoForm->isVisible());
    EXPECT_TRUE(main().isVisible());
    EXPECT_TRUE(exit_statuses.empty());
}

TEST_F(WindowsTest, StartUpWithoutTheProbeTouchesNoPort) {
    sim::UnitOptions unit;
    platform.serial().add_device(com_device(1), &unit);
    write_settings({{1, "COM1"}, {25, "TRUE"}});
    make_windows();

    main().start();
    // A count of openings rather than is_open, which would miss a port that was opened and closed
    // again.
    EXPECT_EQ(platform.serial().open_count(com_device(1)), 0);
    EXPECT_TRUE(info_shows.texts.empty());
    EXPECT_FALSE(child<QPushButton>("PickButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("UploadButton")->isEnabled());
    EXPECT_EQ(label("ComNumberLabel"), "None");
}

TEST_F(WindowsTest, StartUpWithNoUnitOpensTheConfiguredPortWithButtonsDisabled) {
    platform.serial().add_device(com_device(2));
    // The device exists but has no unit, so both the probe and the search come back without a
    // result. The tool then leaves the configured port open for the operator, while the buttons
    // that need a unit stay disabled.
    write_settings({{1, "COM2"}});
    make_windows();

    main().start();
    EXPECT_TRUE(platform.serial().is_open());
    EXPECT_EQ(platform.serial().device(), com_device(2));
    EXPECT_EQ(status(),
              "Error opening Hardware via COM ports. Select new COM port/check RS232 connection "
              "before proceeding");
    EXPECT_FALSE(child<QPushButton>("PickButton")->isEnabled());
    // The port is open and named, so the start-up lets the lights follow it.
    EXPECT_TRUE(main().tool().serial_ports().line_lights().lights().monitoring);
}

TEST_F(WindowsTest, AutomaticModeLoadsTheScriptsFileAndEndsWithStatusZero) {
    std::vector<unsigned char> firmware(5000);
    for (std::size_t i = 0; i < firmware.size(); ++i) {
        // Neighbouring bytes differ, running 1, 14, 27 and so on, modulo 256. A byte lost, doubled
        // or moved by one place would therefore change the data, which a file of equal bytes would
        // not show.
        firmware[i] = static_cast<unsigned char>((i * 13 + 1) & 0xFF);
    }
    const std::string firmware_path = scratch.file("fw.bin", firmware);
    const std::string script = scratch.file(
        "auto.sld", bytes("_TC \"^M\"\n_LP 1\n_LF " + firmware_path + "\n_LA 2000\n_LV V7\n_LD\n"));
    sim::UnitOptions unit;
    platform.serial().add_device(com_device(1), &unit);
    write_settings({{1, "COM1"}, {6, script}, {8, "Automatic"}});
    make_windows();

    main().start();
    const auto& stored = platform.serial().unit(com_device(1))->stored();
    ASSERT_EQ(stored.size(), 1u);
    // Compared with the unit's own copy, byte for byte, so it covers the whole way from file
    // reading to the serial line.
    EXPECT_EQ(stored[0].data, firmware);
    EXPECT_EQ(stored[0].load_address, "2000");
    EXPECT_TRUE(main().isEnabled());
    EXPECT_EQ(status(), " ");
    // Nobody is there to answer a box in this mode, so a successful run must not open a message.
    EXPECT_TRUE(platform.op().messages().empty());

    // The end comes from the 1 ms timer, once the event loop runs again.
    EXPECT_TRUE(exit_statuses.empty());
    platform.loop().run_for(5);
    EXPECT_EQ(exit_statuses, std::vector<int>{0});
    EXPECT_FALSE(main().isVisible());
}

TEST_F(WindowsTest, AutomaticModeWithoutAUnitSaysSoOnceAndEnds) {
    const std::string script = scratch.file("auto.sld", bytes("_TC \"^M\"\n"));
    write_settings({{6, script}, {8, "AUTOMATIC"}});
    make_windows();

    main().start();
    // The comparison with a list of one entry checks the wording and also that the message came
    // once only. No device was added, so no port can answer.
    EXPECT_EQ(platform.op().messages(),
              std::vector<std::string>{"Error!! COM port communication failed. Please check RS232 "
                                       "connection/INI settings. Exiting application"});
    // The tool must not have gone on to read the script after the failed search.
    EXPECT_NE(status(), script::kStatusReading);
    platform.loop().run_for(5);
    EXPECT_EQ(exit_statuses, std::vector<int>{0});
}

TEST_F(WindowsTest, ClosingAsksOnlyWhileAFileGoesOut) {
    const std::string firmware_path =
        scratch.file("fw.bin", std::vector<unsigned char>(9000, 0x5a));
    // The 9000 bytes give the transfer enough length for the posted step to find it under way.
    const std::string script = scratch.file(
        "load.sld", bytes("_TC \"^M\"\n_LP 1\n_LF " + firmware_path + "\n_LA 100\n_LV V1\n_LD\n"));
    struct Case {
        const char* name;
        bool during_load;
        std::optional<bool> answer;
        bool ends;
    };
    // Only the cases with a transfer carry an answer, since the idle one must end without a
    // question. The answer is read below only where during_load is set.
    const Case cases[] = {{"idle", false, std::nullopt, true},
                          {"transfer_yes", true, true, true},
                          {"transfer_no", true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a world, windows and status list of its own, because a case that ends
        // leaves its windows closed and its process reported as over. The windows are made after
        // the world they use and so are destroyed before it.
        sim::SimPlatform world;
        sim::UnitOptions unit;
        world.serial().add_device(com_device(1), &unit);
        std::vector<int> statuses;
        TQuillonForm::Options options;
        options.settings_file = scratch.path("none.ini");
        options.end_process = [&statuses](int status) { statuses.push_back(status); };
        QuillonWindows made = create_windows(world, world.op(), options);
        TQuillonForm& form = *made.QuillonForm;
        form.show();
        QAction* exit = form.findChild<QAction*>("ExitMenu");
        if (c.during_load) {
            form.findChild<QAction*>("COM1Menu")->trigger();
            world.op().answer_file(script);
            world.op().answer(*c.answer);
            // The operator chooses Exit as soon as the data are going out.
            bool chosen_during_data = false;
            // Looks once per simulated millisecond whether the load has begun, then chooses Exit
            // and stops posting itself. A fixed time would depend on how long the script's earlier
            // lines take.
            std::function<void()> exit_when_sending = [&] {
                if (form.tool().load_under_way()) {
                    chosen_during_data = true;
                    exit->trigger();
                    return;
                }
                world.loop().post(world.loop().now_ms() + 1, exit_when_sending);
            };
            world.loop().post(1, exit_when_sending);
            form.findChild<QPushButton*>("PickButton")->click();
            // If the load had gone by unseen, no question would have been asked and the later
            // checks would blame the wrong thing.
            EXPECT_TRUE(chosen_during_data);
        } else {
            exit->trigger();
        }

        std::vector<sim::RecordingOperator::Box> questions;
        for (const auto& box : world.op().boxes()) {
            // The file chooser is in the same list of boxes, so only the yes and no questions are
            // picked out.
            if (box.kind == sim::RecordingOperator::Box::Kind::yes_no) {
                questions.push_back(box);
            }
        }
        if (!c.during_load) {
            EXPECT_TRUE(questions.empty());
        } else {
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_EQ(questions[0].title, "Quillon GUI : Confirm Exit");
            EXPECT_EQ(questions[0].text,
                      "File upload in progress.\rAre you sure you want to cancel upload and "
                      "exit the application?");
        }
        // Agreeing ends the process once with status 0; refusing leaves the list empty and the
        // window open. A second call of end_process would also fail here.
        EXPECT_EQ(statuses, c.ends ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(form.isVisible(), !c.ends);
    }
}

// Closes the window itself instead of using the Exit command, and follows the refused close
// through to the end of the load: the question must not cost the unit any data.
TEST_F(WindowsTest, ClosingInTheMiddleOfALoadAndAnsweringNoLetsTheLoadFinish) {
    const std::vector<unsigned char> firmware(9000, 0x5a);
    const std::string firmware_path = scratch.file("fw.bin", firmware);
    sim::UnitOptions unit;
    platform.serial().add_device(com_device(1), &unit);
    make_windows();
    main().show();
    action("COM1Menu")->trigger();
    // Both answers are laid down in advance, as the chooser and the question come up inside the
    // one click below.
    platform.op().answer(false);
    platform.op().answer_file(scratch.file(
        "load.sld", bytes("_TC \"^M\"\n_LP 1\n_LF " + firmware_path + "\n_LA 100\n_LV V1\n_LD\n")));

    // The operator closes the window as soon as the data are going out.
    bool asked_during_data = false;
    std::function<void()> close_when_sending = [&] {
        if (main().tool().load_under_way()) {
            asked_during_data = true;
            main().close();
            return;
        }
        platform.loop().post(platform.loop().now_ms() + 1, close_when_sending);
    };
    // Starts the watching before the click; the step could not be posted while the click is still
    // at work.
    platform.loop().post(1, close_when_sending);

    child<QPushButton>("PickButton")->click();
    EXPECT_TRUE(asked_during_data);
    std::vector<std::string> questions;
    for (const auto& box : platform.op().boxes()) {
        if (box.kind == sim::RecordingOperator::Box::Kind::yes_no) {
            questions.push_back(box.title);
        }
    }
    EXPECT_EQ(questions, std::vector<std::string>{"Quillon GUI : Confirm Exit"});
    EXPECT_TRUE(exit_statuses.empty());
    EXPECT_TRUE(main().isVisible());
    const auto& stored = platform.serial().unit(com_device(1))->stored();
    ASSERT_EQ(stored.size(), 1u);
    // The question stopped the operator in the middle of the data, so a complete copy in the unit
    // shows that the transfer took up again where it was.
    EXPECT_EQ(stored[0].data, firmware);
}

TEST_F(WindowsTest, AClickOnTheVersionTogglesSendFile) {
    make_windows();
    auto* version = child<QLabel>("VersionLabel");
    // A click is a press and a release at the same spot. In the release no button is held any
    // more, hence NoButton in the state while the left button is still named as the cause. Both
    // events go straight to the label, so the window need not be on screen.
    const auto click = [version] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2),
                          version->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2),
                            version->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(version, &press);
        QApplication::sendEvent(version, &release);
    };
    click();
    EXPECT_TRUE(action("SendFile1")->isVisible());
    click();
    EXPECT_FALSE(action("SendFile1")->isVisible());
}

// The timing test's controls lie beyond the client area; Button1 sends the fixed query as often
// as Edit2 says, whatever Edit1 holds, and notes the times in Label8 and Label9.
TEST_F(WindowsTest, TheHiddenTimingTestSendsTheQueryAsOftenAsEdit2Says) {
    sim::UnitOptions unit;
    platform.serial().add_device(com_device(1), &unit);
    write_settings({{1, "COM1"}});
    make_windows();
    main().start();
    // Everything below counts what goes out on this port, so the test stops if the start-up did
    // not settle on it.
    ASSERT_EQ(platform.serial().device(), com_device(1));

    for (const char* name : {"Button1", "Edit1", "Edit2", "Label8", "Label9"}) {
        // At or past the client width means out of the operator's sight, yet findChild and click
        // still reach the controls.
        EXPECT_GE(child<QWidget>(name)->x(), TQuillonForm::kClientWidth) << name;
    }
    EXPECT_EQ(child<QPushButton>("Button1")->text(), "Button1");
    EXPECT_EQ(child<QLineEdit>("Edit1")->text(), "OTPM? 1");
    EXPECT_EQ(child<QLineEdit>("Edit2")->text(), "100");

    struct Case {
        const char* count;
        std::size_t queries;
        bool refused;
    };
    // The order matters: the run of 3 comes first and fills both labels, and the refused count
    // after it must leave them so. 12x is refused as a whole, not read as 12.
    for (const Case& c : {Case{"3", 3, false}, Case{"12x", 0, true}}) {
        child<QLineEdit>("Edit1")->setText(QStringLiteral("never sent"));
        child<QLineEdit>("Edit2")->setText(QString::fromLatin1(c.count));
        const QString label8_before = label("Label8");
        // The port keeps all it has sent since the start, including the start-up's own queries, so
        // only the part after this length belongs to the case.
        const std::string before = platform.serial().transmitted();
        const std::size_t boxes = platform.op().boxes().size();
        child<QPushButton>("Button1")->click();

        const std::string sent = platform.serial().transmitted().substr(before.size());
        std::size_t queries = 0;
        // Counts the query with its closing carriage return, so a query cut short is not counted.
        // Each search begins one character after the last find.
        for (std::size_t at = sent.find("OTPM? 1\r"); at != std::string::npos;
             at = sent.find("OTPM? 1\r", at + 1)) {
            ++queries;
        }
        EXPECT_EQ(queries, c.queries) << c.count;
        EXPECT_EQ(sent.find("never sent"), std::string::npos) << c.count;
        // A refused count opens one box and an accepted one opens none.
        EXPECT_EQ(platform.op().boxes().size(), boxes + (c.refused ? 1 : 0)) << c.count;
        // A refused count leaves the times of the last run; a run replaces the first caption.
        EXPECT_EQ(label("Label8") == label8_before, c.refused) << c.count;
        EXPECT_NE(label("Label9"), "Label9") << c.count;
    }
}

TEST_F(WindowsTest, TheVisibleMenuShowsOrHidesTheTerminalArea) {
    make_windows();
    // The menu bar's height depends on the platform's style and font. Taking it off leaves the
    // client height, which is fixed by the design: 139 without the terminal and 420 with it.
    const int menu = main().menuBar()->sizeHint().height();
    action("VisibleMenu")->trigger();
    EXPECT_FALSE(action("VisibleMenu")->isChecked());
    EXPECT_EQ(main().height() - menu, 139);
    action("VisibleMenu")->trigger();
    EXPECT_EQ(main().height() - menu, 420);

    action("BackBlueMenu")->trigger();
    // The colour is checked twice, in the pane's own state and in the widget's palette, as a
    // change could reach the first and not be drawn. Base is the role for the background of text
    // areas.
    EXPECT_EQ(main().terminal_pane().view().background, (Rgb{0, 0, 255}));
    EXPECT_EQ(child<QWidget>("AdTerminal1")->palette().color(QPalette::Base), QColor(0, 0, 255));
    action("BackDefaultMenu")->trigger();
    EXPECT_EQ(child<QWidget>("AdTerminal1")->palette().color(QPalette::Base), QColor(0, 0, 0));
}

TEST_F(WindowsTest, TheRealTerminalPaneTakesThePlaceholdersPlace) {
    sim::UnitOptions unit;
    platform.serial().add_device(com_device(1), &unit);
    make_windows();
    auto* pane = new TerminalWidget(main().terminal_pane(), main().terminal_keys());
    // The pane takes over the placeholder's name, size and window, as the three checks below show.
    // It then has a parent in the main window, and Qt deletes it together with that parent.
    main().set_terminal_widget(pane);
    EXPECT_EQ(child<QWidget>("AdTerminal1"), pane);
    EXPECT_EQ(pane->size(), QSize(513, 281));
    EXPECT_EQ(pane->window(), &main());

    // What the unit sends shows in the pane; choosing a COM port that answers clears it.
    ASSERT_TRUE(platform.serial().open(com_device(1)).ok);
    platform.serial().inject("hello");
    // Gives the loop time to carry the injected bytes from the port to the screen; right after
    // inject they need not have arrived.
    platform.loop().run_for(2);
    EXPECT_EQ(main().terminal_pane().screen().row(0).substr(0, 5), "hello");
    action("COM1Menu")->trigger();
    EXPECT_EQ(main().terminal_pane().screen().row(0).find("hello"), std::string::npos);
}

// The pane is the one terminal of the tool: what arrives on the serial line shows there once.
TEST_F(WindowsTest, WhatTheUnitSendsOnTheSerialLineShowsInThePaneOnce) {
    make_windows();
    const TerminalScreen& screen = main().terminal_pane().screen();
    // Counts within single rows, so a text broken over two rows would not be found. The five
    // letters sent here fit on one row.
    const auto times_shown = [&screen](const std::string& text) {
        int count = 0;
        for (int row = 0; row < TerminalScreen::kRows; ++row) {
            for (auto at = screen.row(row).find(text); at != std::string::npos;
                 at = screen.row(row).find(text, at + 1)) {
                ++count;
            }
        }
        return count;
    };

    // Attached without a unit behind it, so nothing but the injected text can come in and the
    // count is not disturbed by replies.
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    platform.serial().inject("hello");
    platform.loop().run_for(2);
    EXPECT_EQ(times_shown("hello"), 1);
}

struct BrandCase {
    const char* name;
    std::optional<std::string> brand_line;  // nothing: the file has only 22 counted lines
    const char* main_caption;
    const char* progress_caption;
    const char* ethernet_caption;
    const char* info_caption;
    const char* picture;  // empty: the picture window stays hidden
    QSize size;
};

class BrandingTest : public WindowsTest, public ::testing::WithParamInterface<BrandCase> {};

TEST_P(BrandingTest, TheBrandChoosesCaptionsAndPicture) {
    const BrandCase& c = GetParam();
    if (c.brand_line) {
        write_settings({{23, *c.brand_line}});
    } else {
        write_settings({}, 22);
    }
    make_windows();

    EXPECT_EQ(main().windowTitle(), c.main_caption);
    EXPECT_EQ(windows.ProgressForm->windowTitle(), c.progress_caption);
    EXPECT_EQ(windows.ClientSocketForm->windowTitle(), c.ethernet_caption);
    EXPECT_EQ(windows.InfoForm->windowTitle(), c.info_caption);
    TSplashForm& splash = *windows.SplashForm;
    if (std::string(c.picture).empty()) {
        EXPECT_FALSE(splash.isVisible());
        // No picture means no time spent showing one, so the simulated clock has not moved. The
        // size and visibility checks below do not apply, and the test returns.
        EXPECT_EQ(platform.loop().now_ms(), 0);
        return;
    }
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.size(), c.size);
    // The picture's time passes on the simulated clock inside make_windows, so the test itself
    // does not wait for it.
    EXPECT_GE(platform.loop().now_ms(), TSplashForm::kShowMs);
    // All three are looked at, so a second picture left visible behind the right one is found as
    // well.
    for (const char* picture : {"MWIImage", "KVTImage", "TessalyImage"}) {
        EXPECT_EQ(splash.findChild<QWidget*>(picture)->isVisible(),
                  std::string(picture) == c.picture)
            << picture;
    }
}

// Four ways to reach a brand: no line, an empty value, a known number and an unknown one. An empty
// value still counts as a brand with a picture, while an unknown number gives plain captions,
// keeps the Ethernet caption of the first row and shows no picture.
INSTANTIATE_TEST_SUITE_P(
    Brands, BrandingTest,
    ::testing::Values(BrandCase{"no_line_23",
                                std::nullopt,
                                "Marrowind Inc. :- Quillon",
                                "Marrowind Inc. :- File Upload Progress",
                                "Marrowind Inc. :- Quillon - Ethernet",
                                "Information",
                                "",
                                {}},
                      BrandCase{"empty_value", "", "Tessaly LLC :- Quillon",
                                "Tessaly LLC :- File Upload Progress",
                                "Tessaly LLC :- Ethernet Connection", "Tessaly LLC :- Information",
                                "MWIImage", QSize(600, 400)},
                      BrandCase{"brand_100", "100", "KVT :- Quillon", "KVT :- File Upload Progress",
                                "KVT :- Ethernet Connection", "KVT :- Information", "KVTImage",
                                QSize(800, 700)},
                      BrandCase{"brand_7",
                                "7",
                                "Quillon",
                                "Quillon",
                                "Marrowind Inc. :- Quillon - Ethernet",
                                "Quillon",
                                "",
                                {}}),
    sim::CaseName());

TEST_F(WindowsTest, OnlyTheFirstBrandsPictureHidesOnAClick) {
    struct Case {
        const char* brand;
        const char* picture;
        bool hides;
    };
    for (const Case& c : {Case{"0", "MWIImage", true}, Case{"100", "KVTImage", false}}) {
        SCOPED_TRACE(c.brand);
        write_settings({{23, c.brand}});
        make_windows();
        QWidget* picture = windows.SplashForm->findChild<QWidget*>(c.picture);
        // The press alone has to be enough, as no release is sent. It goes to the picture and not
        // to the window, because the picture is what differs between the two brands.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5),
                          picture->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(picture, &press);
        EXPECT_EQ(windows.SplashForm->isVisible(), !c.hides);
    }
}

TEST_F(WindowsTest, StartUpHidesThePictureOnceTheProbingIsOver) {
    write_settings({{23, "100"}, {25, "TRUE"}});
    make_windows();
    // Checked first, since a picture that was never shown would make the last check pass for
    // nothing.
    ASSERT_TRUE(windows.SplashForm->isVisible());
    main().start();
    EXPECT_FALSE(windows.SplashForm->isVisible());
}

// Pictures of every window for a look by eye, under the build folder.
TEST_F(WindowsTest, EveryWindowRendersToAPicture) {
    // With this brand the start-up window shows its first picture, so a grab of the window gives
    // that one. The other two are hidden inside it and are grabbed below as widgets of their own.
    write_settings({{23, "0"}});
    make_windows();
    main().set_status("Established communication on COM 1");
    QDir out(QStringLiteral(QUILLON_GUI_PICTURES_DIR));
    // Creates the folder itself, with any parents it lacks; saving a picture into a missing folder
    // would fail.
    ASSERT_TRUE(out.mkpath(QStringLiteral(".")));

    upload::FileLoad parameters;
    parameters.file_path = "demo-firmware.bin";
    parameters.file_size = 4000;
    parameters.file_checksum = 0x3afe;
    parameters.load_address = "8000";
    parameters.version_text = "3/7/2004_9:05:08";
    // Puts the progress window into the middle of a load, 1 block of 2, so its picture shows
    // filled labels and a half-full bar.
    main().progress().load_started(parameters, 2, 0);
    main().progress().block_done();

    std::vector<std::pair<QString, QWidget*>> shots{
        {"QuillonForm", &main()},
        {"ProgressForm", windows.ProgressForm.get()},
        {"ClientSocketForm", windows.ClientSocketForm.get()},
        {"InfoForm", windows.InfoForm.get()},
        {"SplashForm-MWIImage", windows.SplashForm.get()}};
    for (const char* picture : {"KVTImage", "TessalyImage"}) {
        shots.emplace_back(QStringLiteral("SplashForm-%1").arg(picture),
                           windows.SplashForm->findChild<QWidget*>(picture));
    }
    for (const auto& [name, widget] : shots) {
        SCOPED_TRACE(name.toStdString());
        // grab draws the widget into a pixmap whether or not it is visible, so the windows need
        // not be opened one after another.
        const QImage image = widget->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // A picture of one colour would mean nothing was drawn.
        QSet<QRgb> colours;
        // Looks at every seventh pixel in both directions and stops at the third colour, which
        // keeps the check short on large pictures. Three are asked for, so a plain background with
        // one other colour is not enough.
        for (int y = 0; y < image.height() && colours.size() < 3; y += 7) {
            for (int x = 0; x < image.width() && colours.size() < 3; x += 7) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_GE(colours.size(), 3);
        EXPECT_TRUE(image.save(out.filePath(name + QStringLiteral(".png"))));
    }
}

}  // namespace
}  // namespace quillon::app
