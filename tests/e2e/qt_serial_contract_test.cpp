/*
 * Runs the shared serial port contract against the Qt port. The rig keeps the unit's end of a
 * pseudo-terminal and gives the contract the path of the other end to open. Bytes the rig writes
 * reach the port as if a device had sent them, and what the port writes is read back here.
 */
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/qt_timer.h"
#include "tests/contract/serial_port_contract.h"

namespace quillon::contract {
namespace {

// The real port on a pseudo-terminal whose other end the test holds as the device.
class PtySerialRig : public SerialRig {
  public:
    PtySerialRig() {
        int device_side = -1;
        std::array<char, 128> name{};
        // If no pseudo-terminal can be made, the path stays empty and the unit's end stays at -1.
        if (::openpty(&unit_side_, &device_side, name.data(), nullptr, nullptr) == 0) {
            ::fcntl(unit_side_, F_SETFL, ::fcntl(unit_side_, F_GETFL) | O_NONBLOCK);
            device_ = name.data();
            // The port opens the device itself; this end only had to exist until then.
            ::close(device_side);
        }
    }
    // The port lets go of its device before the other end closes. After device_goes_away the
    // descriptor is -1 and is not closed twice.
    ~PtySerialRig() override {
        port_.close_now();
        if (unit_side_ >= 0) {
            ::close(unit_side_);
        }
    }

    platform::SerialPort& port() override { return port_; }
    platform::EventLoop& loop() override { return loop_; }
    std::unique_ptr<platform::Timer> make_timer() override {
        return std::make_unique<platform::qt::QtTimer>();
    }
    std::string device() override { return device_; }
    std::string missing_device() override { return "/dev/quillon-no-such-device"; }
    void device_sends(std::string_view bytes) override {
        while (!bytes.empty()) {
            // A write may take only part of the bytes: if 4 of 10 go out, the loop goes on with
            // the other 6.
            const ssize_t written = ::write(unit_side_, bytes.data(), bytes.size());
            if (written <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    std::string device_received() override {
        std::array<char, 4096> buffer{};
        ssize_t got = 0;
        // The descriptor does not block, so read returns -1 once nothing is waiting and the loop
        // ends.
        while ((got = ::read(unit_side_, buffer.data(), buffer.size())) > 0) {
            received_.append(buffer.data(), static_cast<std::size_t>(got));
        }
        // Returns everything received since the rig was made, not just the new bytes.
        return received_;
    }
    void device_goes_away() override {
        ::close(unit_side_);
        unit_side_ = -1;
    }

  private:
    int unit_side_ = -1;
    std::string device_;
    std::string received_;
    platform::qt::QtEventLoop loop_;
    platform::qt::QtSerialPort port_;
};

INSTANTIATE_TEST_SUITE_P(QtPortOnAPseudoTerminal, SerialPortContract,
                         ::testing::Values(SerialRigKind{
                             "the Qt port on a pseudo-terminal",
                             [] { return std::make_unique<PtySerialRig>(); }}));

}  // namespace
}  // namespace quillon::contract
