#include "tool/tool.h"

#include "settings/settings_apply.h"

namespace quillon::app {

Tool::Tool(platform::Platform& world, link::EngineEvents& events)
    : platform(world),
      progress(world.loop(), cancel_flag),
      exchange(world.loop(), world.serial(), world.socket(), world.op(), world.make_timer(),
               cancel_flag),
      serial(world.loop(), world.serial(), world.op(), exchange, events, link_kind),
      timing_test(exchange, world.op()),
      ethernet(world.loop(), world.socket(), world.op(), exchange, events, world.make_timer(),
               world.make_timer(), cancel_flag, link_kind,
               [&world] { return world.local_interfaces(); }),
      transfer(world.loop(), world.serial(), world.socket(), world.op(), exchange, events,
               cancel_flag, progress, upload_parameters),
      script(world.loop(), world.op(), exchange, events, cancel_flag),
      upload_commands(world.loop(), world.op(), exchange, transfer, upload_parameters) {
    // A stop (Ctrl-C in quillon-cli, the desktop tool's Stop) ends every wait of a run: the
    // script engine hands it to the exchange, whose check every wait makes. Closing the port
    // waits for the last bytes to reach the unit; a stop asked for need not wait for them.
    serial.set_close_stop([this] { return script.stop_requested(); });
    script.set_keep_alive(this);
    script.set_link_restart(this);
    script.set_upload_commands(&upload_commands);
    transfer.set_ethernet(&ethernet);
    ethernet.keep_alive().set_quiet_while([this] { return transfer.busy(); });
    transfer.set_send_file_hooks({[this](bool enabled) { ethernet.set_keep_alive(enabled); },
                                  [this] { script.clear_script(); },
                                  [] { return script::ScriptEngine::current_dir(); }});
}

Tool::~Tool() {
    // The end of a run: the port closes while the script can still tell a stop.
    close_serial();
}

void Tool::close_serial() {
    serial.close_port();
}

Settings Tool::start(const std::filesystem::path& settings_file) {
    Settings settings = read_settings(settings_file);
    apply(settings);
    await_loader_prompt();
    return settings;
}

void Tool::apply(const Settings& settings) {
    for (const std::string& message : settings.messages) {
        platform.op().message(message);
    }
    apply_settings(settings, exchange, serial);
    if (settings.ScriptFolder) {
        script.set_script_folder(*settings.ScriptFolder);
    }
    if (settings.UnitIPAddress) {
        ethernet.set_unit_address(*settings.UnitIPAddress);
    }
    if (settings.UnitPortNumber) {
        ethernet.set_unit_port(*settings.UnitPortNumber);
    }
}

int Tool::run_script_file(const std::string& path) {
    ethernet.set_keep_alive(false);
    const int result = script.run_file(path);
    ethernet.set_keep_alive(true);
    return result;
}

void Tool::close_link() {
    reopen_device_.clear();
    reopen_ethernet_ = false;
    if (platform.serial().is_open()) {
        reopen_device_ = platform.serial().device();
        close_serial();
    } else if (platform.socket().is_connected()) {
        reopen_ethernet_ = true;
        ethernet.disconnect_by_operator();
    }
}

void Tool::reopen_link() {
    if (!reopen_device_.empty()) {
        platform.serial().open(reopen_device_);
    } else if (reopen_ethernet_) {
        ethernet.open_connection_window();
        ethernet.connect_to_entered_address();
        ethernet.close_connection_window();
    }
}

}  // namespace quillon::app
