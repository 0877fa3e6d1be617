#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "sim/unit_model.h"

namespace quillon::sim::server {

// How the tool reaches the served unit. A transport carries the unit's bytes (as its host)
// and hands on what the tool sends. A link is one stretch during which a tool is attached;
// what the unit scheduled during a link is dropped when that link ends.
class Transport : public UnitHost {
  public:
    using ReceiveHandler = std::function<void(std::span<const std::uint8_t>)>;
    using Handler = std::function<void()>;

    // Starts serving and answers the first line of output. Throws std::runtime_error.
    virtual std::string start() = 0;

    void on_received(ReceiveHandler handler) { received_ = std::move(handler); }
    // Bytes went one way or the other, or a tool came or went.
    void on_activity(Handler handler) { activity_ = std::move(handler); }
    // Nothing more can be served.
    void on_finished(Handler handler) { finished_ = std::move(handler); }
    // A new link to the tool has opened (a TCP client has connected).
    void on_link_opened(Handler handler) { link_opened_ = std::move(handler); }

    // A pseudo-terminal has no CTS line and TCP has none either; the tool takes CTS as
    // raised on both, so the unit's pacing of the upload has nothing to act on here.
    void set_cts(bool) override {}
    void after_ms(int ms, std::function<void()> action) override;

  protected:
    void begin_link();
    void end_link();
    void received(std::span<const std::uint8_t> bytes);
    void active();
    void finished();

  private:
    QObject timer_owner_;  // its timers die with the transport
    std::uint64_t link_number_ = 0;
    bool link_up_ = false;
    ReceiveHandler received_;
    Handler activity_;
    Handler finished_;
    Handler link_opened_;
};

}  // namespace quillon::sim::server
