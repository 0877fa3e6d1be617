/*
 * Puts a simulated unit behind a virtual serial port or socket and checks what a UnitWatcher is
 * told of the traffic. A recording watcher turns the callbacks into short event strings; the
 * parameterized tests send the same kind of bytes over either link, let the platform's loop run in
 * virtual time, and then compare the events with an exact sequence. Two serial tests cover input
 * that the tool flushes and the moment at which a file counts as stored, the latter measured
 * against a plain fake port.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/virtual/virtual_platform.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_operator.h"

namespace quillon::sim {
namespace {

constexpr const char* kDevice = "/dev/ttyS0";

// Everything the unit's end of the link tells, in order.
class RecordingWatcher : public UnitWatcher {
  public:
    std::vector<std::string> events;
    std::string to_unit;  // every byte the unit took, text and data alike
    std::string to_tool;
    // Kept apart from the events, so the expected sequences hold no times and fit both links.
    std::vector<std::int64_t> stored_at;

    void unit_received(std::int64_t, std::span<const std::uint8_t> bytes, bool file_data) override {
        const std::string text(bytes.begin(), bytes.end());
        // Taken before the split into text and data, so the result can be compared with all that
        // the unit itself received.
        to_unit += text;
        if (file_data) {
            add("data " + std::to_string(bytes.size()));
        } else {
            add("text " + text);
        }
    }
    void tool_received(std::int64_t, std::span<const std::uint8_t> bytes) override {
        to_tool.append(bytes.begin(), bytes.end());
    }
    void file_announced(std::int64_t, const std::string& header) override {
        events.push_back("announced " + header);
    }
    void file_stored(std::int64_t time_ms, const StoredFile& file) override {
        stored_at.push_back(time_ms);
        events.push_back("stored " + std::to_string(file.data.size()) +
                         (file.checksum_ok() ? " ok" : " mismatch"));
    }
    void link_dropped(std::int64_t) override { events.push_back("dropped"); }

  private:
    // Pieces of the same kind that follow each other are one event.
    void add(const std::string& event) {
        // Merging makes the expected events independent of how many pieces the link delivers:
        // "data 100" and then "data 200" become "data 300", and "text VE" and then "text R" become
        // "text VER". An announced, stored or dropped event in between ends the run, so text
        // before a file never joins text after it.
        const bool data = event.starts_with("data ");
        if (!events.empty() && data && events.back().starts_with("data ")) {
            // Both prefixes, "data " and "text ", are five characters long, which is why substr(5)
            // serves for either kind.
            const auto total = std::stoll(events.back().substr(5)) + std::stoll(event.substr(5));
            events.back() = "data " + std::to_string(total);
        } else if (!events.empty() && !data && events.back().starts_with("text ")) {
            events.back() += event.substr(5);
        } else {
            events.push_back(event);
        }
    }
};

// The header line the tool would send for `data`, without its CR.
std::string header_for(const std::string& data) {
    // The unit's own checksum function is used, so a file sent with this header is stored as "ok"
    // and not as "mismatch".
    const auto sum = UnitModel::checksum16(
        std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    char checksum[8];
    // Hex without leading zeros: a checksum of 0 is sent as "0", which gives the header "LF 1000 0
    // 0 V1" for an empty file.
    std::snprintf(checksum, sizeof checksum, "%x", static_cast<unsigned>(sum));
    return "LF 1000 " + std::to_string(data.size()) + " " + checksum + " V1";
}

// The CR ends the header line, and the data starts right behind it. `after` follows the last data
// byte with nothing between, so only the length in the header tells the unit where the data stops.
std::string header_and_data(const std::string& data, const std::string& after) {
    return header_for(data) + "\r" + data + after;
}

class WatchedPlatformTest : public ::testing::TestWithParam<const char*> {
  protected:
    WatchedPlatformTest() : platform(watcher, units()) {}

    static VirtualUnits units() {
        VirtualUnits units;
        units.serial_device = kDevice;
        // The tests can send an LF header straight away, without first bringing the unit into
        // loader mode.
        units.serial_unit.start_in_loader = true;
        // The network unit is a copy taken after the loader flag is set, so the two differ in echo
        // alone.
        units.network_unit = units.serial_unit;
        units.network_unit.echo = false;
        return units;
    }
    bool serial() const { return std::string(GetParam()) == "serial"; }

    // A failed ASSERT returns only from this helper, not from the test. Callers wrap it and send()
    // in ASSERT_NO_FATAL_FAILURE so that a test stops there too.
    void open_link() {
        if (serial()) {
            ASSERT_TRUE(platform.serial().open(kDevice).ok);
            return;
        }
        platform.socket().connect_to("10.1.2.3", 3000);
        // The connection is not up when connect_to() returns; the loop has to run before
        // is_connected() can be true.
        platform.loop().run_for(20);
        ASSERT_TRUE(platform.socket().is_connected());
    }
    // Everything at once, as one write or one send.
    void send(const std::string& bytes) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        if (serial()) {
            ASSERT_TRUE(platform.serial().write(std::span(data, bytes.size())));
        } else {
            ASSERT_EQ(platform.socket().send(std::span(data, bytes.size())),
                      static_cast<long>(bytes.size()));
        }
    }
    const UnitModel& unit() {
        return serial() ? platform.serial().unit() : platform.socket().unit();
    }

    // Must stay declared before the platform: members are constructed in this order and destroyed
    // in reverse, so the watcher is there for the platform's whole life.
    RecordingWatcher watcher;
    VirtualPlatform platform;
};

TEST_P(WatchedPlatformTest, TellsTheHeaderTheDataAndWhatFollowsApart) {
    ASSERT_NO_FATAL_FAILURE(open_link());
    const std::string data(300, '\r');  // line ends in the data are data
    ASSERT_NO_FATAL_FAILURE(send("VER\r" + header_and_data(data, "\rVER\r")));
    platform.loop().run_for(1000);

    // "VER" and the header line are both text with no event between them, so they appear as one
    // event. The CR right after the data belongs to the text that follows, although the 300 bytes
    // before it are the same character.
    const std::vector<std::string> expected{"text VER\r" + header_for(data) + "\r",
                                            "announced " + header_for(data), "data 300",
                                            "stored 300 ok", "text \rVER\r"};
    EXPECT_EQ(watcher.events, expected);
    EXPECT_EQ(watcher.to_unit, std::string(unit().received().begin(), unit().received().end()));
    EXPECT_NE(watcher.to_tool.find("1.05\r\n>"), std::string::npos) << watcher.to_tool;
}

TEST_P(WatchedPlatformTest, AFileOfNoBytesIsAnnouncedAndStoredAtOnce) {
    ASSERT_NO_FATAL_FAILURE(open_link());
    ASSERT_NO_FATAL_FAILURE(send(header_and_data("", "VER\r")));
    platform.loop().run_for(1000);

    // There is no "data 0" event: the announcement is followed directly by the file being stored.
    const std::vector<std::string> expected{"text LF 1000 0 0 V1\r", "announced LF 1000 0 0 V1",
                                            "stored 0 ok", "text VER\r"};
    EXPECT_EQ(watcher.events, expected);
}

TEST_P(WatchedPlatformTest, ALinkDroppedInTheDataIsToldAfterTheLastByteTheUnitTook) {
    VirtualUnits dropping = units();
    dropping.serial_unit.drop_after_bytes = 100;
    dropping.network_unit.drop_after_bytes = 100;
    VirtualPlatform world(watcher, dropping);
    const std::string data(500, 'x');
    const std::string bytes = header_and_data(data, "");
    // The unit takes 100 bytes in all, and the header with its CR counts among them. With a
    // checksum of four hex digits the header has 19 characters, 20 with the CR, which leaves 80 of
    // the 500 data bytes.
    const std::size_t data_taken = 100 - (header_for(data).size() + 1);
    const auto* start = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (serial()) {
        ASSERT_TRUE(world.serial().open(kDevice).ok);
        ASSERT_TRUE(world.serial().write(std::span(start, bytes.size())));
    } else {
        world.socket().connect_to("10.1.2.3", 3000);
        world.loop().run_for(20);
        ASSERT_EQ(world.socket().send(std::span(start, bytes.size())),
                  static_cast<long>(bytes.size()));
    }
    world.loop().run_for(1000);

    const std::vector<std::string> expected{"text " + header_for(data) + "\r",
                                            "announced " + header_for(data),
                                            "data " + std::to_string(data_taken), "dropped"};
    EXPECT_EQ(watcher.events, expected);
    EXPECT_EQ(watcher.to_unit.size(), 100u);
    EXPECT_FALSE(serial() ? world.serial().is_open() : world.socket().is_connected());
}

INSTANTIATE_TEST_SUITE_P(Links, WatchedPlatformTest, ::testing::Values("serial", "network"),
                         [](const auto& row) { return std::string(row.param); });

// What a tool discards unread still reached it, and the transcript must show it.
TEST(WatchedSerialPortTest, SeesWhatArrivesAlsoWhenTheToolFlushesIt) {
    RecordingWatcher watcher;
    VirtualUnits units;
    units.serial_device = kDevice;
    VirtualPlatform platform(watcher, units);
    std::string handed_over;
    platform.serial().add_data_handler([&handed_over](std::span<const std::uint8_t> bytes) {
        handed_over.append(bytes.begin(), bytes.end());
    });
    ASSERT_TRUE(platform.serial().open(kDevice).ok);

    ASSERT_TRUE(platform.serial().write(std::string_view("VER\r")));
    // Time passes and the answer arrives, but the data handlers do not run. The flush then
    // discards what waits in the port, and the run after it would hand over anything left.
    platform.loop().sleep_ms(200);
    platform.serial().flush_in();
    platform.loop().run_for(100);

    EXPECT_EQ(watcher.to_tool, "VER\r\n1.05\r\n#");
    EXPECT_EQ(handed_over, "");
}

// The watched port hands a file's data to the unit in batches; the unit must still get the
// last byte when it leaves the port, as it does behind the plain fake port.
TEST(WatchedSerialPortTest, AFileIsStoredWhenItWouldBeBehindThePlainPort) {
    const std::string upload = header_and_data(std::string(6000, 'd'), "");
    UnitOptions unit;
    unit.start_in_loader = true;

    // Blocks as the transfer writes them: the next one when the buffer is empty.
    const auto write_all = [&upload](platform::SerialPort& port, SimEventLoop& loop) {
        // The last block is shorter, as substr() stops at the end of the upload. Both ports are
        // driven by this same loop of pumps and 1 ms sleeps, without which their times could not
        // be compared.
        for (std::size_t at = 0; at < upload.size(); at += 1000) {
            ASSERT_TRUE(port.write(std::string_view(upload).substr(at, 1000)));
            while (port.out_used() > 0) {
                loop.pump();
                loop.sleep_ms(1);
            }
        }
        loop.run_for(100);
    };

    SimEventLoop plain_loop;
    FakeSerialPort plain(plain_loop);
    plain.add_device(kDevice, &unit);
    plain.set_line_settings({9600, 8, platform::Parity::none, 1});
    std::int64_t plain_stored_at = -1;
    plain.unit(kDevice)->on_stored = [&](const StoredFile&) {
        plain_stored_at = plain_loop.now_ms();
    };
    ASSERT_TRUE(plain.open(kDevice).ok);
    write_all(plain, plain_loop);

    RecordingWatcher watcher;
    VirtualPlatform watched(watcher, {kDevice, unit, unit});
    watched.serial().set_line_settings({9600, 8, platform::Parity::none, 1});
    ASSERT_TRUE(watched.serial().open(kDevice).ok);
    write_all(watched.serial(), watched.loop());

    // Also fails when the plain unit stored nothing, since the time is then still -1. The 6000
    // data bytes alone need 6250 ms at 10 bits each.
    ASSERT_GT(plain_stored_at, 6000);  // 9600 baud: about 1 byte a millisecond
    ASSERT_EQ(watcher.stored_at.size(), 1u);
    EXPECT_EQ(watcher.stored_at[0], plain_stored_at);
    // The clocks must agree at the end as well, so the watched port may not make the writer wait
    // longer or shorter for an empty buffer.
    EXPECT_EQ(watched.loop().now_ms(), plain_loop.now_ms());
}

}  // namespace
}  // namespace quillon::sim
