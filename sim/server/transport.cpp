#include "sim/server/transport.h"

#include <QTimer>
#include <utility>

namespace quillon::sim::server {

void Transport::after_ms(int ms, std::function<void()> action) {
    // A precise timer: from 2 s on Qt would take a coarse one, which may fire 5 % late (or a
    // little early), and a unit that answers within 7.3 s must not miss a 7.4 s wait for it.
    QTimer::singleShot(ms, Qt::PreciseTimer, &timer_owner_,
                       [this, link = link_number_, action = std::move(action)] {
                           if (link_up_ && link == link_number_) {
                               action();
                           }
                       });
}

void Transport::begin_link() {
    ++link_number_;
    link_up_ = true;
    if (link_opened_) {
        link_opened_();
    }
}

void Transport::end_link() {
    ++link_number_;
    link_up_ = false;
}

void Transport::received(std::span<const std::uint8_t> bytes) {
    active();
    if (received_) {
        received_(bytes);
    }
}

void Transport::active() {
    if (activity_) {
        activity_();
    }
}

void Transport::finished() {
    if (finished_) {
        finished_();
    }
}

}  // namespace quillon::sim::server
