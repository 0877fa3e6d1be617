/*
 * Builds the main window's controls and menus, passes the operator's clicks to the tool and draws
 * the presenter's view onto the widgets. A command runs in the tool first, then refresh() copies
 * the resulting state to labels, lights and menus; the device loop and a 100 ms clock call
 * refresh() as well. FormShow() starts the tool, looks for a link unless told to skip it and, in
 * automatic mode, runs one script before the process ends. The last part creates the five windows
 * and destroys them with the main window last, since others use what it owns.
 */
#include "app/windows/MainUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <cstdio>
#include <cstdlib>

#include "app/presenters/serial_menus.h"
#include "app/terminal_widget/TerminalWidget.h"
#include "app/windows/ClientSocketUnit.h"
#include "app/windows/InfoUnit.h"
#include "app/windows/SplashUnit.h"
#include "app/windows/centre_on_screen.h"
#include "app/windows/designed_fonts.h"
#include "app/windows/pump_observing_devices.h"
#include "app/windows/script_line_watch.h"
#include "app/windows/status_light.h"
#include "app/windows/status_line.h"
#include "tool/version.h"

namespace quillon::app {

namespace {

constexpr int kLineLightsRefreshMs = 100;
constexpr int kTerminalWidth = 513;
constexpr int kTerminalHeight = 281;
constexpr int kTitlePixelSize = 15;
constexpr int kDesignedFontPixelSize = 11;

QString from(const std::string& text) {
    return QString::fromStdString(text);
}

// _Exit runs no destructors and no exit handlers and does not flush the C streams, so open output
// is flushed by hand first. Nothing after a call to this function runs.
void end_process_now(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

// The button keeps its designed width; where the stand-in font runs wider than the designed
// one, the caption's font shrinks until the whole caption shows.
void fit_caption(QPushButton& button) {
    // The margin is taken off the button's width: a button 176 pixels wide leaves 164 for the
    // caption.
    constexpr int kMargin = 12;
    constexpr int kSmallestPixelSize = 8;
    QFont font = button.font();
    int size = font.pixelSize() > 0 ? font.pixelSize() : kDesignedFontPixelSize;
    // The size drops one pixel at a time from the font's own pixel size, or from 11 when the font
    // has none set in pixels. It stops at 8 even if the caption is still too wide.
    while (size > kSmallestPixelSize &&
           QFontMetrics(font).horizontalAdvance(button.text()) > button.width() - kMargin) {
        font.setPixelSize(--size);
    }
    button.setFont(font);
}

}  // namespace

// The order in the body matters. The tool comes first, because the terminal keys, the timing test
// fields and the menu handlers take references from it. The pane and its keys follow, because
// build_controls() makes the terminal widget from them.
TQuillonForm::TQuillonForm(platform::Devices& world, platform::Operator& op, Options options)
    : QMainWindow(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      options_(std::move(options)),
      devices_(std::make_unique<PumpObservingDevices>(
          world, [this] { refresh(); },
          [this](LoopStep step) {
              wait_watch_.step(step, devices_->loop().now_ms());
              // The watch counts steps from the start, but the note that shows them exists only
              // once build_controls() has made it.
              if (wait_note_ != nullptr) {
                  wait_note_->update();
              }
          })),
      operator_(op) {
    // A caller may supply its own way to end, and that one may return; the default never does.
    // Code that follows a call to end_process has to be right in both cases.
    if (!options_.end_process) {
        options_.end_process = end_process_now;
    }
    setObjectName(QStringLiteral("QuillonForm"));
    setWindowTitle(QString::fromLatin1(kDesignedMainCaption));
    tool_ = std::make_unique<Tool>(*devices_, operator_, presenter_);
    tool_->set_load_progress(&progress_);
    terminal_pane_ = std::make_unique<TerminalPane>();
    terminal_keys_ = std::make_unique<TerminalKeys>(
        tool_->active_link(), tool_->connection().keep_alive(), *terminal_pane_);
    build_controls();
    build_menu();
    set_client_height(kClientHeight);
    // Registered after build_controls(), because the redraw uses terminal_, which is set there.
    terminal_pane_->add_observer([this] { draw_terminal_looks(); });
    // What the unit sends shows in the pane, whichever link carries it.
    tool_->attach_terminal(&terminal_pane_->screen());

    // The watch receives the script's lines as they run. The first one of a run sets
    // script_running_ and redraws once, which enables Stop; later lines only replace the text held
    // by the wait watch.
    script_lines_ = std::make_unique<ScriptLineWatch>([this](std::string_view line) {
        wait_watch_.set_line(std::string(line));
        if (!script_running_) {
            script_running_ = true;
            refresh();
        }
    });
    tool_->set_run_observer(script_lines_.get());

    JustUploadTimer_ = world.make_timer();
    JustUploadTimer_->set_interval(1);
    // Stays off until FormShow() has finished an automatic run; its timeout then ends the process.
    JustUploadTimer_->set_enabled(false);
    JustUploadTimer_->on_timeout([this] { JustUploadTimerTimer(); });

    // The lights follow the port on a clock of their own.
    line_lights_clock_.setInterval(kLineLightsRefreshMs);
    connect(&line_lights_clock_, &QTimer::timeout, this, [this] {
        tool_->serial_ports().line_lights().refresh();
        refresh();
    });
    line_lights_clock_.start();
    refresh();
}

TQuillonForm::~TQuillonForm() {
    // The pane goes before the tool, which may still take data while it closes the port.
    tool_->attach_terminal(nullptr);
    // The pane's widget draws the pane's model, which goes before the child widgets do.
    delete terminal_;
    // Override cursors belong to the whole application, so one still set here would outlast the
    // window.
    if (hourglass_) {
        QApplication::restoreOverrideCursor();
    }
}

void TQuillonForm::build_controls() {
    central_ = new QWidget(this);
    central_->setObjectName(QStringLiteral("ClientArea"));
    // The controls' sizes were made for this font; where it is missing the system's stands in.
    QFont designed_font(QStringLiteral("MS Sans Serif"));
    designed_font.setPixelSize(kDesignedFontPixelSize);
    central_->setFont(designed_font);
    setCentralWidget(central_);

    auto* title = new QLabel(QStringLiteral("QUILLON"), central_);
    title->setObjectName(QStringLiteral("Label1"));
    title->setFont(comic_sans(kTitlePixelSize));
    title->setAlignment(Qt::AlignCenter);
    title->setGeometry(0, 4, kClientWidth, 22);

    VersionLabel_ = new QLabel(QStringLiteral("Version : "), central_);
    VersionLabel_->setObjectName(QStringLiteral("VersionLabel"));
    VersionLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    VersionLabel_->setGeometry(kClientWidth - 118, 6, 110, 18);
    // A QLabel has no clicked signal. The filter lets eventFilter() see the mouse release on the
    // label and turn it into VersionLabelClick().
    VersionLabel_->installEventFilter(this);

    PickButton_ = new QPushButton(QStringLiteral("Open script file to read and upload"), central_);
    PickButton_->setObjectName(QStringLiteral("PickButton"));
    PickButton_->setGeometry(8, 40, 176, 25);
    fit_caption(*PickButton_);
    connect(PickButton_, &QPushButton::clicked, this,
            [this] { run_with_stop([this] { tool_->choose_and_run_script(); }); });

    UploadButton_ = new QPushButton(QStringLiteral("Upload"), central_);
    UploadButton_->setObjectName(QStringLiteral("UploadButton"));
    UploadButton_->setGeometry(8, 72, 75, 25);
    // Hidden, yet still wired to upload_file() and still switched by enable_btns() and
    // disable_btns().
    UploadButton_->hide();
    connect(UploadButton_, &QPushButton::clicked, this, [this] {
        tool_->upload_file();
        refresh();
    });

    // Not one of the designed controls: it stands in the free space below "Ethernet" and
    // moves none of them.
    StopButton_ = new QPushButton(QString::fromLatin1(kStopCaption), central_);
    StopButton_->setObjectName(QStringLiteral("StopButton"));
    StopButton_->setGeometry(200, 76, 80, 25);
    // refresh() enables it once a script has reached its first line.
    StopButton_->setEnabled(false);
    connect(StopButton_, &QPushButton::clicked, this, [this] { StopButtonClick(); });

    // Below the open button, where the hidden Upload button stands: what a long wait waits
    // for, beside the status line's own text.
    wait_note_ = new WaitNote(
        wait_watch_, [this] { return devices_->loop().now_ms(); },
        [this]() -> std::optional<char> {
            // The prompt character is handed over only while a reply is awaited. Otherwise the
            // result is empty, so a character left from an earlier exchange is not taken for one
            // still expected.
            const link::ExchangeState& exchange = tool_->exchange_state();
            return exchange.awaiting_reply ? std::optional(exchange.prompt_end_char) : std::nullopt;
        },
        central_);
    wait_note_->setGeometry(8, 70, 186, 40);

    EthernetCheckBox_ = new QCheckBox(QStringLiteral("Ethernet"), central_);
    EthernetCheckBox_->setObjectName(QStringLiteral("EthernetCheckBox"));
    EthernetCheckBox_->setGeometry(200, 44, 80, 18);
    EthernetCheckBox_->setEnabled(false);

    auto* group = new QGroupBox(QStringLiteral("RS-232"), central_);
    group->setObjectName(QStringLiteral("RS232GroupBox"));
    group->setGeometry(300, 28, 218, 82);
    auto* com_caption = new QLabel(QStringLiteral("COM:"), group);
    com_caption->setObjectName(QStringLiteral("ComCaptionLabel"));
    com_caption->setGeometry(10, 20, 40, 16);
    ComNumberLabel_ = new QLabel(QStringLiteral("None"), group);
    ComNumberLabel_->setObjectName(QStringLiteral("ComNumberLabel"));
    ComNumberLabel_->setGeometry(50, 20, 50, 16);
    auto* baud_caption = new QLabel(QStringLiteral("Baud:"), group);
    baud_caption->setObjectName(QStringLiteral("BaudCaptionLabel"));
    baud_caption->setGeometry(108, 20, 40, 16);
    ComBaudLabel_ = new QLabel(QStringLiteral("38400"), group);
    ComBaudLabel_->setObjectName(QStringLiteral("ComBaudLabel"));
    ComBaudLabel_->setGeometry(150, 20, 60, 16);

    // Left to right: TXD, RXD, DCD, CTS.
    struct LightPlace {
        StatusLight** light;
        const char* name;
        const char* caption;
    };
    // The numbers in the names run against the order on screen: light 4 is TXD at the left and
    // light 1 is CTS at the right. refresh() relies on this pairing when it lights them.
    const LightPlace lights[] = {{&ApdStatusLight4_, "ApdStatusLight4", "TXD"},
                                 {&ApdStatusLight3_, "ApdStatusLight3", "RXD"},
                                 {&ApdStatusLight2_, "ApdStatusLight2", "DCD"},
                                 {&ApdStatusLight1_, "ApdStatusLight1", "CTS"}};
    // Each light and its caption take 52 pixels, so the lights stand at 10, 62, 114 and 166. The
    // last caption starts at 184 and is 30 wide, ending at 214 inside the group's 218.
    int x = 10;
    for (const LightPlace& place : lights) {
        *place.light = new StatusLight(place.name, group);
        (*place.light)->move(x, 48);
        auto* caption = new QLabel(QString::fromLatin1(place.caption), group);
        caption->setObjectName(QString::fromLatin1(place.name) + QStringLiteral("Caption"));
        caption->setGeometry(x + 18, 46, 30, 18);
        x += 52;
    }

    ComCheckBox_ = new QCheckBox(QStringLiteral("Use COM"), group);
    ComCheckBox_->setObjectName(QStringLiteral("ComCheckBox"));
    ComCheckBox_->setFocusPolicy(Qt::NoFocus);
    ComCheckBox_->hide();

    build_timing_test_controls();
    // This also draws the pane's looks at once, before build_menu() has run, so
    // draw_terminal_looks() must cope with a menu item that does not exist yet.
    set_terminal_widget(new TerminalWidget(*terminal_pane_, *terminal_keys_, central_));

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("InfoStatusBar"));
    status->setSizeGripEnabled(false);
    status->setFixedHeight(kStatusLineHeight);
    InfoStatusBarPanel_ = new StatusLine(status);
    status->addPermanentWidget(InfoStatusBarPanel_, 1);
    setStatusBar(status);
}

// The timing test is a service facility: its controls stand beyond the right edge of the
// client area, so an operator never sees them.
void TQuillonForm::build_timing_test_controls() {
    const link::TimingTestControls& controls = tool_->timing_test().controls();
    // 526 + 16 puts the left edge at 542. The window has a fixed width of 526, so these controls
    // cannot be brought into view by resizing.
    constexpr int kLeft = kClientWidth + 16;
    Button1_ = new QPushButton(QStringLiteral("Button1"), central_);
    Button1_->setObjectName(QStringLiteral("Button1"));
    Button1_->setGeometry(kLeft, 40, 75, 25);
    connect(Button1_, &QPushButton::clicked, this, [this] { Button1Click(); });
    Edit1_ = new QLineEdit(from(controls.Edit1), central_);
    Edit1_->setObjectName(QStringLiteral("Edit1"));
    Edit1_->setGeometry(kLeft, 72, 121, 21);
    Edit2_ = new QLineEdit(from(controls.Edit2), central_);
    Edit2_->setObjectName(QStringLiteral("Edit2"));
    Edit2_->setGeometry(kLeft, 100, 121, 21);
    Label8_ = new QLabel(from(controls.Label8), central_);
    Label8_->setObjectName(QStringLiteral("Label8"));
    Label8_->setGeometry(kLeft, 128, 121, 16);
    Label9_ = new QLabel(from(controls.Label9), central_);
    Label9_->setObjectName(QStringLiteral("Label9"));
    Label9_->setGeometry(kLeft, 148, 121, 16);
}

// The test works on its own controls structure, not on the widgets. The two edits are copied in
// before the run and the two labels are copied out after it; a new field needs the same copying.
void TQuillonForm::Button1Click() {
    link::TimingTestControls& controls = tool_->timing_test().controls();
    controls.Edit1 = Edit1_->text().toStdString();
    controls.Edit2 = Edit2_->text().toStdString();
    tool_->timing_test().Button1Click();
    Label8_->setText(from(controls.Label8));
    Label9_->setText(from(controls.Label9));
    refresh();
}

// With no parent the menu goes on the menu bar, otherwise it becomes a submenu. The menu and its
// action get the same object name, so a search by name finds either one.
QMenu* TQuillonForm::add_menu(QMenu* parent, const char* name, const char* caption) {
    QMenu* menu = parent != nullptr ? parent->addMenu(QString::fromLatin1(caption))
                                    : menuBar()->addMenu(QString::fromLatin1(caption));
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    // QMenu does not show the tool tips of its actions unless told to; the hint on Search depends
    // on this.
    menu->setToolTipsVisible(true);
    return menu;
}

// The handler is wrapped so that refresh() follows it, which means a menu command need not redraw
// the window itself. The action belongs to the menu it is added to.
QAction* TQuillonForm::add_action(QMenu* menu, const char* name, const char* caption,
                                  std::function<void()> handler) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, handler = std::move(handler)] {
        handler();
        refresh();
    });
    return action;
}

void TQuillonForm::build_menu() {
    menuBar()->setObjectName(QStringLiteral("ControllerMainMenu"));
    // This stands on the menu bar as a plain action and bypasses add_action(): it closes the
    // window, so the question in FormCloseQuery() applies here too, and no redraw is asked for
    // afterwards.
    QAction* exit = menuBar()->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("ExitMenu"));
    connect(exit, &QAction::triggered, this, [this] { ExitMenuClick(); });

    QMenu* communication = add_menu(nullptr, "Communication1", "Communication");
    ConfigMenu_ = add_menu(communication, "ConfigMenu", "RS232 Config");
    QMenu* com_port = add_menu(ConfigMenu_, "COMPortMenu", "COM Port");
    // The handlers below keep references into the tool, so tool_ must not be replaced once the
    // menu is built.
    link::SerialPortSelection& serial = tool_->serial_ports();
    add_action(com_port, "NoneMenu", "None", [&serial] { serial.choose_no_port(); });
    for (const presenters::ComMenuItem& item : presenters::kComMenuItems) {
        // Each handler captures its own copy of the number, so it does not depend on the loop
        // variable.
        const int n = item.com_number;
        add_action(com_port, item.name, item.caption, [&serial, n] { serial.select_com(n); });
    }
    com_port->addSeparator();
    QAction* search =
        add_action(com_port, "SearchAllMenu", "Search", [&serial] { serial.search_all_ports(); });
    search->setToolTip(QString::fromLatin1(presenters::kSearchAllMenuHint));
    QMenu* baud = add_menu(ConfigMenu_, "Baud1", "Baud");
    for (const presenters::BaudMenuItem& item : presenters::kBaudMenuItems) {
        const int rate = item.baud;
        add_action(baud, item.name, item.caption,
                   [&serial, rate] { serial.set_baud_from_menu(rate); });
    }

    Ethernet1_ = add_menu(communication, "Ethernet1", "Ethernet");
    link::EthernetConnection& ethernet = tool_->connection();
    add_action(Ethernet1_, "EnetDisconnect1", "Disconnect",
               [&ethernet] { ethernet.disconnect_by_operator(); });
    EnetConnect1_ = add_action(Ethernet1_, "EnetConnect1", "Connect",
                               [&ethernet] { ethernet.open_connection_window(); });
    SendFile1_ =
        add_action(communication, "SendFile1", "Send File", [this] { tool_->send_chosen_file(); });
    // Clicking the version label shows this item and clicking again hides it, see
    // VersionLabelClick().
    SendFile1_->setVisible(false);

    QMenu* terminal = add_menu(nullptr, "Terminal1", "Terminal");
    TerminalPane& pane = *terminal_pane_;
    VisibleMenu_ =
        add_action(terminal, "VisibleMenu", "Visible", [&pane] { pane.VisibleMenuClick(); });
    // Qt flips the check mark itself on a click, before the handler runs. The mark is therefore
    // compared with the pane's view in draw_terminal_looks(), which has the last word.
    VisibleMenu_->setCheckable(true);
    VisibleMenu_->setChecked(pane.view().visible);

    struct ColourItem {
        const char* name;
        const char* caption;
        int code;
    };
    // The code is what the pane's model receives, not a colour value. Codes 1 to 5 are the listed
    // colours, and the Default item below the separator sends 0.
    const ColourItem back_items[] = {{"BackBlackMenu", "Black", 1},
                                     {"BackRedMenu", "Red", 2},
                                     {"BackGreenMenu", "Green", 3},
                                     {"BackBlueMenu", "Blue", 4},
                                     {"BackWhiteMenu", "White", 5}};
    QMenu* background = add_menu(terminal, "BackgroundColor1", "Background Color");
    for (const ColourItem& item : back_items) {
        const int code = item.code;
        add_action(background, item.name, item.caption,
                   [&pane, code] { pane.set_background_code(code); });
    }
    background->addSeparator()->setObjectName(QStringLiteral("N2"));
    add_action(background, "BackDefaultMenu", "Default", [&pane] { pane.set_background_code(0); });

    const ColourItem text_items[] = {{"TextBlackMenu", "Black", 1},
                                     {"TextRedMenu", "Red", 2},
                                     {"TextGreenMenu", "Green", 3},
                                     {"TextBlueMenu", "Blue", 4},
                                     {"TextWhiteMenu", "White", 5}};
    QMenu* text = add_menu(terminal, "ForegroundColor1", "Text Color");
    for (const ColourItem& item : text_items) {
        const int code = item.code;
        add_action(text, item.name, item.caption, [&pane, code] { pane.set_text_code(code); });
    }
    text->addSeparator()->setObjectName(QStringLiteral("N3"));
    add_action(text, "TextDefaultMenu", "Default", [&pane] { pane.set_text_code(0); });
    // Only the settings file reaches the text colours.
    text->menuAction()->setVisible(false);

    add_action(terminal, "TerminalFonts1", "Terminal Fonts...", [this] { TerminalFonts1Click(); });
    add_action(terminal, "Clear1", "Clear", [&pane] { pane.Clear1Click(); });
}

// The pointers are QPointers, which become null when their window is destroyed, so this window
// does not own them and the null tests elsewhere stay valid. The refresh brings the notice window
// up to date at once.
void TQuillonForm::attach(TSplashForm* splash, TInfoForm* info) {
    splash_ = splash;
    info_ = info;
    refresh();
}

// The main caption is set directly, while the other two go through their presenters. The closing
// refresh() lets an attached notice window pick up its new caption.
void TQuillonForm::apply_branding(const Branding& branding) {
    setWindowTitle(from(branding.main_caption));
    progress_.set_caption(branding.progress_caption);
    presenter_.set_notice_caption(branding.info_caption);
    refresh();
}

// The new widget must not be the one already in place, since the old one is deleted at the end.
// terminal_ is switched before the looks are drawn, so colours and enabled state reach the new
// widget.
void TQuillonForm::set_terminal_widget(QWidget* terminal) {
    QWidget* old = terminal_;
    terminal_ = terminal;
    terminal_->setParent(central_);
    terminal_->setObjectName(QStringLiteral("AdTerminal1"));
    terminal_->setGeometry(6, kTerminalTop, kTerminalWidth, kTerminalHeight);
    terminal_->show();
    draw_terminal_looks();
    // At once, not later: a pane widget observes the pane's model, which may go first.
    delete old;
}

// The given height covers the pane, the panel above it and the status line, but not the menu bar,
// whose height is added here. With a menu bar of 20 pixels, 425 gives a window 445 high.
void TQuillonForm::set_client_height(int height) {
    setFixedSize(kClientWidth, menuBar()->sizeHint().height() + height);
}

// FormShow() comes first, so the window appears with its link state already settled. After an
// automatic run it still appears, and the timer armed in FormShow() then hides it and ends the
// process.
void TQuillonForm::start() {
    FormShow();
    show();
    centre_on_screen(*this);
}

void TQuillonForm::FormShow() {
    if (form_shown_) {
        return;
    }
    form_shown_ = true;
    VersionLabel_->setText(QString::fromLatin1(kVersionLabel));
    // The tool is started before any link is tried, and its settings decide the steps below. A
    // settings file without a script name gives an empty string.
    const Settings settings = tool_->start(options_.settings_file);
    AutomaticMode = settings.AutomaticMode;
    AutoScriptFile = settings.AutoScriptFile.value_or(std::string());
    SkipComProbe = settings.SkipComProbe;
    terminal_pane_->apply(settings);

    // Skipping the probe leaves the port as tool start left it and disables the buttons that open
    // or upload a file. Automatic mode goes on regardless and tests the port itself further down.
    if (SkipComProbe) {
        disable_btns();
    } else {
        // In manual mode a unit that did not answer leaves the configured port open for the
        // operator to work with.
        const LinkAtStart link = tool_->connect_at_start(LinkChoice::search(!AutomaticMode));
        if (link.unit_answered || AutomaticMode) {
            presenter_.use_com_locked();
        }
        // An open port is not enough: the view must also name one. With "None" shown, monitoring
        // stays off and refresh() keeps the four lights dark.
        tool_->serial_ports().line_lights().set_monitoring(
            devices_->serial().is_open() && presenter_.view().ComNumberLabel != "None");
    }
    // The splash stays up through the link search, which may take a while, and goes before a
    // script starts or a message appears.
    if (splash_ != nullptr) {
        splash_->hide();
    }
    refresh();

    if (AutomaticMode) {
        // A missing port does not return early. After the message the timer is armed just as after
        // a run, so both cases leave through JustUploadTimerTimer() with status 0.
        if (!devices_->serial().is_open()) {
            operator_.message(kAutomaticNoPort);
        } else {
            set_status(kStatusUploading);
            // One turn of the loop gives the new status text a chance to be drawn before the
            // script starts.
            devices_->loop().pump();
            // Disabling the window disables its child widgets as well, so no click or key can
            // start another command during the run.
            setEnabled(false);
            run_with_stop([this] { tool_->run_script_file(AutoScriptFile); });
            setEnabled(true);
            set_status(" ");
            devices_->loop().pump();
        }
        JustUploadTimer_->set_enabled(true);
        return;
    }
    focus_terminal();
}

void TQuillonForm::JustUploadTimerTimer() {
    // Switched off first, so that the handler cannot start a second time if the loop turns while
    // the port is being closed.
    JustUploadTimer_->set_enabled(false);
    hide();
    // The process ends without tearing the windows down: the last bytes of the run must
    // leave the serial port first.
    tool_->close_serial();
    options_.end_process(0);
}

// The running flag is not set here but by the first script line the watch reports. When the
// operator cancels the file choice no line arrives, and Stop is never enabled. Afterwards flag and
// line are cleared, so that the next run starts afresh.
void TQuillonForm::run_with_stop(const std::function<void()>& run) {
    run();
    script_running_ = false;
    wait_watch_.set_line({});
    refresh();
}

// This is only a request: script_running_ stays set until run_with_stop() regains control. The
// redraw greys the button at once, because the tool now reports a stop as requested.
void TQuillonForm::StopButtonClick() {
    if (script_running_) {
        tool_->request_stop();
    }
    refresh();
}

// This runs at loop pumps, on the 100 ms clock and after commands, also in the middle of a script.
// It must stay quick, must not wait or pump, and must give the same result when repeated.
void TQuillonForm::refresh() {
    StopButton_->setEnabled(script_running_ && !tool_->stop_requested());
    const presenters::MainWindowView& view = presenter_.view();
    ComNumberLabel_->setText(from(view.ComNumberLabel));
    ComBaudLabel_->setText(from(view.ComBaudLabel));
    ComCheckBox_->setChecked(view.ComCheckBox.checked);
    ComCheckBox_->setEnabled(view.ComCheckBox.enabled);
    const link::LineStatusLights& lights = tool_->serial_ports().line_lights().lights();
    // Without monitoring the last known line states are ignored and the lights are dark.
    ApdStatusLight1_->set_lit(lights.monitoring && lights.CTS);
    ApdStatusLight2_->set_lit(lights.monitoring && lights.DCD);
    ApdStatusLight3_->set_lit(lights.monitoring && lights.RXD);
    ApdStatusLight4_->set_lit(lights.monitoring && lights.TXD);

    EnetConnect1_->setEnabled(view.EnetConnect1.enabled);
    ConfigMenu_->menuAction()->setEnabled(view.ConfigMenu.enabled);
    ConfigMenu_->menuAction()->setVisible(view.ConfigMenu.visible);
    Ethernet1_->menuAction()->setEnabled(view.Ethernet1.enabled);
    Ethernet1_->menuAction()->setVisible(view.Ethernet1.visible);
    EthernetCheckBox_->setChecked(view.EthernetCheckBox.checked);
    EthernetCheckBox_->setEnabled(view.EthernetCheckBox.enabled);
    // An attempt that ended without the link says so, instead of asking the operator to wait
    // for what no longer comes.
    if (InfoStatusBarPanel_->whole_text() == QLatin1String(link::kStatusAttempting) &&
        !tool_->connection().state().connect_pending && !devices_->socket().is_connected()) {
        set_status(kStatusEthernetFailed);
    }
    // The model is touched only when the state differs, so frequent redraws do not set the same
    // value over and over.
    if (terminal_pane_->view().enabled != view.AdTerminal1.enabled) {
        terminal_pane_->set_enabled(view.AdTerminal1.enabled);
    }

    // Null until attach() has run, and again once the notice window is gone.
    if (info_ != nullptr) {
        info_->refresh();
    }
}

void TQuillonForm::VersionLabelClick() {
    SendFile1_->setVisible(!SendFile1_->isVisible());
}

// The pane's model decides its looks; the placeholder shows its colours, the real pane draws
// them itself.
void TQuillonForm::draw_terminal_looks() {
    const TerminalView& view = terminal_pane_->view();
    // The item is null during build_controls(), when the first terminal widget is drawn before the
    // menus exist.
    if (VisibleMenu_ != nullptr && VisibleMenu_->isChecked() != view.visible) {
        VisibleMenu_->setChecked(view.visible);
    }
    // With no height given the window keeps its present size.
    if (view.client_height) {
        set_client_height(*view.client_height);
    }
    const QColor background(view.background.red, view.background.green, view.background.blue);
    const QColor text(view.text.red, view.text.green, view.text.blue);
    QPalette palette = terminal_->palette();
    // Widgets paint their background from either Window or Base, depending on their kind, so both
    // get the same colour; the two text roles are paired likewise.
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    terminal_->setPalette(palette);
    terminal_->setEnabled(view.enabled);
}

void TQuillonForm::TerminalFonts1Click() {
    // The real pane handles its own font choice. Any other widget gets the standard dialog, and
    // cancelling it leaves the font as it was.
    if (auto* pane = dynamic_cast<TerminalWidget*>(terminal_)) {
        pane->TerminalFonts1Click();
        return;
    }
    bool confirmed = false;
    const QFont font = QFontDialog::getFont(&confirmed, terminal_->font(), this);
    if (confirmed) {
        terminal_->setFont(font);
    }
}

void TQuillonForm::set_status(const std::string& text) {
    InfoStatusBarPanel_->set_text(from(text));
}

// The focus goes to the terminal, so that the operator's next keys reach it and not a button.
void TQuillonForm::enable_btns() {
    UploadButton_->setEnabled(true);
    PickButton_->setEnabled(true);
    focus_terminal();
}

void TQuillonForm::disable_btns() {
    UploadButton_->setEnabled(false);
    PickButton_->setEnabled(false);
}

// Qt stacks override cursors, so each set needs exactly one restore. The flag lets only changes
// through: busy, busy, not busy makes one set and one restore.
void TQuillonForm::show_hourglass(bool busy) {
    if (busy && !hourglass_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (!busy && hourglass_) {
        QApplication::restoreOverrideCursor();
    }
    hourglass_ = busy;
}

void TQuillonForm::clear_terminal() {
    terminal_pane_->Clear1Click();
}

void TQuillonForm::focus_terminal() {
    terminal_->setFocus();
}

void TQuillonForm::hide_progress_window() {
    progress_.load_ended();
    // One turn of the loop lets the progress window react before the caller goes on.
    devices_->loop().pump();
}

void TQuillonForm::hide_ethernet_window() {
    tool_->connection().close_connection_window();
}

// The question is asked only while a load is under way, and a No leaves load and window untouched.
// Otherwise the process ends here, and the true result matters only when the supplied end_process
// returns.
bool TQuillonForm::FormCloseQuery() {
    if (tool_->load_under_way() && !operator_.ask_yes_no(kConfirmExitTitle, kConfirmExitText)) {
        return false;
    }
    // What was sent last still reaches the unit; a transfer the operator abandons need not.
    if (!tool_->load_under_way()) {
        tool_->close_serial();
    }
    options_.end_process(0);
    return true;
}

void TQuillonForm::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery()) {
        event->accept();
    } else {
        // An ignored close event keeps the window open.
        event->ignore();
    }
}

bool TQuillonForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == VersionLabel_ && event->type() == QEvent::MouseButtonRelease) {
        VersionLabelClick();
        // True marks the release as handled; other events go on to the base class.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// These members are defined here and not in the header, because unique_ptr needs the complete
// window types to destroy them and the header only declares some of them.
QuillonWindows::QuillonWindows() = default;
QuillonWindows::QuillonWindows(QuillonWindows&&) noexcept = default;
QuillonWindows::~QuillonWindows() {
    clear();
}

// A defaulted move would replace the main window first, while the old windows that use its tool
// and presenters still existed. Clearing beforehand keeps the safe order, and the self test stops
// an object from emptying itself.
QuillonWindows& QuillonWindows::operator=(QuillonWindows&& other) noexcept {
    if (this != &other) {
        clear();
        QuillonForm = std::move(other.QuillonForm);
        ProgressForm = std::move(other.ProgressForm);
        ClientSocketForm = std::move(other.ClientSocketForm);
        SplashForm = std::move(other.SplashForm);
        InfoForm = std::move(other.InfoForm);
    }
    return *this;
}

// The order is the reverse of creation. The notice, Ethernet and progress windows work on objects
// inside the main window, so it has to go last.
void QuillonWindows::clear() {
    InfoForm.reset();
    SplashForm.reset();
    ClientSocketForm.reset();
    ProgressForm.reset();
    QuillonForm.reset();
}

QuillonWindows create_windows(platform::Devices& devices, platform::Operator& op,
                              TQuillonForm::Options options) {
    QuillonWindows windows;
    // Copied before options is moved into the main window, since the brand is read from the same
    // file further down.
    const std::filesystem::path settings_file = options.settings_file;
    windows.QuillonForm = std::make_unique<TQuillonForm>(devices, op, std::move(options));
    Tool& tool = windows.QuillonForm->tool();
    windows.ProgressForm = std::make_unique<TProgressForm>(windows.QuillonForm->progress());
    windows.ClientSocketForm = std::make_unique<TClientSocketForm>(tool.connection());
    const Branding branding = branding_for(read_brand(settings_file));
    windows.QuillonForm->apply_branding(branding);
    // A brand without an Ethernet caption leaves that window's own caption in place.
    if (branding.ethernet_caption) {
        windows.ClientSocketForm->presenter().set_caption(*branding.ethernet_caption);
    }
    windows.SplashForm = std::make_unique<TSplashForm>(branding, devices.loop());
    // The notice window keeps a reference into the main window's presenter. The main window lives
    // on the heap, so moving the QuillonWindows structure does not disturb that reference.
    windows.InfoForm =
        std::make_unique<TInfoForm>(windows.QuillonForm->presenter().view().InfoForm);
    // Comes last because both windows must exist. Redraws before this point simply skip the notice
    // window.
    windows.QuillonForm->attach(windows.SplashForm.get(), windows.InfoForm.get());
    return windows;
}

}  // namespace quillon::app
