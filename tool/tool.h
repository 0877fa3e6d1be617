#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "link/command_exchange.h"
#include "link/engine_events.h"
#include "link/ethernet_connection.h"
#include "link/serial_port_selection.h"
#include "link/serial_timing_test.h"
#include "platform/platform.h"
#include "script_engine/keep_alive_control.h"
#include "script_engine/link_restart.h"
#include "script_engine/script_engine.h"
#include "script_engine/upload_script_commands.h"
#include "settings/settings.h"
#include "upload/progress_model.h"
#include "upload/transfer.h"
#include "upload/upload_parameters.h"

namespace quillon::app {

// Every subsystem of the tool, wired together once, the same way for the desktop window and
// the command-line runner. The order of the members is the order of construction: the run's
// stop comes first, and the others hold it by reference.
class Tool : private script::KeepAliveControl, private script::LinkRestart {
  public:
    Tool(platform::Platform& platform, link::EngineEvents& events);
    // Closes the serial port, which first lets what was written leave (a stop cuts that short).
    ~Tool() override;
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // What the settings file gives, put where it belongs; its messages are shown first.
    void apply(const Settings& settings);
    // The start shared by the desktop tool and quillon-cli: the settings file read and
    // applied, then the loader prompt is the one awaited. Answers the settings read, for what
    // else the front end takes from them.
    Settings start(const std::filesystem::path& settings_file);
    // Runs one script as the automatic mode and the command-line runner do. The keep-alive is
    // held back for the whole run: a CR LF slipped between an upload header and its data
    // would become part of the unit's file.
    int run_script_file(const std::string& path);
    // Closes the serial port, which first lets what was written leave (a stop cuts that short).
    void close_serial();
    // The start-up's last word on prompts: the loader prompt is the one awaited.
    void await_loader_prompt() { exchange.set_prompt_char(exchange.state().PromptChar2); }

    // --- What a front end asks of it ------------------------------------------------------

    // The one terminal that shows what the unit sends (the desktop pane, standard output);
    // nullptr for none.
    void attach_terminal(link::TerminalSink* terminal) { exchange.link().set_terminal(terminal); }
    // Told of every line, query and load of the runs from now on; nullptr for none.
    void set_run_observer(script::RunObserver* observer) {
        script.set_run_observer(observer);
        upload_commands.set_run_observer(observer);
    }
    // The window's "Open script file to read and upload": asks for a script and runs it.
    void choose_and_run_script() { script.choose_and_run_script(); }
    // The window's "Upload File" (with the parameters set before) and "Send File".
    void upload_file() { transfer.upload_file(); }
    void send_chosen_file() { transfer.send_chosen_file(); }
    // Asks the running script to end at its next check; safe from a signal handler.
    void request_stop() noexcept { script.request_stop(); }
    bool stop_requested() const noexcept { return script.stop_requested(); }
    // How the last run ended, and the loads it asked for that failed.
    script::RunOutcome outcome() const { return script.outcome(); }
    const std::vector<script::FailedLoad>& failed_loads() const {
        return script.state().failed_loads;
    }

    platform::Platform& platform;
    // The run's stop with its reason: raised by every failure that must end the script, by a
    // stop asked for and by the progress window's Cancel; reading ends after the current line.
    link::CancelFlag cancel_flag;
    upload::ProgressModel progress;
    link::LinkKind link_kind = link::LinkKind::none;
    link::CommandExchange exchange;
    link::SerialPortSelection serial;
    link::SerialTimingTest timing_test;
    link::EthernetConnection ethernet;
    upload::UploadParameters upload_parameters;
    upload::Transfer transfer;
    script::ScriptEngine script;
    script::UploadScriptCommands upload_commands;

  private:
    void set_keep_alive(bool enabled) override { ethernet.set_keep_alive(enabled); }
    void close_link() override;
    void reopen_link() override;

    std::string reopen_device_;  // the serial device _ST closed, to open again
    bool reopen_ethernet_ = false;
};

}  // namespace quillon::app
