/*
 * Wires the subsystems around one command exchange, one cancel flag and one link kind, and passes
 * the front ends' calls on to them. A front end calls start() to read and apply the settings, then
 * connect_at_start() to open a link, then runs scripts or loads over it. The script engine gets
 * the tool itself as its keep-alive control and link restart, so close_link() and reopen_link()
 * work as a pair: the first notes which link was open, the second opens it again from that note.
 */
#include "tool/tool.h"

#include "settings/settings_apply.h"

namespace quillon::app {

Tool::Tool(platform::Devices& devices, platform::Operator& op, link::EngineEvents& events)
    : devices_(devices),
      operator_(op),
      exchange_(devices.loop(), devices.serial(), devices.socket(), op, devices.make_timer(),
                cancel_flag_),
      serial_(devices.loop(), devices.serial(), op, exchange_, events, link_kind_),
      timing_test_(exchange_, op),
      ethernet_(devices.loop(), devices.socket(), op, exchange_, events, devices.make_timer(),
                devices.make_timer(), cancel_flag_, link_kind_,
                [&devices] { return devices.local_interfaces(); }),
      transfer_(devices.loop(), devices.serial(), devices.socket(), op, exchange_, events,
                cancel_flag_, upload_parameters_),
      script_(devices.loop(), op, exchange_, events, cancel_flag_),
      upload_commands_(devices.loop(), op, exchange_, transfer_, upload_parameters_) {
    // A stop (Ctrl-C in quillon-cli, the desktop tool's Stop) ends every wait of a run: the
    // script engine hands it to the exchange, whose check every wait makes. Closing the port
    // waits for the last bytes to reach the unit; a stop asked for need not wait for them.
    serial_.set_close_stop([this] { return script_.stop_requested(); });
    script_.set_keep_alive(this);
    script_.set_link_restart(this);
    // upload_commands_ is built after script_, so it can be handed over only once both exist.
    script_.set_upload_commands(&upload_commands_);
    transfer_.set_ethernet(&ethernet_);
    // transfer_ is built after ethernet_, so the callback reaches it through this and asks anew at
    // each call.
    ethernet_.keep_alive().set_quiet_while([this] { return transfer_.busy(); });
    transfer_.set_send_file_hooks({[this](bool enabled) { ethernet_.set_keep_alive(enabled); },
                                   [this] { script_.clear_script(); },
                                   [] { return script::ScriptEngine::current_dir(); }});
}

Tool::~Tool() {
    // The end of a run: the port closes while the script can still tell a stop.
    close_serial();
}

void Tool::close_serial() {
    serial_.close_port();
}

Settings Tool::start(const std::filesystem::path& settings_file) {
    Settings settings = read_settings(settings_file);
    apply(settings);
    // Comes after apply(), because it copies PromptChar2 as the exchange holds it at that moment.
    await_loader_prompt();
    return settings;
}

void Tool::apply(const Settings& settings) {
    for (const std::string& message : settings.messages) {
        operator_.message(message);
    }
    apply_settings(settings, exchange_, serial_);
    // A value the settings leave out keeps what the subsystem already has; the same goes for the
    // address and port below.
    if (settings.ScriptFolder) {
        script_.set_script_folder(*settings.ScriptFolder);
    }
    if (settings.UnitIPAddress) {
        ethernet_.set_unit_address(*settings.UnitIPAddress);
    }
    if (settings.UnitPortNumber) {
        ethernet_.set_unit_port(*settings.UnitPortNumber);
    }
}

LinkAtStart Tool::connect_at_start(const LinkChoice& choice) {
    LinkAtStart result;
    switch (choice.way) {
        case LinkChoice::Way::configured_port:
            serial_.open_com();
            result.open = devices_.serial().is_open();
            break;
        case LinkChoice::Way::search:
            result.unit_answered = serial_.find_unit_at_start();
            if (!result.unit_answered && choice.open_configured_port_if_none_answers) {
                serial_.open_com();
            }
            // Asked of the port itself, since a search without an answer can still leave one open:
            // open may be true while unit_answered is false.
            result.open = devices_.serial().is_open();
            break;
        case LinkChoice::Way::device:
            result.opened = devices_.serial().open(choice.device);
            result.open = result.opened.ok;
            break;
        case LinkChoice::Way::tcp:
            result.open = ethernet_.connect(choice.address, choice.port);
            break;
    }
    // Read for every way of connecting, so after a named device or a TCP link it is still the
    // serial selection's number, not a name for the link just opened.
    result.com_number = serial_.state().ComPortNumber;
    return result;
}

int Tool::run_script_file(const std::string& path) {
    ethernet_.set_keep_alive(false);
    const int result = script_.run_file(path);
    ethernet_.set_keep_alive(true);
    return result;
}

void Tool::close_link() {
    // Both notes are cleared first, so that closing with no link open leaves nothing for
    // reopen_link() to bring back from an earlier call.
    reopen_device_.clear();
    reopen_ethernet_ = false;
    if (devices_.serial().is_open()) {
        // The name is taken while the port is still open, before close_serial().
        reopen_device_ = devices_.serial().device();
        close_serial();
    } else if (devices_.socket().is_connected()) {
        reopen_ethernet_ = true;
        ethernet_.disconnect_by_operator();
    }
}

void Tool::reopen_link() {
    if (!reopen_device_.empty()) {
        devices_.serial().open(reopen_device_);
    } else if (reopen_ethernet_) {
        // For TCP only a flag was kept, so the address is the one the connection window holds, and
        // the connection is made between opening and closing that window.
        ethernet_.open_connection_window();
        ethernet_.connect_to_entered_address();
        ethernet_.close_connection_window();
    }
}

}  // namespace quillon::app
