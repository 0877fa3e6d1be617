#pragma once

#include <filesystem>
#include <string>

#include "app/settings/settings.h"
#include "link/command_exchange.h"
#include "link/engine_events.h"
#include "link/ethernet_connection.h"
#include "link/serial_port_selection.h"
#include "link/serial_timing_test.h"
#include "platform/platform.h"
#include "script/keep_alive_control.h"
#include "script/link_restart.h"
#include "script/script_engine.h"
#include "script/upload_script_commands.h"
#include "upload/progress_model.h"
#include "upload/transfer.h"
#include "upload/upload_parameters.h"

namespace quillon::app {

// Every subsystem of the tool, wired together once, the same way for the desktop window and
// the command-line runner. The order of the members is the order of construction: the
// progress model owns cancel_flag, which the others hold by reference.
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

    platform::Platform& platform;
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
