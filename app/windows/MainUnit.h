#pragma once

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/presenters/main_window_helpers.h"
#include "app/presenters/main_window_presenter.h"
#include "app/presenters/progress_presenter.h"
#include "app/windows/Progress.h"
#include "app/windows/wait_note.h"
#include "platform/devices.h"
#include "platform/operator.h"
#include "settings/branding.h"
#include "settings/settings.h"
#include "terminal/terminal_keys.h"
#include "terminal/terminal_pane.h"
#include "tool/tool.h"

namespace quillon::app {

class TClientSocketForm;
class TInfoForm;
class TSplashForm;
class StatusLight;
class PumpObservingDevices;
class StatusLine;
class ScriptLineWatch;
class WaitNote;

inline constexpr const char* kConfirmExitTitle = "Quillon GUI : Confirm Exit";
inline constexpr const char* kConfirmExitText =
    "File upload in progress.\rAre you sure you want to cancel upload and exit the application?";
inline constexpr const char* kAutomaticNoPort =
    "Error!! COM port communication failed. Please check RS232 connection/INI settings. "
    "Exiting application";
inline constexpr const char* kStatusUploading = "Uploading file(s). Please wait....";
inline constexpr const char* kStopCaption = "Stop";
// What replaces "Attempting Ethernet connection. Please wait...." once the attempt has failed.
inline constexpr const char* kStatusEthernetFailed = "Ethernet connection failed";

// The main window "QuillonForm". It owns the tool, draws the engine's view state (redrawn at
// every pump of a wait and after every command) and hands the operator's clicks to the tool.
class TQuillonForm : public QMainWindow, public presenters::MainWindowHelpers {
    Q_OBJECT

  public:
    static constexpr int kClientWidth = 526;
    static constexpr int kClientHeight = 425;
    // The pane starts where the upper panel ends; the status line takes what the hidden
    // pane's client height leaves below that, so that not a pixel of the pane shows.
    static constexpr int kTerminalTop = 116;
    static constexpr int kStatusLineHeight = TerminalView::kClientHeightHidden - kTerminalTop;

    struct Options {
        std::filesystem::path settings_file = kSettingsFileName;
        // Ends the process at once, also from inside a transfer or a script.
        std::function<void(int status)> end_process;
    };

    TQuillonForm(platform::Devices& devices, platform::Operator& op, Options options);
    ~TQuillonForm() override;

    Tool& tool() { return *tool_; }
    presenters::MainWindowPresenter& presenter() { return presenter_; }
    // What the progress window shows.
    presenters::ProgressPresenter& progress() { return progress_; }
    // The terminal pane's model and key handling, for the pane's widget.
    TerminalPane& terminal_pane() { return *terminal_pane_; }
    TerminalKeys& terminal_keys() { return *terminal_keys_; }
    // The windows made after this one, which the start-up and the redraw need.
    void attach(TSplashForm* splash, TInfoForm* info);
    void apply_branding(const Branding& branding);
    // The terminal pane "AdTerminal1", drawn from terminal_pane(), replaces the placeholder;
    // the window takes ownership.
    void set_terminal_widget(QWidget* terminal);
    QWidget* terminal_widget() const { return terminal_; }

    // The start-up sequence, then the window appears.
    void start();
    // Runs once; the window is not yet on screen while it runs.
    void FormShow();
    // Draws the engine's view state.
    void refresh();

    void VersionLabelClick();
    void Button1Click();
    void ExitMenuClick() { close(); }
    void JustUploadTimerTimer();
    void TerminalFonts1Click();
    // Asks the running script to end, as Ctrl-C does for quillon-cli: reading stops after the
    // current line, and the waits that end on a stop give up.
    void StopButtonClick();

    // presenters::MainWindowHelpers
    void set_status(const std::string& text) override;
    void enable_btns() override;
    void disable_btns() override;
    void show_hourglass(bool busy) override;
    void clear_terminal() override;
    void focus_terminal() override;
    void hide_progress_window() override;
    void hide_ethernet_window() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_controls();
    void build_timing_test_controls();
    void build_menu();
    QAction* add_action(QMenu* menu, const char* name, const char* caption,
                        std::function<void()> handler);
    QMenu* add_menu(QMenu* parent, const char* name, const char* caption);
    void set_client_height(int height);
    void draw_terminal_looks();
    bool FormCloseQuery();
    // Runs a script with the Stop button enabled from its first line to its end.
    void run_with_stop(const std::function<void()>& run);

    Options options_;
    // Before the devices, whose loop tells it of every step of a wait.
    WaitWatch wait_watch_;
    std::unique_ptr<PumpObservingDevices> devices_;
    platform::Operator& operator_;
    presenters::MainWindowPresenter presenter_{*this};
    presenters::ProgressPresenter progress_{[this] { tool_->cancel_transfer(); }};
    std::unique_ptr<Tool> tool_;
    std::unique_ptr<TerminalPane> terminal_pane_;
    std::unique_ptr<TerminalKeys> terminal_keys_;
    std::unique_ptr<platform::Timer> JustUploadTimer_;
    std::unique_ptr<ScriptLineWatch> script_lines_;
    bool script_running_ = false;
    QTimer line_lights_clock_;

    bool AutomaticMode = false;
    std::string AutoScriptFile;
    bool SkipComProbe = false;
    bool form_shown_ = false;
    bool hourglass_ = false;

    QPointer<TSplashForm> splash_;
    QPointer<TInfoForm> info_;
    QWidget* central_ = nullptr;
    QWidget* terminal_ = nullptr;
    QLabel* VersionLabel_ = nullptr;
    QPushButton* PickButton_ = nullptr;
    QPushButton* UploadButton_ = nullptr;
    QPushButton* StopButton_ = nullptr;
    WaitNote* wait_note_ = nullptr;
    QLabel* ComNumberLabel_ = nullptr;
    QLabel* ComBaudLabel_ = nullptr;
    QCheckBox* ComCheckBox_ = nullptr;
    QCheckBox* EthernetCheckBox_ = nullptr;
    QPushButton* Button1_ = nullptr;
    QLineEdit* Edit1_ = nullptr;
    QLineEdit* Edit2_ = nullptr;
    QLabel* Label8_ = nullptr;
    QLabel* Label9_ = nullptr;
    StatusLight* ApdStatusLight1_ = nullptr;  // CTS
    StatusLight* ApdStatusLight2_ = nullptr;  // DCD
    StatusLight* ApdStatusLight3_ = nullptr;  // RXD
    StatusLight* ApdStatusLight4_ = nullptr;  // TXD
    StatusLine* InfoStatusBarPanel_ = nullptr;
    QMenu* ConfigMenu_ = nullptr;
    QMenu* Ethernet1_ = nullptr;
    QAction* EnetConnect1_ = nullptr;
    QAction* SendFile1_ = nullptr;
    QAction* VisibleMenu_ = nullptr;
};

// The five windows, made in the order the tool makes them at start. The members are destroyed
// in the opposite order, the main window, which owns the tool, last.
struct QuillonWindows {
    std::unique_ptr<TQuillonForm> QuillonForm;
    std::unique_ptr<TProgressForm> ProgressForm;
    std::unique_ptr<TClientSocketForm> ClientSocketForm;
    std::unique_ptr<TSplashForm> SplashForm;
    std::unique_ptr<TInfoForm> InfoForm;

    QuillonWindows();
    QuillonWindows(QuillonWindows&&) noexcept;
    // The windows held before go first, in the order of the destructor.
    QuillonWindows& operator=(QuillonWindows&& other) noexcept;
    ~QuillonWindows();

    void clear();
};

// Making the start-up picture window reads the brand from the settings file and applies it.
QuillonWindows create_windows(platform::Devices& devices, platform::Operator& op,
                              TQuillonForm::Options options);

}  // namespace quillon::app
