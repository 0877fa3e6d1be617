/*
 * Drives Transfer from start to end on a simulated platform with virtual time, and checks the
 * bytes written, their timing, the operator's messages and the state of the windows. The
 * TransferTest fixture joins the platform, command exchange, presenter, window and parameters. A
 * typical test attaches a link, names a file with choose, starts a transfer and reads what was
 * recorded once the call returns. The call blocks until the transfer ends, so whatever must happen
 * meanwhile is set up before it, as an observer, a posted event or an every_ms poll. The exchange,
 * the transfer and the Cancel button share one cancel flag.
 */
#include "upload/transfer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/presenters/progress_presenter.h"
#include "link/serial_close.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"
#include "tests/support/temp_dir.h"
#include "upload/file_checksum.h"
#include "upload/transfer_header.h"
#include "upload/transfer_messages.h"

namespace quillon::upload {
namespace {

constexpr const char* kCom = sim::SimPlatform::kUnitDevice;
constexpr const char* kHost = sim::SimPlatform::kUnitHost;
constexpr int kPort = sim::SimPlatform::kUnitPort;

// A pattern whose blocks all differ, so a block sent twice or out of order shows.
std::vector<unsigned char> pattern(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        // As 131 is odd, the low byte of the product runs through 256 different values before it
        // repeats. The second term shifts the sequence by one every 997 bytes, so it does not
        // simply recur: byte 0 is 0, while byte 1024 is 0 + 1 = 1.
        bytes[i] = static_cast<unsigned char>(i * 131 + i / 997);
    }
    return bytes;
}

std::string text_of(const std::vector<unsigned char>& bytes) {
    // Built from the iterator range, so zero bytes stay in the text. The first byte of each
    // non-empty pattern is zero, and a conversion that stopped there would compare empty strings.
    return {bytes.begin(), bytes.end()};
}

// A transfer on the simulated platform. The command exchange and the transfer share the run's
// cancel_flag, and the progress window's Cancel raises it, as in the tool.
class TransferTest : public ::testing::Test {
  public:
    // The initialisers use members declared earlier in the class: platform and cancel_flag for the
    // exchange, then exchange, window and parameters for the transfer. Moving a declaration below
    // its user would hand over an object not yet constructed.
    TransferTest()
        : exchange(platform.loop(), platform.serial(), platform.socket(), platform.op(),
                   platform.make_timer(), cancel_flag),
          transfer(platform.loop(), platform.serial(), platform.socket(), platform.op(), exchange,
                   window, cancel_flag, parameters) {
        transfer.set_progress(&progress);
        exchange.set_prompt_char(exchange.state().PromptChar2);
    }

    // A line with nobody at the other end: the bytes leave at the line rate while CTS is up.

    // A unit in loader mode on a line so fast that a block leaves in one millisecond: the
    // unit drops CTS once per block, after the whole block is in. The file is announced
    // to it; `choose` must have named the file.
    void attach_fast_unit(sim::UnitOptions unit) {
        unit.start_in_loader = true;
        // A failed ASSERT leaves only this helper, not the test that called it; the test would go
        // on without a unit in place.
        ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, &unit));
        // With 8 data bits, a start bit and a stop bit a byte takes 10 bits, so the line carries
        // 4000 bytes per millisecond and a block of 2000 leaves within one.
        platform.serial().set_line_settings({40'000'000, 8, platform::Parity::none, 1});
        ASSERT_TRUE(exchange.set_command_text(upload_header("LF", parameters)));
        // Noted so that a test can tell the header's write from the blocks that follow it.
        header_size = exchange.state().command_text.size();
        exchange.resend_cmd();
        // Gives the header time to go out and reach the unit before the upload starts; the header
        // is then the first recorded write.
        platform.loop().run_for(10);
    }

    // Names `content` as the file to load, its size and checksum known as after _LA.
    void choose(const std::vector<unsigned char>& content) {
        // The name is fixed, so a later dir.file call with the same name replaces the content
        // while the size and checksum in the parameters stay as they were.
        parameters.file_path = dir.file("data.bin", content);
        ASSERT_EQ(get_file_checksum(parameters, platform.op()), 1);
    }

    // Gives one entry per write call, in order. An empty write counts as a 0, which lets the block
    // tables tell it from no write at all.
    std::vector<std::size_t> write_sizes() {
        std::vector<std::size_t> sizes;
        for (const auto& write : platform.serial().writes()) {
            sizes.push_back(write.bytes.size());
        }
        return sizes;
    }
    // Counts only writes that consist of a single carriage return, which is how a prompt request
    // looks here. A byte of the same value inside a block of file data is not counted.
    int carriage_returns_written() {
        int count = 0;
        for (const auto& write : platform.serial().writes()) {
            count += write.bytes == "\r" ? 1 : 0;
        }
        return count;
    }

    // Runs `action` at every millisecond of virtual time until it answers true.
    void every_ms(std::function<bool()> action) {
        // Each run schedules the next through the loop instead of calling itself directly, so the
        // polling goes on while a blocking transfer runs the loop. The first run comes one
        // millisecond from now, and an action that answers true is not scheduled again.
        platform.loop().at_world(platform.loop().now_ms() + 1, [this, action] {
            if (!action()) {
                every_ms(action);
            }
        });
    }

    std::vector<std::string> messages() { return platform.op().messages(); }

    // The order of these members matters: they are constructed from top to bottom and destroyed in
    // reverse, so the platform outlives the exchange and the transfer that are built on it.
    sim::SimPlatform platform;

    link::CancelFlag cancel_flag;
    // The Cancel button reaches the transfer only through the shared flag, which is declared above
    // so that it exists before the callback can use it.
    presenters::ProgressPresenter progress{
        [this] { cancel_flag.raise(link::CancelReason::stop_requested); }};
    link::CommandExchange exchange;
    sim::RecordingMainWindow window;
    UploadParameters parameters;
    Transfer transfer;
    sim::TempDir dir;
    // Stays 0 unless attach_fast_unit sends a header; SerialFailureTest takes 0 to mean that the
    // first write is already a block.
    std::size_t header_size = 0;
};

// --- Blocks ----------------------------------------------------------------------------------

struct BlockCase {
    const char* name;
    std::size_t size;
    std::vector<std::size_t> blocks;
    // Checked by UploadBlocksTest only. The raw send rows pass 0, and their test does not look at
    // it.
    int bar_maximum;
};

// WithParamInterface adds the parameter without a second Test base; TestWithParam would bring one
// in beside the one TransferTest already has.
class UploadBlocksTest : public TransferTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(UploadBlocksTest, SendsTheFileInWholeBlocksOf2000AndTheRest) {
    const BlockCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    const auto content = pattern(c.size);
    choose(content);
    int bar_maximum = 0;
    progress.set_observer([&](const presenters::ProgressView& view) {
        // Views of the hidden window are ignored, so the value kept is the last maximum the
        // operator could see.
        if (view.visible) {
            bar_maximum = view.bar_maximum;
        }
    });

    transfer.upload_file();

    EXPECT_EQ(write_sizes(), c.blocks);
    EXPECT_EQ(platform.serial().transmitted(), text_of(content));
    EXPECT_EQ(bar_maximum, c.bar_maximum);
    // The count is still readable after the upload has hidden the window.
    EXPECT_EQ(progress.view().bytes_sent, static_cast<std::int64_t>(c.size));
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(cancel_flag);
    EXPECT_TRUE(parameters.upload_done);
    EXPECT_FALSE(progress.view().visible);
}

// The bar's maximum is the number of whole blocks, but at least 1: 1500 bytes give 0 whole blocks
// and a maximum of 1, while 4999 bytes give 2 although three blocks are written. An empty file
// still writes one empty block, and 6000 bytes end without an extra one.
INSTANTIATE_TEST_SUITE_P(
    Sizes, UploadBlocksTest,
    ::testing::Values(BlockCase{"empty_file_one_empty_block", 0, {0}, 1},
                      BlockCase{"shorter_than_a_block", 1500, {1500}, 1},
                      BlockCase{"exactly_one_block", 2000, {2000}, 1},
                      BlockCase{"three_whole_blocks_no_rest", 6000, {2000, 2000, 2000}, 3},
                      BlockCase{"two_blocks_and_a_rest", 4999, {2000, 2000, 999}, 2}),
    sim::CaseName{});

class RawSendBlocksTest : public TransferTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(RawSendBlocksTest, SendsTheFileInBlocksOf4000) {
    const BlockCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    const auto content = pattern(c.size);
    // Only the path is set, with no checksum run, so the size checked below has to come from
    // send_file itself.
    parameters.file_path = dir.file("raw.bin", content);

    transfer.send_file();

    EXPECT_EQ(write_sizes(), c.blocks);
    EXPECT_EQ(platform.serial().transmitted(), text_of(content));
    EXPECT_EQ(parameters.file_size, static_cast<std::int32_t>(c.size));
    EXPECT_TRUE(messages().empty());
}

// The raw send differs from the upload at the edges. An empty file writes nothing, and 8000 bytes
// are followed by an empty write, while exactly 4000 bytes are not.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RawSendBlocksTest,
    ::testing::Values(BlockCase{"empty_file_nothing", 0, {}, 0},
                      BlockCase{"one_short_block", 3000, {3000}, 0},
                      BlockCase{"exactly_one_block", 4000, {4000}, 0},
                      BlockCase{"multiple_of_4000_ends_with_empty_block", 8000, {4000, 4000, 0}, 0},
                      BlockCase{"two_blocks_and_a_rest", 10000, {4000, 4000, 2000}, 0}),
    sim::CaseName{});

TEST_F(TransferTest, RawSendStopsAtTheFirstBlockThatFails) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    // The stalled line accepts a write but never sends it on. Of the blocks 4000, 4000 and 2000
    // the first is taken, and the wait for it to drain then fails.
    platform.serial().stall_output(true);
    parameters.file_path = dir.file("raw.bin", pattern(10000));

    transfer.send_file();

    // The blocks after a lost one would reach the unit as if they followed it.
    EXPECT_EQ(write_sizes(), (std::vector<std::size_t>{4000}));
    EXPECT_EQ(messages(), (std::vector<std::string>{kOutputNeverEmpties}));
    EXPECT_TRUE(cancel_flag);
}

// A load is what it is given: the file, its size and the pause come with it, whatever the
// parameters the window's Upload button would use hold.
TEST_F(TransferTest, AnUploadLoadsTheFileItIsGivenAndAnswersHowItEnded) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    const auto content = pattern(4500);
    choose(content);
    // Taken before the parameters are pointed at another file. From here on the two disagree on
    // path, size and pause, so a transfer that read the parameters would send 100 bytes instead of
    // 4500 and fail the checks below.
    FileLoad load = parameters.file_load();
    load.pause_ms = 1234;
    parameters.file_path = dir.file("other.bin", pattern(100));
    parameters.file_size = 100;
    parameters.upload_pause_ms = 0;

    const UploadResult result = transfer.upload(load);

    EXPECT_TRUE(result.completed);
    // No prompt wait was asked for, so the answer is missing altogether, which is not the same as
    // false.
    EXPECT_FALSE(result.prompt_returned.has_value());
    EXPECT_EQ(write_sizes(), (std::vector<std::size_t>{2000, 2000, 500}));
    EXPECT_EQ(platform.serial().transmitted(), text_of(content));
    EXPECT_GE(platform.loop().now_ms(), load.pause_ms);
    EXPECT_EQ(transfer.last_upload().completed, result.completed);
    EXPECT_TRUE(messages().empty());
}

// The window must be drawn before the first block goes out: it is shown and filled before the
// events waiting are handled.
TEST_F(TransferTest, TheProgressWindowIsShownAndFilledBeforeTheEventsAreHandled) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    choose(pattern(4000));
    std::optional<presenters::ProgressView> seen_by_event;
    std::size_t written_by_then = 0;
    // The event is due at once but can run only when the upload first lets the loop handle events.
    // What it records is therefore the state of the window and the line at that moment.
    platform.loop().post(platform.loop().now_ms(), [&] {
        seen_by_event = progress.view();
        written_by_then = platform.serial().writes().size();
    });
    transfer.upload_file();
    ASSERT_TRUE(seen_by_event.has_value());
    EXPECT_TRUE(seen_by_event->visible);
    EXPECT_EQ(seen_by_event->BlockNameLabel, parameters.file_path);
    EXPECT_EQ(written_by_then, 0u);
}

// Cancel raises the run's stop until the next upload clears it: the script reader must still
// see it after the window hid, and a new upload must not die of an old Cancel.
TEST_F(TransferTest, AnOldCancelIsClearedWhenTheNextUploadBegins) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    choose(pattern(2500));
    // No upload is running yet; the click raises the flag through the presenter's callback all the
    // same.
    progress.CancelButtonClick();
    EXPECT_TRUE(cancel_flag);
    const UploadResult result = transfer.upload(parameters.file_load());
    EXPECT_TRUE(result.completed);
    EXPECT_FALSE(cancel_flag);
    EXPECT_EQ(platform.serial().transmitted(), text_of(pattern(2500)));
}

// --- Files that cannot be read --------------------------------------------------------------

TEST_F(TransferTest, AFileThatDoesNotOpenIsReportedAndNothingIsSent) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    parameters.file_path = dir.path("missing.bin");
    bool shown = false;
    // Keeps any sighting of a visible window. Looking only at the end would miss a window that was
    // shown briefly and hidden again.
    progress.set_observer(
        [&](const presenters::ProgressView& view) { shown = shown || view.visible; });

    transfer.upload_file();
    transfer.send_file();

    // Each of the two calls reports the failure itself, so the same text is expected twice.
    const std::string text = "Error opening " + parameters.file_path + ".\r";
    EXPECT_EQ(messages(), (std::vector<std::string>{text, text}));
    EXPECT_EQ(parameters.message_text, text);
    EXPECT_TRUE(platform.serial().writes().empty());
    EXPECT_FALSE(shown);
    EXPECT_TRUE(parameters.upload_done);
}

TEST_F(TransferTest, AFileThatShrankAfterItsChecksumStopsTheUploadAtTheMissingBytes) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    choose(pattern(6000));
    // Replaces the file in place. The parameters still announce 6000 bytes, while the disk now
    // holds 3000.
    dir.file("data.bin", pattern(3000));

    transfer.upload_file();

    // Only the whole first block went out: the rest must not pass for the announced file.
    EXPECT_EQ(write_sizes(), (std::vector<std::size_t>{2000}));
    EXPECT_EQ(messages(), (std::vector<std::string>{error_reading(parameters.file_path, 3000),
                                                    upload_incomplete(parameters.file_path)}));
    EXPECT_TRUE(cancel_flag);
    // The flag is set after a failure too: it says that the upload has ended, not that it
    // succeeded.
    EXPECT_TRUE(parameters.upload_done);
}

// --- The serial line ------------------------------------------------------------------------

struct SerialFailureCase {
    const char* name;
    // Receives the fixture itself. The lambdas in the table are not members of it, so they depend
    // on its members being public.
    std::function<void(TransferTest&)> arrange;
    const char* message;
    // Time from the first write to the message: the poll count of the wait that gave up.
    std::int64_t at_least_ms;
    std::int64_t at_most_ms;
    std::vector<std::size_t> writes;
};

class SerialFailureTest : public TransferTest,
                          public ::testing::WithParamInterface<SerialFailureCase> {};

TEST_P(SerialFailureTest, CancelsTheUploadWithTheReason) {
    const SerialFailureCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    choose(pattern(5000));
    // Comes after choose, because attach_fast_unit builds the header from the chosen file's
    // parameters. That case also puts a real unit in place of the line without one attached above.
    c.arrange(*this);
    std::optional<std::int64_t> first_message_at;
    platform.op().while_message_open = [&](const std::string&) {
        // Only the first message is timed. The second one, that the upload is incomplete, follows
        // from it and says nothing about how long the wait was.
        if (!first_message_at) {
            first_message_at = platform.loop().now_ms();
        }
    };

    transfer.upload_file();

    EXPECT_EQ(messages(),
              (std::vector<std::string>{c.message, upload_incomplete(parameters.file_path)}));
    EXPECT_TRUE(cancel_flag);
    // What went out after the header, if the unit was given one.
    const std::size_t first = header_size > 0 ? 1 : 0;
    const auto sizes = write_sizes();
    EXPECT_EQ(std::vector<std::size_t>(sizes.begin() + static_cast<long>(first), sizes.end()),
              c.writes);
    ASSERT_TRUE(first_message_at.has_value());
    const std::int64_t waited = *first_message_at - platform.serial().writes()[first].time;
    EXPECT_GE(waited, c.at_least_ms);
    EXPECT_LE(waited, c.at_most_ms);
    EXPECT_TRUE(parameters.upload_done);
    EXPECT_TRUE(window.view().ConfigMenu.visible);
    EXPECT_TRUE(window.view().Ethernet1.visible);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SerialFailureTest,
    ::testing::Values(
        SerialFailureCase{"cts_held_low_after_the_first_block",
                          [](TransferTest& test) {
                              sim::UnitOptions unit;
                              // Longer than the 5000 ms after which the wait for CTS gives up, so
                              // the line comes back too late.
                              unit.cts_low_ms = 6000;
                              test.attach_fast_unit(unit);
                          },
                          kCtsNotSet, 5000, 5002, std::vector<std::size_t>{2000}},
        SerialFailureCase{"output_buffer_never_drains",
                          [](TransferTest& test) { test.platform.serial().stall_output(true); },
                          kOutputNeverEmpties, 15000, 15000, std::vector<std::size_t>{2000}},
        // Something else fills the buffer after the upload emptied it.
        SerialFailureCase{"output_buffer_without_room_for_a_block",
                          [](TransferTest& test) {
                              auto& serial = test.platform.serial();
                              serial.stall_output(true);
                              // The 3000 foreign bytes are the only write in this case, as no
                              // block of the upload gets out. The 50 ms in the row are therefore
                              // counted from this write and not from a block.
                              test.platform.loop().at_world(
                                  50, [&serial] { serial.write(std::string(3000, 'x')); });
                          },
                          kOutputBufferOverflow, 50, 50, std::vector<std::size_t>{3000}}),
    sim::CaseName{});

TEST_F(TransferTest, AUnitThatHoldsCtsLowAfterEachBlockPacesTheUpload) {
    sim::UnitOptions unit;
    // Below the 5000 ms at which the wait for CTS gives up, so each pause slows the upload down
    // without ending it.
    unit.cts_low_ms = 3000;
    const auto content = pattern(6000);
    // The file has to be chosen first, because the header sent by attach_fast_unit announces it.
    choose(content);
    attach_fast_unit(unit);
    bool waited_for_cts = false;
    progress.set_observer([&](const presenters::ProgressView& view) {
        waited_for_cts = waited_for_cts || view.waiting_for_cts;
    });

    transfer.upload_file();

    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(cancel_flag);
    EXPECT_TRUE(waited_for_cts);
    const auto& stored = platform.serial().unit(kCom)->stored();
    // One stored file with the same content shows that the unit took the header and the blocks as
    // a single load.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].data, content);
    // Each block waited for the one before it to be written into the flash.
    const auto& writes = platform.serial().writes();
    ASSERT_EQ(write_sizes(), (std::vector<std::size_t>{header_size, 2000, 2000, 2000}));
    // Write 0 is the header, so these are the gaps from the first block to the second and from the
    // second to the third. Each must be at least the 3000 ms for which the unit holds CTS low.
    EXPECT_GE(writes[2].time - writes[1].time, 3000);
    EXPECT_GE(writes[3].time - writes[2].time, 3000);
}

// --- The socket -----------------------------------------------------------------------------

TEST_F(TransferTest, ASocketThatTakesPartsOfBlocksStillGetsEveryByteInOrder) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, nullptr));
    // A block of 2000 bytes no longer fits into one send and needs at least three, such as 700,
    // 700 and 600. The busy answers below fall in between, so the transfer has to resume at the
    // right byte each time.
    platform.socket().set_send_limit(700);
    platform.socket().set_busy_every(3);
    const auto content = pattern(4999);
    choose(content);

    transfer.upload_file();

    EXPECT_EQ(platform.socket().sent(), text_of(content));
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(cancel_flag);
}

struct SocketFailureCase {
    const char* name;
    std::function<void(TransferTest&)> arrange;
    // Holds what is reported ahead of the closing message that the upload is incomplete, which the
    // test appends itself. A dropped link adds nothing of its own.
    std::vector<std::string> messages_before_cancel;
};

class SocketFailureTest : public TransferTest,
                          public ::testing::WithParamInterface<SocketFailureCase> {};

TEST_P(SocketFailureTest, NeverPassesForACompleteUploadAndNeverHangs) {
    const SocketFailureCase& c = GetParam();
    c.arrange(*this);
    choose(pattern(10000));

    transfer.upload_file();

    auto expected = c.messages_before_cancel;
    expected.push_back(upload_incomplete(parameters.file_path));
    EXPECT_EQ(messages(), expected);
    EXPECT_TRUE(cancel_flag);
    // The link must not have taken the whole file; otherwise the report of an incomplete upload
    // would be wrong.
    EXPECT_LT(platform.socket().sent().size(), 10000u);
    EXPECT_TRUE(parameters.upload_done);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SocketFailureTest,
    ::testing::Values(SocketFailureCase{"peer_drops_the_link_midway",
                                        [](TransferTest& test) {
                                            sim::UnitOptions unit;
                                            unit.drop_after_bytes = 3000;
                                            ASSERT_TRUE(test.platform.attach_unit(
                                                link::LinkKind::ethernet, &unit));
                                        },
                                        {}},
                      SocketFailureCase{"socket_never_takes_a_byte",
                                        [](TransferTest& test) {
                                            ASSERT_TRUE(test.platform.attach_unit(
                                                link::LinkKind::ethernet, nullptr));
                                            // An interval of 1 makes each send busy, so the upload
                                            // can make no progress and has to give up by itself.
                                            test.platform.socket().set_busy_every(1);
                                        },
                                        {kSocketTakesNothing}}),
    sim::CaseName{});

TEST_F(TransferTest, ATransferAskedForWhileOneRunsIsRefusedAndTheFirstGoesOnIntact) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    const auto content = pattern(4999);
    choose(content);
    parameters.prompt_after_upload = true;
    std::optional<bool> busy_during_prompt_wait;
    // Waits for the prompt request, notes whether the transfer still counts as busy at that point
    // and only then answers. Without the answer the upload would go on to further attempts and end
    // with a message.
    every_ms([this, &busy_during_prompt_wait] {
        if (carriage_returns_written() == 0) {
            return false;
        }
        busy_during_prompt_wait = transfer.busy();
        platform.serial().inject(">");
        return true;
    });
    bool asked = false;
    progress.set_observer([&](const presenters::ProgressView& view) {
        if (view.bytes_sent > 0 && !asked) {
            // Set before the calls, so that a view arriving while they run does not ask a second
            // time.
            asked = true;
            transfer.send_file();
            transfer.send_chosen_file();
        }
    });

    transfer.upload_file();

    EXPECT_EQ(messages(), (std::vector<std::string>{kTransferBusy, kTransferBusy}));
    // The file's bytes followed by one carriage return, the prompt request. Neither refused call
    // may slip bytes in between or repeat a block.
    EXPECT_EQ(platform.serial().transmitted(), text_of(content) + "\r");
    EXPECT_FALSE(cancel_flag);
    EXPECT_EQ(busy_during_prompt_wait, std::optional<bool>(true));
    EXPECT_FALSE(transfer.busy());
}

// --- No link ----------------------------------------------------------------------------------

TEST_F(TransferTest, WithNoLinkTheUploadRunsThroughQuietlyAndSkipsThePromptWait) {
    choose(pattern(4999));
    parameters.prompt_after_upload = true;
    int steps = 0;
    progress.set_observer(
        [&](const presenters::ProgressView& view) { steps += view.bar_position > 0; });

    transfer.upload_file();

    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(cancel_flag);
    EXPECT_GT(steps, 0);
    EXPECT_GE(platform.loop().now_ms(), parameters.upload_pause_ms);
    // A prompt wait would leave a status text, as PromptAttemptsTest shows, so an empty list means
    // that it was skipped although it was asked for.
    EXPECT_TRUE(window.statuses.empty());
}

// --- The window during an upload -----------------------------------------------------------

struct WindowCase {
    const char* name;
    // What closes the terminal is the value 0 and not the digit: '0' is a non-zero character, so
    // it leaves the terminal open.
    char upload_terminal_on;
    bool terminal_enabled_while_sending;
};

class UploadWindowTest : public TransferTest, public ::testing::WithParamInterface<WindowCase> {
  protected:
    // The byte count reached after the given number of blocks: 0, 2000, 4000. A view with more
    // than this belongs to a block not recorded yet, so each block gives one snapshot even if the
    // view is published several times.
    static std::int64_t last_block_bytes(std::size_t blocks_seen) {
        return static_cast<std::int64_t>(blocks_seen * Transfer::kUploadBlock);
    }
};

TEST_P(UploadWindowTest, HidesTheLinkMenusWhileSendingAndClosesTheTerminalOnlyOn0) {
    const WindowCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    choose(pattern(4000));
    parameters.upload_terminal_on = c.upload_terminal_on;
    std::vector<presenters::MainWindowView> while_sending;
    std::vector<bool> done_while_sending;
    std::int64_t last_block_at = 0;
    progress.set_observer([&](const presenters::ProgressView& view) {
        if (view.bytes_sent > last_block_bytes(while_sending.size())) {
            // The main window and the done flag are copied at this point because both change again
            // before upload_file returns.
            while_sending.push_back(window.view());
            done_while_sending.push_back(parameters.upload_done);
            last_block_at = platform.loop().now_ms();
        }
    });
    std::int64_t terminal_enabled_at = -1;
    window.set_observer([&] {
        if (window.view().AdTerminal1.enabled) {
            // Overwritten at each change seen with the terminal enabled, so it ends up holding the
            // last such moment. If none is seen it stays at -1 and fails the check below.
            terminal_enabled_at = platform.loop().now_ms();
        }
    });

    transfer.upload_file();

    // The 4000 bytes make two blocks. Stopping here on any other count keeps the loop below from
    // passing over an empty list.
    ASSERT_EQ(while_sending.size(), 2u);
    for (const presenters::MainWindowView& view : while_sending) {
        EXPECT_FALSE(view.ConfigMenu.visible);
        EXPECT_FALSE(view.Ethernet1.visible);
        EXPECT_EQ(view.AdTerminal1.enabled, c.terminal_enabled_while_sending);
    }
    EXPECT_EQ(done_while_sending, (std::vector<bool>{false, false}));
    EXPECT_TRUE(window.view().ConfigMenu.visible);
    EXPECT_TRUE(window.view().Ethernet1.visible);
    EXPECT_TRUE(window.view().AdTerminal1.enabled);
    EXPECT_TRUE(parameters.upload_done);
    if (!c.terminal_enabled_while_sending) {
        // Closed to typing through the pause after the data as well.
        EXPECT_GE(terminal_enabled_at, last_block_at + parameters.upload_pause_ms);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminal, UploadWindowTest,
                         ::testing::Values(WindowCase{"flag_0_closes_the_terminal", 0, false},
                                           WindowCase{"digit_0_keeps_it_open", '0', true}),
                         sim::CaseName{});

// --- The prompt after the data --------------------------------------------------------------

struct WaitCase {
    const char* name;
    std::int32_t size;
    int wait;
};

class PromptWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(PromptWaitTest, GrowsWithTheFileAndIsTruncated) {
    EXPECT_EQ(prompt_wait_after_upload(GetParam().size), GetParam().wait);
}

// The rows fit a base of 1000 ms plus about 5.7 ms for each 1000 bytes, cut to whole milliseconds.
// 2000 bytes add 11; 7000 bytes add just under 40, which is cut to 39 where rounding would give
// 40.
INSTANTIATE_TEST_SUITE_P(Sizes, PromptWaitTest,
                         ::testing::Values(WaitCase{"empty_file", 0, 1000},
                                           WaitCase{"one_block", 2000, 1011},
                                           WaitCase{"just_below_a_whole_ms", 7000, 1039},
                                           WaitCase{"one_mebibyte", 1048576, 6987}),
                         sim::CaseName{});

struct WaitTimingCase {
    const char* name;
    std::size_t size;
    int wait;
};

class PromptWaitTimingTest : public TransferTest,
                             public ::testing::WithParamInterface<WaitTimingCase> {};

TEST_P(PromptWaitTimingTest, AsksForThePromptAfterThePauseAndTheTimeForTheFile) {
    const WaitTimingCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    choose(pattern(c.size));
    parameters.prompt_after_upload = true;
    std::int64_t last_block_at = 0;
    progress.set_observer([&](const presenters::ProgressView& view) {
        if (view.visible) {
            // Follows the clock for as long as the window is visible, so it ends at the last view
            // shown, from which the pause is measured.
            last_block_at = platform.loop().now_ms();
        }
    });
    // Answers the first request as soon as it is seen, so the last write stays the first carriage
    // return and its time is the one under test.
    every_ms([this] {
        if (carriage_returns_written() == 0) {
            return false;
        }
        platform.serial().inject(">");
        return true;
    });

    transfer.upload_file();

    const auto& writes = platform.serial().writes();
    ASSERT_EQ(writes.back().bytes, "\r");
    // The wait is spent in two equal halves by integer division, so an odd value loses a
    // millisecond: 1011 gives 505 + 505 = 1010, and 1039 gives 1038. Another 100 ms come on top,
    // besides the pause.
    EXPECT_EQ(writes.back().time - last_block_at,
              parameters.upload_pause_ms + 2 * (c.wait / 2) + 100);
    // The ticks for an attempt are the untruncated wait plus 120, so 2000 bytes give 1011 + 120 =
    // 1131.
    EXPECT_EQ(exchange.state().prompt_wait_ticks, c.wait + 120);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PromptWaitTimingTest,
                         ::testing::Values(WaitTimingCase{"empty_file", 0, 1000},
                                           WaitTimingCase{"one_block", 2000, 1011},
                                           WaitTimingCase{"odd_wait", 7000, 1039}),
                         sim::CaseName{});

struct PromptCase {
    const char* name;
    int answered_at;  // the attempt the unit answers; 0 never
    bool link_lost_at_first_attempt;
    int attempts;
    // An answer to one of the first two attempts leaves the 1131 ticks meant for this file. The
    // third attempt and a lost link both leave 400.
    int ticks_after;
    const char* last_status;
    std::vector<std::string> messages;
};

class PromptAttemptsTest : public TransferTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptAttemptsTest, AsksThreeTimesAtMost) {
    const PromptCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    choose(pattern(2000));  // the unit is given 1011 ms, and 1131 ticks per attempt
    parameters.prompt_after_upload = true;
    every_ms([this, &c] {
        const int asked = carriage_returns_written();
        if (asked == 0) {
            return false;
        }
        if (c.link_lost_at_first_attempt) {
            // The port is closed after the first request is out, so that attempt is counted but no
            // second one can follow.
            link::close_serial(platform.serial(), platform.loop());
            return true;
        }
        if (asked == c.answered_at) {
            platform.serial().inject(">");
            return true;
        }
        // Ends the poll after the third request when the unit stays silent. Before that it keeps
        // polling, so that a row answered at the second or third attempt gets its turn.
        return asked >= 3;
    });

    transfer.upload_file();

    EXPECT_EQ(carriage_returns_written(), c.attempts);
    EXPECT_EQ(exchange.state().prompt_wait_ticks, c.ticks_after);
    EXPECT_EQ(window.last_status(), c.last_status);
    EXPECT_EQ(messages(), c.messages);
    // A wait that ends with a prompt gives no message and leaves the flag down; a wait that fails
    // gives a message and raises it.
    EXPECT_EQ(cancel_flag.raised(), !c.messages.empty());
    // The command time-out must be back at its usual value however the wait ended, or later
    // commands would inherit a changed one.
    EXPECT_EQ(exchange.CommandTimer().interval(), 14000);
}

// The first attempt shows one status text and the later ones another, which the lost link also
// leaves behind. That row expects the missing prompt to be reported before the lost link.
INSTANTIATE_TEST_SUITE_P(
    Attempts, PromptAttemptsTest,
    ::testing::Values(PromptCase{"first", 1, false, 1, 1131, kWaitingForPrompt3, {}},
                      PromptCase{"second", 2, false, 2, 1131, kWaitingForPrompt4, {}},
                      PromptCase{"third", 3, false, 3, 400, kWaitingForPrompt4, {}},
                      PromptCase{
                          "never", 0, false, 3, 400, kWaitingForPrompt4, {kNoPromptAfterUpload}},
                      PromptCase{"link_lost",
                                 0,
                                 true,
                                 1,
                                 400,
                                 kWaitingForPrompt4,
                                 {kNoPromptAfterUpload, kCommunicationsLost}}),
    sim::CaseName{});

TEST_F(TransferTest, TheCommandTimeOutOverEthernetGrowsWithTheFileDuringThePromptWait) {
    sim::UnitOptions unit;
    // A unit in loader mode answers the prompt request itself, so nothing is injected here as it
    // is in the serial tests.
    unit.start_in_loader = true;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, &unit));
    choose(pattern(2000));
    parameters.prompt_after_upload = true;
    exchange.set_try_again(true);
    std::vector<int> intervals;
    // Samples the time-out while the unit receives a line, since by the time upload_file returns
    // it has been set back.
    platform.socket().unit(kHost, kPort)->on_line = [&](const std::string&) {
        intervals.push_back(exchange.CommandTimer().interval());
    };

    transfer.upload_file();

    // The raw data makes lines of its own; the last line is the prompt request.
    ASSERT_FALSE(intervals.empty());
    // The wait for 2000 bytes, 1011 ms, is added to the usual 14000, giving 15011 during the
    // prompt request.
    EXPECT_EQ(intervals.back(), 1011 + 14000);
    EXPECT_EQ(exchange.CommandTimer().interval(), 14000);
    // The prompt wait must clear the flag that was set above.
    EXPECT_FALSE(exchange.state().TryEnetAgainFlag);
    EXPECT_FALSE(cancel_flag);
}

// --- "Send File" ----------------------------------------------------------------------------

class SendFileTest : public TransferTest {
  protected:
    // Each hook only records that it was called, so the tests can check the number of calls and,
    // for the keep-alive, their order.
    SendFileTest() {
        SendFileHooks hooks;
        hooks.set_keep_alive = [this](bool enabled) { keep_alive.push_back(enabled); };
        hooks.clear_script = [this] { ++script_clears; };
        hooks.current_dir = [] { return std::string("/bench/scripts"); };
        transfer.set_send_file_hooks(std::move(hooks));
    }

    std::vector<bool> keep_alive;
    int script_clears = 0;
};

TEST_F(SendFileTest, UploadsTheChosenFileWithoutHeaderOrPromptWait) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    const auto content = pattern(4999);
    const std::string path = dir.file("firmware.bin", content);
    platform.op().answer_file(path);
    parameters.load_address = "1000";
    parameters.version_text = "V1.02";
    // This and the cancel flag raised below are leftovers that the call has to undo: it must
    // neither wait for a prompt nor stop because of an earlier Cancel.
    parameters.prompt_after_upload = true;
    cancel_flag.raise(link::CancelReason::stop_requested);
    std::optional<presenters::ProgressView> shown;
    progress.set_observer([&](const presenters::ProgressView& view) {
        // Keeps the first visible view only, so the labels are checked as they stood when the
        // window opened.
        if (view.visible && !shown) {
            shown = view;
        }
    });

    transfer.send_chosen_file();

    const auto& box = platform.op().boxes().front();
    // The recorded chooser has the filter as its title and the starting directory, taken from the
    // current_dir hook, as its text.
    EXPECT_EQ(box.title, kScriptFileFilter);
    EXPECT_EQ(box.text, "/bench/scripts");
    EXPECT_EQ(write_sizes(), (std::vector<std::size_t>{2000, 2000, 999}));
    EXPECT_EQ(platform.serial().transmitted(), text_of(content));
    EXPECT_EQ(carriage_returns_written(), 0);
    EXPECT_FALSE(parameters.prompt_after_upload);
    EXPECT_FALSE(cancel_flag);
    EXPECT_TRUE(messages().empty());
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->BlockNameLabel, path);
    EXPECT_EQ(shown->LoadAddressLabel, "1000");
    EXPECT_EQ(shown->DateModifiedLabel, "V1.02");
    // The keep-alive is off while the file goes out and on again afterwards. Leaving out the
    // second call would keep it off for good.
    EXPECT_EQ(keep_alive, (std::vector<bool>{false, true}));
    EXPECT_EQ(script_clears, 1);
    EXPECT_EQ(window.hourglass, (std::vector<bool>{true, false}));
}

TEST_F(SendFileTest, DoesNothingWhenTheOperatorCancelsTheChooser) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    parameters.file_path = "kept.bin";

    // No file was queued as the operator's answer, which counts as cancelling. The call then has
    // to return before it touches the keep-alive, the script or the stored path.
    transfer.send_chosen_file();

    EXPECT_TRUE(platform.serial().writes().empty());
    EXPECT_TRUE(keep_alive.empty());
    EXPECT_EQ(script_clears, 0);
    EXPECT_EQ(parameters.file_path, "kept.bin");
}

TEST_F(SendFileTest, RefusesAPathLongerThanTheFieldHolds) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    // The file name alone has 300 characters. The file is never created, as the length is refused
    // before anything is opened.
    const std::string path = dir.path(std::string(300, 'p'));
    platform.op().answer_file(path);
    parameters.file_path = "kept.bin";

    transfer.send_chosen_file();

    EXPECT_EQ(messages(), (std::vector<std::string>{path_too_long(path)}));
    EXPECT_TRUE(platform.serial().writes().empty());
    EXPECT_EQ(parameters.file_path, "kept.bin");
    // Unlike a cancelled chooser, a refused path comes after the keep-alive was switched off, so
    // the refusal has to switch it on again.
    EXPECT_EQ(keep_alive, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace quillon::upload
