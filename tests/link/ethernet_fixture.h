/*
 * Builds an Ethernet connection and its command exchange on a simulated platform with recording
 * windows, so that tests can make and lose links in virtual time. A test registers a peer with
 * add_unit, calls connect_from_menu, then reads the outcome from the socket, the operator's
 * messages and the windows. The connection and the exchange share one event loop, socket and
 * cancel flag.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/command_exchange.h"
#include "link/ethernet_connection.h"
#include "tests/support/recording_connection_window.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"

namespace quillon::link {

// The Ethernet connection as the desktop tool wires it, with the unit at 127.0.0.1:3000.
class EthernetFixture : public ::testing::Test {
  protected:
    static constexpr const char* kHost = "127.0.0.1";
    static constexpr int kPort = 3000;

    EthernetFixture()
        : exchange(platform.loop(), platform.serial(), platform.socket(), platform.op(),
                   platform.make_timer(), cancel_flag),
          ethernet(platform.loop(), platform.socket(), platform.op(), exchange, window,
                   platform.make_timer(), platform.make_timer(), cancel_flag, link_kind,
                   [this] { return interfaces; }) {
        exchange.set_prompt_char(exchange.state().PromptChar2);
        ethernet.set_window(&connection_window);
        ethernet.set_unit_address({127, 0, 0, 1});
        loader.start_in_loader = true;
        interfaces = {{true, false, {"192.168.5.7"}}};
    }

    void add_unit(sim::FakeSocket::PeerKind kind, const sim::UnitOptions* unit = nullptr) {
        platform.socket().add_peer(kHost, kPort, kind, unit);
    }
    // "Connect" from the menu, then Connect in the window.
    bool connect_from_menu() {
        ethernet.open_connection_window();
        ethernet.connect_to_entered_address();
        return platform.socket().is_connected();
    }
    sim::FakeSocket& socket() { return platform.socket(); }
    std::vector<std::string> messages() { return platform.op().messages(); }
    std::int64_t now() { return platform.loop().now_ms(); }

    // Declaration order matters: members are built top to bottom, and the constructors of exchange
    // and ethernet take members declared above them.
    sim::SimPlatform platform;
    link::CancelFlag cancel_flag;
    link::LinkKind link_kind = link::LinkKind::none;
    CommandExchange exchange;
    sim::RecordingMainWindow window;
    sim::RecordingConnectionWindow connection_window;
    // The constructor's lambda returns the list as it stands at each call, so a test may change it
    // after construction.
    std::vector<platform::LocalInterface> interfaces;
    EthernetConnection ethernet;
    sim::UnitOptions loader;  // answers with ">"
};

}  // namespace quillon::link
