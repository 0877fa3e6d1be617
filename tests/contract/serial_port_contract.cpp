/*
 * Checks the promises of a SerialPort, and of the string wait and the close built on it, against
 * whichever rig the parameter builds. SetUp opens the rig's device, the test then acts from both
 * ends of the line, and handlers collect what the port delivers. Bytes reach the handlers when the
 * loop pumps or process_communications is called, while held input stays with the caller of
 * read_input. Several tests depend on that difference: they sleep without pumping to let bytes
 * arrive undelivered, or pump on purpose to show that nothing leaks out. Times are taken from the
 * loop's own clock, so the same limits serve virtual and real time.
 */
#include "tests/contract/serial_port_contract.h"

#include <gmock/gmock.h>

#include <array>
#include <cstdint>
#include <span>

#include "link/serial_close.h"
#include "link/string_wait.h"

namespace quillon::contract {

using link::close_serial;
using link::wait_for_string;
using platform::PortPresence;
using platform::SerialPort;
using ::testing::IsEmpty;

namespace {

std::string text_of(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

}  // namespace

// A fatal failure here keeps the test body from running, so each test may take an open port for
// granted.
void SerialPortContract::SetUp() {
    rig_ = GetParam().make();
    const platform::OpenResult opened = port().open(rig_->device());
    ASSERT_TRUE(opened.ok) << opened.error;
}

TEST_P(SerialPortContract, EveryHandlerGetsTheSameBytes) {
    std::string first, second;
    port().add_data_handler([&](auto bytes) { first += text_of(bytes); });
    port().add_data_handler([&](auto bytes) { second += text_of(bytes); });

    rig_->device_sends("1.05\r\n#");

    // "1.05\r\n#" is 7 bytes: four of text, CR, LF and the prompt. Waiting for the sizes allows
    // for a line that hands them over in pieces.
    ASSERT_TRUE(run_until([&] { return first.size() == 7 && second.size() == 7; }, 2000));
    EXPECT_EQ(first, "1.05\r\n#");
    EXPECT_EQ(second, first);
}

// The terminal pane detaches the reply collector while the bytes are handed round.
TEST_P(SerialPortContract, AHandlerDetachedDuringADeliveryGetsNothingMore) {
    std::string leaving, dismissed, last;
    SerialPort::HandlerId leaving_id = 0;
    SerialPort::HandlerId dismissed_id = 0;
    // The handler needs its own id, which is known only once add_data_handler has returned. The
    // ids are therefore declared first and captured by reference.
    leaving_id = port().add_data_handler([&](auto bytes) {
        leaving += text_of(bytes);
        port().remove_data_handler(leaving_id);
        port().remove_data_handler(dismissed_id);
    });
    dismissed_id = port().add_data_handler([&](auto bytes) { dismissed += text_of(bytes); });
    port().add_data_handler([&](auto bytes) { last += text_of(bytes); });

    rig_->device_sends("abc");
    // Waits on the last handler: once it has all three bytes, the detaching handler has had its
    // turn, and "def" is sent to the ones that remain.
    ASSERT_TRUE(run_until([&] { return last.size() == 3; }, 2000));
    rig_->device_sends("def");
    ASSERT_TRUE(run_until([&] { return last.size() == 6; }, 2000));

    EXPECT_EQ(last, "abcdef");
    // The first delivery may carry "a", "ab" or all of "abc", so any beginning of "abc" is right
    // for a handler that leaves during it. The dismissed handler was removed in that same round
    // before its turn came, hence not even one byte for it.
    EXPECT_EQ(leaving, std::string("abc").substr(0, leaving.size()));
    EXPECT_LT(leaving.size(), last.size());
    EXPECT_THAT(dismissed, IsEmpty());
}

TEST_P(SerialPortContract, AStringWaitConsumesThroughTheTextAndLeavesTheRestToTheHandlers) {
    bool waiting = false;
    std::string during_wait, delivered;
    // Sorts each delivery by whether the wait was running at that moment, so a byte that slips
    // past the wait shows up in during_wait.
    port().add_data_handler(
        [&](auto bytes) { (waiting ? during_wait : delivered) += text_of(bytes); });

    rig_->device_sends("VER\r\n1.05\r\n#");
    waiting = true;
    // Takes "VER\r\n1.0" from the line, the earlier text included, and stops right behind the
    // match. "5\r\n#" is left for the handler once the loop runs again.
    EXPECT_TRUE(wait_for_string(port(), loop(), "1.0", 40));
    waiting = false;

    EXPECT_THAT(during_wait, IsEmpty());
    ASSERT_TRUE(run_until([&] { return delivered.ends_with('#'); }, 2000));
    EXPECT_EQ(delivered, "5\r\n#");
}

TEST_P(SerialPortContract, AStringWaitThatFindsNothingEndsAfterItsTicks) {
    rig_->device_sends("nothing of interest");
    const std::int64_t start = loop().now_ms();

    EXPECT_FALSE(wait_for_string(port(), loop(), ">", 4));

    const std::int64_t waited = loop().now_ms() - start;
    EXPECT_GE(waited, platform::ticks_to_ms(4));
    // The lower limit is exact, while the upper one leaves a second of slack for a busy machine in
    // real time.
    EXPECT_LT(waited, platform::ticks_to_ms(4) + 1000);
}

// A wait may begin inside another one (a timer's handler runs during the outer wait and
// waits itself). When the inner wait ends, the outer one is still waiting: no handler may
// take the bytes it is looking for.
TEST_P(SerialPortContract, AWaitInsideAnotherLeavesTheOuterWaitsBytesAlone) {
    std::string delivered_during_outer_wait;
    bool outer_waiting = false;
    port().add_data_handler([&](auto bytes) {
        if (outer_waiting) {
            delivered_during_outer_wait += text_of(bytes);
        }
    });
    bool inner_found = false;
    bool inner_ran = false;
    // The timer fires while the outer wait below handles events, which puts the second wait inside
    // the first on the same call stack.
    const auto timer = rig_->make_timer();
    timer->set_interval(20);
    timer->on_timeout([&] {
        if (inner_ran) {
            return;
        }
        inner_ran = true;
        // The inner wait handles events as well, so the timer is switched off before it starts;
        // inner_ran also turns away a repeated call.
        timer->set_enabled(false);
        rig_->device_sends("A");
        inner_found = wait_for_string(port(), loop(), "A", 20);
        rig_->device_sends("mid");
        // Gives "mid" time to arrive, and the pump then offers it to the handlers. Had the end of
        // the inner wait released the input, "mid" would be delivered here and land in
        // delivered_during_outer_wait.
        loop().sleep_ms(20);
        loop().pump();  // the handler of some other event, as every wait of the tool does
        rig_->device_sends("END");
    });
    timer->set_enabled(true);

    outer_waiting = true;
    // Passes over "mid" and ends at "END", which the timer's handler sends last.
    const bool outer_found = wait_for_string(port(), loop(), "END", 40);
    outer_waiting = false;

    EXPECT_TRUE(inner_ran);
    EXPECT_TRUE(inner_found);
    EXPECT_TRUE(outer_found);
    EXPECT_THAT(delivered_during_outer_wait, IsEmpty());
}

TEST_P(SerialPortContract, AStringWaitEndsAtOnceWhenAskedToStop) {
    const std::int64_t start = loop().now_ms();

    // The stop condition answers true from its first call and nothing was sent, so the wait has to
    // end on the condition and not on its tick limit.
    EXPECT_FALSE(wait_for_string(port(), loop(), ">", 400, [] { return true; }));

    EXPECT_LT(loop().now_ms() - start, 1000);
}

// The primitives the engine's string wait is built on: held input is read, not delivered,
// and what a read leaves reaches the handlers once the input is released.
TEST_P(SerialPortContract, HeldInputIsReadByTheCallerAndTheRestDeliveredOnRelease) {
    std::string delivered;
    port().add_data_handler([&](auto bytes) { delivered += text_of(bytes); });
    port().hold_input(true);
    EXPECT_TRUE(port().input_held());
    rig_->device_sends("ab>cd");

    std::string read;
    // Three bytes is the most one read can take, so a full read of "ab>cd" yields "ab>" and leaves
    // "cd" in the port.
    std::array<std::uint8_t, 3> piece{};
    ASSERT_TRUE(run_until(
        [&] {
            read += text_of(std::span(piece).first(port().read_input(piece)));
            return read.size() >= 3;
        },
        2000));
    loop().pump();  // events handled while the input is held deliver nothing

    EXPECT_EQ(read, "ab>");
    EXPECT_THAT(delivered, IsEmpty());
    // Releasing the input is what makes "cd" deliverable; the handler gets it when the loop runs
    // next.
    port().hold_input(false);
    EXPECT_FALSE(port().input_held());
    ASSERT_TRUE(run_until([&] { return delivered.size() >= 2; }, 2000));
    EXPECT_EQ(delivered, "cd");
}

TEST_P(SerialPortContract, AReadOfNothingAnswersAtOnce) {
    port().hold_input(true);
    std::array<std::uint8_t, 8> into{};
    const std::int64_t start = loop().now_ms();

    // An empty line answers 0 bytes instead of blocking until something arrives.
    EXPECT_EQ(port().read_input(into), 0u);

    EXPECT_LT(loop().now_ms() - start, 50);
    port().hold_input(false);
}

// The primitive the engine's close is built on: the output moves on while it waits, and a
// closed port has nothing to wait for.
TEST_P(SerialPortContract, WaitingForOutputLetsWhatWasWrittenReachTheDevice) {
    ASSERT_TRUE(port().write("VER\r"));

    // Each round waits for some progress, not for an empty buffer, hence the loop. The limit of
    // 200 rounds ends it on a port that never drains.
    for (int waits = 0; port().out_used() > 0 && waits < 200; ++waits) {
        ASSERT_TRUE(port().wait_for_output(50));
    }

    EXPECT_EQ(port().out_used(), 0u);
    EXPECT_EQ(rig_->device_received(), "VER\r");
    port().close_now();
    const std::int64_t start = loop().now_ms();
    EXPECT_FALSE(port().wait_for_output(400));
    EXPECT_LT(loop().now_ms() - start, 50);
}

// What the system took may still be on the line, for no longer than the line needs for it.
TEST_P(SerialPortContract, TheLineIsBusyNoLongerThanItNeedsForWhatWasWritten) {
    EXPECT_EQ(port().line_busy_ms(), 0);
    const std::string block(200, 'x');
    ASSERT_TRUE(port().write(block));
    ASSERT_TRUE(
        run_until([&] { return port().out_free() == SerialPort::kOutputBufferSize; }, 2000));

    // The buffer is empty by now, so at most the 200 bytes just written can still be on the line;
    // the extra millisecond allows for rounding.
    EXPECT_LE(port().line_busy_ms(), platform::line_time_ms(port().line_settings(), 200) + 1);
    const std::int64_t line_ms = platform::line_time_ms(port().line_settings(), 200) + 2;
    // Sleeps for the full line time of the block plus 2 ms, counted from a moment when the buffer
    // was already empty. Nothing of it can be left on the line after that.
    loop().sleep_ms(static_cast<int>(line_ms));
    EXPECT_EQ(port().line_busy_ms(), 0);
}

TEST_P(SerialPortContract, ClosingNowWaitsForNothingThatIsPending) {
    // More than a second of line time at the port's rate.
    ASSERT_TRUE(port().write(std::string(SerialPort::kOutputBufferSize, 'x')));
    const std::int64_t start = loop().now_ms();

    port().close_now();

    EXPECT_FALSE(port().is_open());
    // Closing now gives up the queued output instead of sending it, so the count falls to zero at
    // once.
    EXPECT_EQ(port().out_used(), 0u);
    EXPECT_LT(loop().now_ms() - start, 500);
}

// The engine's close lets the last bytes of a run reach the unit.
TEST_P(SerialPortContract, AClosePutsWhatWasWrittenOnTheLineFirst) {
    ASSERT_TRUE(port().write("_ST\r"));

    // Unlike close_now, this close lets written bytes out first, and it takes the loop to do so.
    // The device is checked with a wait afterwards because the bytes may reach it a little after
    // the port has closed.
    close_serial(port(), loop());

    EXPECT_FALSE(port().is_open());
    EXPECT_TRUE(run_until([&] { return rig_->device_received() == "_ST\r"; }, 1000));
}

TEST_P(SerialPortContract, FlushInDiscardsWhatWasNotDeliveredYet) {
    std::string delivered;
    port().add_data_handler([&](auto bytes) { delivered += text_of(bytes); });
    rig_->device_sends("stale");
    loop().sleep_ms(50);  // arrives meanwhile, and no event is handled

    port().flush_in();
    rig_->device_sends("fresh");

    // Both words have five letters, so a surviving "stale" would satisfy this wait and then fail
    // the comparison below.
    ASSERT_TRUE(run_until([&] { return delivered.size() >= 5; }, 2000));
    EXPECT_EQ(delivered, "fresh");
}

TEST_P(SerialPortContract, ProcessCommunicationsDeliversWithoutTheEventLoop) {
    std::string delivered;
    port().add_data_handler([&](auto bytes) { delivered += text_of(bytes); });
    rig_->device_sends("#");

    // At most 200 tries of 10 ms, two seconds in all. The sleep lets the byte arrive, and
    // process_communications is the one call that can deliver it.
    for (int tries = 0; delivered.empty() && tries < 200; ++tries) {
        loop().sleep_ms(10);  // no event is handled meanwhile
        port().process_communications();
    }

    EXPECT_EQ(delivered, "#");
}

TEST_P(SerialPortContract, AWriteReachesTheDeviceWholeOrNotAtAll) {
    // One byte more than the output buffer holds is refused as a whole; the zero below shows that
    // no part of it was queued.
    EXPECT_FALSE(port().write(std::string(SerialPort::kOutputBufferSize + 1, 'x')));
    EXPECT_EQ(port().out_used(), 0u);

    EXPECT_TRUE(port().write("VER\r"));

    ASSERT_TRUE(run_until([&] { return rig_->device_received().size() >= 4; }, 2000));
    EXPECT_EQ(rig_->device_received(), "VER\r");
}

TEST_P(SerialPortContract, ProbeAndOpenTellTheOwnMissingAndFreeDevices) {
    // The device is held by this very port, and the probe reports that as in use too.
    EXPECT_EQ(port().probe(rig_->device()), PortPresence::in_use);
    EXPECT_EQ(port().probe(rig_->missing_device()), PortPresence::absent);

    // A failed open also gives up the device held before: the port ends up closed, and the first
    // device probes as available again.
    const platform::OpenResult missing = port().open(rig_->missing_device());
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.in_use);
    EXPECT_FALSE(missing.error.empty());
    EXPECT_FALSE(port().is_open());
    EXPECT_EQ(port().probe(rig_->device()), PortPresence::available);
}

TEST_P(SerialPortContract, AClosedPortTakesNothingAndWaitsForNothing) {
    close_serial(port(), loop());

    EXPECT_FALSE(port().is_open());
    EXPECT_FALSE(port().write("VER\r"));
    const std::int64_t start = loop().now_ms();
    // No byte can come through a closed port, so the wait answers false early instead of running
    // out its ticks.
    EXPECT_FALSE(wait_for_string(port(), loop(), ">", 400));
    EXPECT_LT(loop().now_ms() - start, 1000);
}

TEST_P(SerialPortContract, APortClosesWhenItsDeviceGoesAway) {
    rig_->device_goes_away();

    // Nobody calls close here; the port notices the loss while the loop runs and closes itself.
    EXPECT_TRUE(run_until([&] { return !port().is_open(); }, 2000));
    EXPECT_FALSE(wait_for_string(port(), loop(), ">", 400));
}

}  // namespace quillon::contract
