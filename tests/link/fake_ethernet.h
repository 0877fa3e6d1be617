#pragma once

#include <cstdint>

#include "link/command_exchange.h"
#include "link/ethernet_control.h"
#include "tests/support/sim_platform.h"

namespace quillon::link {

// Stands in for the Ethernet connection: connects to the unit at the simulated platform's
// address and, on its one retry, closes, reconnects and sends a CR as the real one does;
// counts how often the exchange turned to it.
class FakeEthernet : public EthernetControl {
  public:
    FakeEthernet(sim::SimPlatform& platform, CommandExchange& exchange)
        : platform_(platform), exchange_(exchange) {}

    int connects = 0;
    int retries = 0;
    bool reconnect_succeeds = true;

    std::uint64_t connections_made() const override { return connections_; }
    bool may_reconnect() const override { return retries == 0; }

    void connect_to_entered_address() override {
        ++connects;
        connect_and_wait();
    }
    void set_reconnecting(bool value) override { exchange_.set_try_again(value); }
    int reconnect(bool) override {
        ++retries;
        platform_.socket().close();
        exchange_.stop_collecting();
        platform_.loop().sleep_ms(200);
        if (!reconnect_succeeds) {
            exchange_.fail_reply();
            return 0;
        }
        connect_and_wait();
        platform_.loop().sleep_ms(900);
        exchange_.SendString("\r");
        return 1;
    }

  private:
    void connect_and_wait() {
        platform_.socket().connect_to(sim::SimPlatform::kUnitHost, sim::SimPlatform::kUnitPort);
        for (int i = 0; i < 5000 && !platform_.socket().is_connected(); ++i) {
            platform_.loop().pump();
            platform_.loop().sleep_ms(1);
        }
        if (platform_.socket().is_connected()) {
            ++connections_;
        }
    }

    sim::SimPlatform& platform_;
    CommandExchange& exchange_;
    std::uint64_t connections_ = 0;
};

}  // namespace quillon::link
