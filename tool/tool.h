#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "link/command_exchange.h"
#include "link/engine_events.h"
#include "link/ethernet_connection.h"
#include "link/serial_port_selection.h"
#include "link/serial_timing_test.h"
#include "platform/devices.h"
#include "platform/operator.h"
#include "script_engine/keep_alive_control.h"
#include "script_engine/link_restart.h"
#include "script_engine/script_engine.h"
#include "script_engine/upload_script_commands.h"
#include "settings/settings.h"
#include "tool/link_choice.h"
#include "upload/load_progress.h"
#include "upload/transfer.h"
#include "upload/upload_parameters.h"

namespace quillon::app {

// Every subsystem of the tool, wired together once, the same way for the desktop window and
// the command-line runner. The front ends speak to it in verbs; the windows get the
// subsystem each of them presents, and nothing else.
class Tool : private script::KeepAliveControl, private script::LinkRestart {
  public:
    // The devices and the operator apart: the same devices serve the windows' message boxes,
    // the console's questions or a report's.
    Tool(platform::Devices& devices, platform::Operator& op, link::EngineEvents& events);
    // Closes the serial port, which first lets what was written leave (a stop cuts that short).
    ~Tool() override;
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // --- Start ------------------------------------------------------------------------------

    // What the settings file gives, put where it belongs; its messages are shown first.
    void apply(const Settings& settings);
    // The start shared by the desktop tool and quillon-cli: the settings file read and
    // applied, then the loader prompt is the one awaited. Answers the settings read, for what
    // else the front end takes from them.
    Settings start(const std::filesystem::path& settings_file);
    // The start-up's last word on prompts: the loader prompt is the one awaited.
    void await_loader_prompt() { exchange_.set_prompt_char(exchange_.state().PromptChar2); }
    // Opens the link the front end chose, as the desktop tool and quillon-cli both start.
    LinkAtStart connect_at_start(const LinkChoice& choice);
    // The serial line's parameters (the settings file's, or a front end's own).
    void set_line_settings(const platform::LineSettings& line) { serial_.set_line_settings(line); }
    platform::LineSettings line_settings() const { return serial_.line_settings(); }

    // --- Runs -------------------------------------------------------------------------------

    // Whoever shows how each load goes (the progress window, quillon-cli's progress line);
    // nullptr for no one.
    void set_load_progress(upload::LoadProgress* progress) { transfer_.set_progress(progress); }
    // The one terminal that shows what the unit sends (the desktop pane, standard output);
    // nullptr for none.
    void attach_terminal(link::TerminalSink* terminal) { exchange_.link().set_terminal(terminal); }
    // Told of every line, query and load of the runs from now on; nullptr for none.
    void set_run_observer(script::RunObserver* observer) {
        script_.set_run_observer(observer);
        upload_commands_.set_run_observer(observer);
    }
    // Runs one script as the automatic mode and the command-line runner do. The keep-alive is
    // held back for the whole run: a CR LF slipped between an upload header and its data
    // would become part of the unit's file.
    int run_script_file(const std::string& path);
    // The window's "Open script file to read and upload": asks for a script and runs it.
    void choose_and_run_script() { script_.choose_and_run_script(); }
    // The window's "Upload File" (with the parameters set before) and "Send File".
    void upload_file() { transfer_.upload_file(); }
    void send_chosen_file() { transfer_.send_chosen_file(); }
    // The progress window's Cancel: the load stops at its next block, and the script after
    // its current line.
    void cancel_transfer() { cancel_flag_.raise(link::CancelReason::stop_requested); }
    // Asks the running script to end at its next check; safe from a signal handler.
    void request_stop() noexcept { script_.request_stop(); }
    bool stop_requested() const noexcept { return script_.stop_requested(); }
    // Closes the serial port, which first lets what was written leave (a stop cuts that short).
    void close_serial();

    // --- What a run left ------------------------------------------------------------------

    // How the last run ended, and the loads it asked for that failed.
    script::RunOutcome outcome() const { return script_.outcome(); }
    const std::vector<script::FailedLoad>& failed_loads() const {
        return script_.state().failed_loads;
    }
    // The run's stop with its reason: raised by every failure that must end the script, by a
    // stop asked for and by the progress window's Cancel; reading ends after the current line.
    const link::CancelFlag& cancel_flag() const { return cancel_flag_; }
    const upload::UploadResult& last_upload() const { return transfer_.last_upload(); }
    // True only while a load sends its data: closing the window then asks first.
    bool load_under_way() const { return !upload_parameters_.upload_done; }
    const link::ExchangeState& exchange_state() const { return exchange_.state(); }
    const script::ScriptState& script_state() const { return script_.state(); }

    // --- What the windows present -----------------------------------------------------------

    // The connection window and the Ethernet menu.
    link::EthernetConnection& connection() { return ethernet_; }
    // The COM Port and Baud menus and the line lights.
    link::SerialPortSelection& serial_ports() { return serial_; }
    // The service controls beyond the window's edge.
    link::SerialTimingTest& timing_test() { return timing_test_; }
    // What the terminal pane's keys are sent over.
    link::ActiveLink& active_link() { return exchange_.link(); }

  private:
    void set_keep_alive(bool enabled) override { ethernet_.set_keep_alive(enabled); }
    void close_link() override;
    void reopen_link() override;

    // The order of the members is the order of construction: the run's stop comes first, and
    // the others hold it by reference.
    platform::Devices& devices_;
    platform::Operator& operator_;
    link::CancelFlag cancel_flag_;
    link::LinkKind link_kind_ = link::LinkKind::none;
    link::CommandExchange exchange_;
    link::SerialPortSelection serial_;
    link::SerialTimingTest timing_test_;
    link::EthernetConnection ethernet_;
    upload::UploadParameters upload_parameters_;
    upload::Transfer transfer_;
    script::ScriptEngine script_;
    script::UploadScriptCommands upload_commands_;

    std::string reopen_device_;  // the serial device _ST closed, to open again
    bool reopen_ethernet_ = false;
};

}  // namespace quillon::app
