// What each sender does when the socket does not take its bytes at once: the command
// exchange, the transfer's blocks and the terminal pane's keys have each always had a way of
// their own, and each must keep it to the pass, to the millisecond and to the message.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/presenters/progress_presenter.h"
#include "link/command_exchange.h"
#include "link/keep_alive.h"
#include "terminal/terminal_keys.h"
#include "terminal/terminal_pane.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"
#include "upload/transfer.h"
#include "upload/transfer_messages.h"
#include "upload/upload_parameters.h"

namespace quillon {
namespace {

using link::CancelReason;

// How the socket behaves towards the sender.
struct SocketBehaviour {
    std::size_t send_limit = 0;  // 0: takes everything offered
    int busy_every = 0;          // every n-th send is refused; 0: none, 1: all
    std::optional<int> drop_after_ms;
    std::optional<int> stop_after_ms;  // the operator asks for a stop
};

constexpr SocketBehaviour kTakesAll{0, 0, std::nullopt, std::nullopt};

// One unit reached over Ethernet with nobody answering, the exchange and the transfer
// sharing the run's cancel_flag as in the tool, and a run under way.
class SocketSendTest : public ::testing::Test {
  protected:
    SocketSendTest()
        : exchange(platform.loop(), platform.serial(), platform.socket(), platform.op(),
                   platform.make_timer(), cancel_flag),
          transfer(platform.loop(), platform.serial(), platform.socket(), platform.op(), exchange,
                   window, cancel_flag, parameters) {
        transfer.set_progress(&progress);
    }

    void arrange(const SocketBehaviour& behaviour) {
        ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, nullptr));
        platform.socket().set_send_limit(behaviour.send_limit);
        platform.socket().set_busy_every(behaviour.busy_every);
        start_ms = platform.loop().now_ms();
        if (behaviour.drop_after_ms) {
            platform.loop().at_world(start_ms + *behaviour.drop_after_ms,
                                     [this] { platform.socket().drop(); });
        }
        if (behaviour.stop_after_ms) {
            const std::int64_t stop_at = start_ms + *behaviour.stop_after_ms;
            exchange.set_stop_request(
                [this, stop_at] { return platform.loop().now_ms() >= stop_at; });
        }
    }
    std::int64_t elapsed_ms() { return platform.loop().now_ms() - start_ms; }

    sim::SimPlatform platform;

    link::CancelFlag cancel_flag;
    presenters::ProgressPresenter progress{
        [this] { cancel_flag.raise(link::CancelReason::stop_requested); }};
    link::CommandExchange exchange;
    sim::RecordingMainWindow window;
    upload::UploadParameters parameters;
    upload::Transfer transfer;
    std::int64_t start_ms = 0;
};

// --- The command exchange ---------------------------------------------------------------

struct CommandSendCase {
    const char* name;
    SocketBehaviour socket;
    std::string text;
    std::size_t bytes_sent;
    std::int64_t elapsed_ms;
    CancelReason cancel;
    friend void PrintTo(const CommandSendCase& c, std::ostream* out) { *out << c.name; }
};

class CommandSendTest : public SocketSendTest,
                        public ::testing::WithParamInterface<CommandSendCase> {};

// The exchange never tells the operator about the socket: a command that did not go out
// whole is answered by the command time-out.
TEST_P(CommandSendTest, GivesTheSocket15000PassesOf1msInAllThenDropsTheRestSilently) {
    const CommandSendCase& c = GetParam();
    arrange(c.socket);
    const link::CommandExchange::RunScope run(exchange);

    exchange.SendString(c.text);

    EXPECT_EQ(platform.socket().sent(), c.text.substr(0, c.bytes_sent));
    EXPECT_EQ(elapsed_ms(), c.elapsed_ms);
    EXPECT_TRUE(platform.op().messages().empty());
    EXPECT_EQ(cancel_flag.reason(), c.cancel);
}

INSTANTIATE_TEST_SUITE_P(
    Socket, CommandSendTest,
    ::testing::Values(
        CommandSendCase{"taken_at_once", kTakesAll, "VER\r", 4, 0, CancelReason::none},
        CommandSendCase{"refused_for_good",
                        {0, 1, std::nullopt, std::nullopt},
                        "VER\r",
                        0,
                        14999,
                        CancelReason::none},
        // The passes are counted over the whole text: bytes taken in between do not start
        // them afresh, so a socket that keeps refusing every other send cuts a long text.
        CommandSendCase{"taking_one_byte_between_refusals",
                        {1, 2, std::nullopt, std::nullopt},
                        std::string(16000, 'x'),
                        15000,
                        14999,
                        CancelReason::none},
        CommandSendCase{"a_stop_ends_the_passes",
                        {0, 1, std::nullopt, 50},
                        "VER\r",
                        0,
                        50,
                        CancelReason::stop_requested},
        CommandSendCase{"a_lost_link_ends_the_passes",
                        {0, 1, 30, std::nullopt},
                        "VER\r",
                        0,
                        30,
                        CancelReason::none}),
    sim::CaseName{});

// --- The transfer's blocks --------------------------------------------------------------

struct BlockSendCase {
    const char* name;
    SocketBehaviour socket;
    std::size_t block;
    bool sent_whole;
    std::int64_t elapsed_ms;
    std::vector<std::string> messages;
    CancelReason cancel;
    friend void PrintTo(const BlockSendCase& c, std::ostream* out) { *out << c.name; }
};

class BlockSendTest : public SocketSendTest, public ::testing::WithParamInterface<BlockSendCase> {};

// A block waits 1 ms before it goes and 1 ms after, and a socket that takes nothing for 15000
// passes of 1 ms in a row fails the upload.
TEST_P(BlockSendTest, GivesTheSocket15000IdlePassesInARowAndSaysWhyTheBlockFailed) {
    const BlockSendCase& c = GetParam();
    arrange(c.socket);
    const link::CommandExchange::RunScope run(exchange);
    std::vector<std::uint8_t> block(c.block);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i * 7);
    }

    EXPECT_EQ(transfer.SendByte(block), c.sent_whole);

    if (c.sent_whole) {
        EXPECT_EQ(platform.socket().sent(), std::string(block.begin(), block.end()));
    } else {
        EXPECT_LT(platform.socket().sent().size(), block.size());
    }
    EXPECT_EQ(elapsed_ms(), c.elapsed_ms);
    EXPECT_EQ(platform.op().messages(), c.messages);
    EXPECT_EQ(cancel_flag.reason(), c.cancel);
}

INSTANTIATE_TEST_SUITE_P(Socket, BlockSendTest,
                         ::testing::Values(
                             BlockSendCase{
                                 "taken_at_once", kTakesAll, 4000, true, 2, {}, CancelReason::none},
                             BlockSendCase{"refused_for_good",
                                           {0, 1, std::nullopt, std::nullopt},
                                           4000,
                                           false,
                                           15000,
                                           {upload::kSocketTakesNothing},
                                           CancelReason::upload_failed},
                             // Every byte taken starts the idle passes afresh: 30000 refusals in
                             // all, never two in a row, and the block goes out whole.
                             BlockSendCase{"taking_one_byte_between_refusals",
                                           {1, 2, std::nullopt, std::nullopt},
                                           30001,
                                           true,
                                           30002,
                                           {},
                                           CancelReason::none},
                             BlockSendCase{"a_stop_ends_the_block_without_a_word",
                                           {0, 1, std::nullopt, 50},
                                           4000,
                                           false,
                                           50,
                                           {},
                                           CancelReason::stop_requested},
                             // The upload's own message says that the file did not arrive whole.
                             BlockSendCase{"a_lost_link_ends_the_block_without_a_word",
                                           {0, 1, 30, std::nullopt},
                                           4000,
                                           false,
                                           30,
                                           {},
                                           CancelReason::link_lost_during_upload}),
                         sim::CaseName{});

// --- The terminal pane's keys -----------------------------------------------------------

struct KeySendCase {
    const char* name;
    SocketBehaviour socket;
    std::string typed;
    std::string sent;
    friend void PrintTo(const KeySendCase& c, std::ostream* out) { *out << c.name; }
};

class KeySendTest : public SocketSendTest, public ::testing::WithParamInterface<KeySendCase> {
  protected:
    KeySendTest()
        : keep_alive(exchange, platform.make_timer()), keys(exchange.link(), keep_alive, pane) {}

    link::KeepAlive keep_alive;
    app::TerminalPane pane;
    app::TerminalKeys keys;
};

// A key is offered to the socket twice at most, with no pause, and is echoed in the pane
// whether the socket took it or not.
TEST_P(KeySendTest, OffersTheKeyOnceMoreAtOnceAndEchoesItAnyway) {
    const KeySendCase& c = GetParam();
    arrange(c.socket);

    for (const char key : c.typed) {
        keys.AdTerminal1KeyPress(static_cast<std::uint8_t>(key));
    }

    EXPECT_EQ(platform.socket().sent(), c.sent);
    EXPECT_EQ(elapsed_ms(), 0);
    EXPECT_EQ(pane.screen().row(0).substr(0, c.typed.size()), c.typed);
    EXPECT_TRUE(platform.op().messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Socket, KeySendTest,
    ::testing::Values(
        KeySendCase{"taken_at_once", kTakesAll, "abc", "abc"},
        KeySendCase{"every_second_send_refused", {0, 2, std::nullopt, std::nullopt}, "abc", "abc"},
        KeySendCase{"every_third_send_refused", {0, 3, std::nullopt, std::nullopt}, "abcd", "abcd"},
        KeySendCase{"refused_for_good", {0, 1, std::nullopt, std::nullopt}, "abc", ""}),
    sim::CaseName{});

}  // namespace
}  // namespace quillon
