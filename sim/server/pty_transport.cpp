#include "sim/server/pty_transport.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace quillon::sim::server {

namespace {

std::runtime_error system_failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Hands a notifier that may be the one now signalling to the event loop for deletion.
void retire(std::unique_ptr<QSocketNotifier>& notifier) {
    if (notifier) {
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
    }
}

// The tool's side opens again when what is left for the line is no more than a UART's
// transmit FIFO or what the line carries in this long, whichever is more: time for the tool
// and this server to wake up, also on a busy machine.
constexpr std::size_t kFifoBytes = 16;
constexpr int kRefillMs = 10;
constexpr int kBitsPerByte = 10;

}  // namespace

PtyTransport::PacedLine::PacedLine(int baud)
    : to_unit(baud),
      to_tool(baud),
      low_water(std::max<std::size_t>(
          kFifoBytes, static_cast<std::size_t>(baud) * kRefillMs / 1000 / kBitsPerByte)) {}

PtyTransport::PtyTransport(int line_rate) {
    if (line_rate <= 0) {
        return;
    }
    paced_ = std::make_unique<PacedLine>(line_rate);
    paced_->clock.start();
    // Each millisecond the bytes that the line has carried meanwhile go on their way.
    paced_->tick.setTimerType(Qt::PreciseTimer);
    paced_->tick.setInterval(1);
    QObject::connect(&paced_->tick, &QTimer::timeout, [this] { pace(); });
}

PtyTransport::~PtyTransport() {
    // No event loop runs any more to delete them later.
    readable_.reset();
    writable_.reset();
    close_master();
}

std::string PtyTransport::start() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        throw system_failure("cannot open a pseudo-terminal");
    }
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        throw system_failure("cannot unlock the pseudo-terminal");
    }
    const char* slave = ::ptsname(master_);
    if (slave == nullptr) {
        throw system_failure("cannot name the pseudo-terminal");
    }
    const std::string slave_path = slave;
    // Raw both ways: no echo by the line discipline, no line-end translation, no signals.
    termios settings{};
    if (::tcgetattr(master_, &settings) != 0) {
        throw system_failure("cannot read the pseudo-terminal's settings");
    }
    ::cfmakeraw(&settings);
    if (::tcsetattr(master_, TCSANOW, &settings) != 0) {
        throw system_failure("cannot make the pseudo-terminal raw");
    }
    // While no one holds the slave open, every read of the master fails at once, and the
    // tool closes and opens its port many times (each probe does). Holding it here keeps
    // the master quiet between the tool's opens. (What the unit sends while the tool's port
    // is closed waits in the device's input queue; the tool discards its input before each
    // command anyway.)
    slave_keeper_ = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY);
    if (slave_keeper_ < 0) {
        throw system_failure("cannot open " + slave_path);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    readable_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    QObject::connect(readable_.get(), &QSocketNotifier::activated, [this] { read_from_tool(); });
    writable_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Write);
    writable_->setEnabled(false);
    QObject::connect(writable_.get(), &QSocketNotifier::activated, [this] { write_unsent(); });
    begin_link();
    return slave_path;
}

void PtyTransport::send_to_tool(std::string_view bytes) {
    if (master_ < 0) {
        return;
    }
    if (paced_) {
        paced_->to_tool.push(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            paced_->clock.nsecsElapsed());
        paced_->tick.start();
    } else {
        unsent_.append(bytes);
        write_unsent();
    }
    active();
}

void PtyTransport::write_unsent() {
    while (master_ >= 0 && !unsent_.empty()) {
        const ssize_t written = ::write(master_, unsent_.data(), unsent_.size());
        if (written > 0) {
            unsent_.erase(0, static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN) {
            std::cerr << "write to the pseudo-terminal failed: " << std::strerror(errno) << "\n";
            unsent_.clear();
        }
        break;  // the tool has not read enough yet; the rest goes when there is room
    }
    if (writable_) {
        writable_->setEnabled(!unsent_.empty());
    }
}

void PtyTransport::read_from_tool() {
    std::array<std::uint8_t, 4096> block{};
    while (master_ >= 0) {
        const ssize_t count = ::read(master_, block.data(), block.size());
        if (count > 0) {
            const auto bytes = std::span(block).first(static_cast<std::size_t>(count));
            if (paced_) {
                paced_->to_unit.push(bytes, paced_->clock.nsecsElapsed());
                stop_tool_output(paced_->to_unit.waiting().size() > paced_->low_water);
                paced_->tick.start();
                active();
            } else {
                received(bytes);
            }
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && errno != EAGAIN) {
            std::cerr << "read from the pseudo-terminal failed: " << std::strerror(errno) << "\n";
            close_master();
            finished();
        }
        return;
    }
}

void PtyTransport::pace() {
    const std::int64_t now = paced_->clock.nsecsElapsed();
    if (const std::size_t due = paced_->to_unit.due(now); due > 0) {
        const std::string bytes = paced_->to_unit.waiting().substr(0, due);
        paced_->to_unit.pop(due);
        // The unit may answer (onto to_tool) or drop the link here.
        received(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    if (master_ < 0) {
        return;
    }
    if (paced_->to_unit.waiting().size() <= paced_->low_water) {
        stop_tool_output(false);
    }
    if (const std::size_t due = paced_->to_tool.due(now); due > 0) {
        const ssize_t written = ::write(master_, paced_->to_tool.waiting().data(), due);
        if (written > 0) {
            paced_->to_tool.pop(static_cast<std::size_t>(written));
        } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
            std::cerr << "write to the pseudo-terminal failed: " << std::strerror(errno) << "\n";
            paced_->to_tool.clear();
        }
    }
    if (paced_->to_unit.empty() && paced_->to_tool.empty()) {
        paced_->tick.stop();
    }
}

// A serial port's output waits in the port while the line is busy. A pseudo-terminal would
// take some 11 KB at once, far ahead of the line; held stopped, the tool's own output queue
// fills and drains as it does on a real line.
void PtyTransport::stop_tool_output(bool stop) {
    if (!paced_ || slave_keeper_ < 0 || paced_->tool_output_stopped == stop) {
        return;
    }
    if (::tcflow(slave_keeper_, stop ? TCOOFF : TCOON) == 0) {
        paced_->tool_output_stopped = stop;
    }
}

void PtyTransport::drop_link() {
    if (master_ < 0) {
        return;
    }
    std::cerr << "link dropped: the pseudo-terminal is closed\n";
    close_master();
    finished();
}

void PtyTransport::close_master() {
    retire(readable_);
    retire(writable_);
    unsent_.clear();
    if (paced_) {
        paced_->tick.stop();
        paced_->to_unit.clear();
        paced_->to_tool.clear();
    }
    if (slave_keeper_ >= 0) {
        ::close(slave_keeper_);
        slave_keeper_ = -1;
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
        end_link();
    }
}

}  // namespace quillon::sim::server
