/*
 * Drives CommandExchange against a simulated platform: text is sent over a serial or Ethernet
 * link, the reply is collected in a buffer, and a prompt character, a pass limit, a time-out or a
 * lost link ends the wait. The collector tests feed blocks in and look at the buffer; the later
 * ones go through SendCmd_WaitReply, SendString and await_prompt and check what was sent, how far
 * the simulated clock moved and which messages appeared. A link has to be attached before anything
 * can be exchanged, and expect_reply must come before blocks that are fed in by hand.
 */
#include "link/command_exchange.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "link/serial_close.h"
#include "tests/link/fake_ethernet.h"
#include "tests/support/case_name.h"
#include "tests/support/sim_platform.h"

namespace quillon::link {
namespace {

using sim::FakeSocket;
using sim::UnitOptions;

constexpr const char* kCom = sim::SimPlatform::kUnitDevice;
constexpr const char* kHost = sim::SimPlatform::kUnitHost;
constexpr int kPort = sim::SimPlatform::kUnitPort;

// Member order matters, because members are built in the order they are declared: the exchange
// takes the platform and the cancel flag, and the fake Ethernet takes the exchange. That circle is
// closed in the constructor body, where the exchange is given a pointer back to the fake. The
// awaited prompt starts as PromptChar2, the '>' of the cases below.
class ExchangeTest : public ::testing::Test {
  protected:
    ExchangeTest()
        : exchange(platform.loop(), platform.serial(), platform.socket(), platform.op(),
                   platform.make_timer(), cancel_flag),
          ethernet(platform, exchange) {
        exchange.set_ethernet(&ethernet);
        exchange.set_prompt_char(exchange.state().PromptChar2);
    }

    sim::SimPlatform platform;
    link::CancelFlag cancel_flag;
    CommandExchange exchange;
    FakeEthernet ethernet;
};

// --- The collectors -----------------------------------------------------------------------

struct CollectCase {
    const char* name;
    std::vector<std::string> blocks;
    // Position in the collected reply, not in the block, below which a prompt character is taken
    // as data.
    int prompt_min_pos;
    std::string reply;  // reply_buffer up to its first zero
    bool complete;
};

class SerialCollectorTest : public ExchangeTest,
                            public ::testing::WithParamInterface<CollectCase> {};

TEST_P(SerialCollectorTest, CutsTheReplyWhereThePromptEndsTheBlock) {
    const CollectCase& c = GetParam();
    const auto& state = exchange.state();
    exchange.expect_reply();
    exchange.set_prompt_min_pos(c.prompt_min_pos);
    for (const std::string& block : c.blocks) {
        exchange.collect_serial_block(
            std::span(reinterpret_cast<const std::uint8_t*>(block.data()), block.size()));
        // Stops feeding once the reply is complete, so that a later block cannot disturb the text
        // being checked.
        if (!state.awaiting_reply) {
            break;
        }
    }
    EXPECT_EQ(exchange.reply_text(), c.reply);
    EXPECT_EQ(!state.awaiting_reply, c.complete);
    if (c.complete) {
        // Completion puts the write position back to 0 but leaves the text in the buffer, which is
        // why the reply can still be read here.
        EXPECT_EQ(state.reply_len, 0);
    }
}

// The zero goes over the last byte of the block that holds the prompt, not over the prompt itself.
// So "abc" followed by "de>fg" reads "abcde>f": the '>' stays and the 'g' is lost. Only when the
// prompt is the last byte does it vanish from the reply. Either prompt character ends a serial
// reply, as "ok#" shows.
INSTANTIATE_TEST_SUITE_P(
    Blocks, SerialCollectorTest,
    ::testing::Values(
        CollectCase{
            "BlankAfterBothPromptsIsReplacedByTheZero", {"text\r\n#> "}, 0, "text\r\n#>", true},
        CollectCase{"PromptChar1ThenPromptChar2AtTheEnd", {"text#>"}, 0, "text#", true},
        CollectCase{"PromptAsLastByteEndsTextBeforeIt", {"1.05\r\n>"}, 0, "1.05\r\n", true},
        CollectCase{"PromptChar1AloneEndsTheReply", {"ok#"}, 0, "ok", true},
        CollectCase{"PromptBelowMinPosIsData", {"#ab"}, 3, "#ab", false},
        CollectCase{"PromptAtMinPosEnds", {"ab#cd>"}, 3, "ab#cd", true},
        CollectCase{"SeveralBlocksAreContiguous", {"1.", "0", "5\r\n>"}, 0, "1.05\r\n", true},
        CollectCase{"OnlyTheBlockWithThePromptIsCut", {"abc", "de>fg"}, 0, "abcde>f", true},
        CollectCase{"OtherBytesDoNotEndIt", {"no prompt here"}, 0, "no prompt here", false}),
    sim::CaseName());

class EthernetCollectorTest : public ExchangeTest,
                              public ::testing::WithParamInterface<CollectCase> {};

// The blocks travel through the socket and the loop here instead of being handed to the collector,
// so each needs a pump to arrive.
TEST_P(EthernetCollectorTest, OnlyTheAwaitedPromptCharacterEndsTheReply) {
    const CollectCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, nullptr));
    const auto& state = exchange.state();
    exchange.expect_reply();
    exchange.set_prompt_min_pos(c.prompt_min_pos);
    for (const std::string& block : c.blocks) {
        platform.socket().inject(block);
        platform.loop().pump();
    }
    EXPECT_EQ(exchange.reply_text(), c.reply);
    EXPECT_EQ(!state.awaiting_reply, c.complete);
}

// Unlike on the serial link, a '#' is plain data while '>' is awaited, so "a#b" leaves the reply
// open. In ">1.05\r\n>" with a minimum of 3, the '>' at position 0 is kept as data and the one at
// 7 ends the reply.
INSTANTIATE_TEST_SUITE_P(
    Blocks, EthernetCollectorTest,
    ::testing::Values(
        CollectCase{"PromptChar2AtTheEndIsLeftOut", {"1.05\r\n>"}, 0, "1.05\r\n", true},
        CollectCase{"PromptChar1IsData", {"a#b"}, 0, "a#b", false},
        CollectCase{"PromptChar1ThenPromptChar2", {"text#>"}, 0, "text#", true},
        CollectCase{"PromptBelowMinPosIsData", {">1.05\r\n>"}, 3, ">1.05\r\n", true},
        CollectCase{"SeveralBlocksAreContiguous",
                    {"VER\r\n", "1.05\r\n", ">"},
                    0,
                    "VER\r\n1.05\r\n",
                    true}),
    sim::CaseName());

TEST_F(ExchangeTest, ABlockThatWouldReachPosition1000IsWrittenFromTheStart) {
    const auto& state = exchange.state();
    exchange.expect_reply();
    // 990 bytes plus the 11 of the tail would make 1001, so the tail is written from position 0.
    // Its '>' is the last byte and becomes the zero, which hides the old 'a' bytes behind it from
    // reply_text.
    exchange.collect_serial_block(std::vector<std::uint8_t>(990, 'a'));
    ASSERT_EQ(state.reply_len, 990);
    const std::string tail = "0123456789>";
    exchange.collect_serial_block(
        std::span(reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()));
    EXPECT_EQ(exchange.reply_text(), "0123456789");
    EXPECT_FALSE(state.awaiting_reply);
}

TEST_F(ExchangeTest, ArrivalsOf1000BytesOrMoreNeverTouchTheLastByte) {
    const auto& state = exchange.state();
    // The sizes lie on both sides of 1000 and go far beyond it. Position 999 has to stay zero
    // because reply_text reads up to the first zero, and a full buffer without one would have no
    // end. No block holds a prompt, so the collection stays open throughout.
    for (std::size_t size : {999u, 1000u, 1001u, 4096u, 65536u}) {
        exchange.expect_reply();
        exchange.collect_serial_block(std::vector<std::uint8_t>(size, 'z'));
        EXPECT_EQ(state.reply_buffer[999], 0) << size;
        EXPECT_LT(state.reply_len, 1000) << size;
        EXPECT_TRUE(state.awaiting_reply) << size;
    }
}

TEST_F(ExchangeTest, APromptDeepInsideALargeArrivalStillEndsTheReply) {
    std::string block(2500, 'q');
    block[1700] = '>';
    const auto& state = exchange.state();
    exchange.expect_reply();
    exchange.collect_serial_block(
        std::span(reinterpret_cast<const std::uint8_t*>(block.data()), block.size()));
    EXPECT_FALSE(state.awaiting_reply);
    EXPECT_EQ(state.reply_buffer[999], 0);
    // Pieces of 999: the second one is written from position 0, its prompt lands at 701 and
    // the zero replaces the piece's last byte at 998.
    EXPECT_EQ(exchange.reply_text(), std::string(701, 'q') + ">" + std::string(296, 'q'));
}

TEST_F(ExchangeTest, EthernetArrivalOfManyKilobytesIsCollectedInPiecesAndTheRestShown) {
    struct Terminal : TerminalSink {
        std::string shown;
        void write_bytes(std::span<const std::uint8_t> bytes) override {
            shown.append(bytes.begin(), bytes.end());
        }
    } terminal;
    exchange.link().set_terminal(&terminal);
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, nullptr));
    exchange.expect_reply();
    std::string block(3000, 'r');
    // With pieces of 999 bytes, offset 1500 falls in the second piece, which covers 999 to 1997.
    // The first 1998 bytes therefore belong to the reply and the other 1002 are left for the
    // terminal.
    block[1500] = '>';
    platform.socket().inject(block);
    platform.loop().pump();
    EXPECT_FALSE(exchange.state().awaiting_reply);
    EXPECT_EQ(exchange.state().reply_buffer[999], 0);
    // What followed the reply's piece is not lost: nobody awaits it, so the pane shows it.
    EXPECT_EQ(terminal.shown, std::string(3000 - 1998, 'r'));
}

TEST_F(ExchangeTest, EthernetTextNobodyAwaitsGoesToTheTerminalWithBackspacesRubbedOut) {
    struct Terminal : TerminalSink {
        // Kept as separate writes, since both their order and their grouping are checked.
        std::vector<std::string> writes;
        void write_bytes(std::span<const std::uint8_t> bytes) override {
            writes.emplace_back(bytes.begin(), bytes.end());
        }
    } terminal;
    exchange.link().set_terminal(&terminal);
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, nullptr));
    platform.socket().inject("ab\bc\b#");
    platform.loop().pump();
    // The text goes out whole and unchanged first. Then one " \b" follows for each backspace in
    // it, two here: a blank over the character and a step back.
    EXPECT_EQ(terminal.writes, (std::vector<std::string>{"ab\bc\b#", " \b", " \b"}));
}

// --- SendCmd_WaitReply ---------------------------------------------------------------------

TEST_F(ExchangeTest, SerialQueryDropsTheEchoAndSendsCrAfter200ms) {
    UnitOptions unit;
    unit.start_in_loader = true;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, &unit));
    exchange.set_command_text("VER");
    exchange.set_prompt_min_pos(3);
    exchange.SendCmd_WaitReply(2000);

    const auto& writes = platform.serial().writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes, "VER");
    EXPECT_EQ(writes[1].bytes, "\r");
    // The command text and its line end are two writes, with a pause between them in which the
    // unit's echo can arrive.
    EXPECT_EQ(writes[1].time - writes[0].time, 200);
    EXPECT_FALSE(exchange.state().reply_failed);
    // The echoed "VER" came in during the pause and was discarded, so the reply opens with the
    // line end that follows it.
    EXPECT_EQ(exchange.reply_text(), "\r\n1.05\r\n");
    EXPECT_FALSE(exchange.CommandTimer().enabled());
    EXPECT_EQ(platform.serial().unit(kCom)->lines(), std::vector<std::string>{"VER"});
}

TEST_F(ExchangeTest, EthernetQueryKeepsTheEchoAndSendsCrLf) {
    UnitOptions unit;
    unit.start_in_loader = true;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, &unit));
    exchange.set_command_text("VER");
    exchange.SendCmd_WaitReply(2000);
    EXPECT_EQ(platform.socket().sent(), "VER\r\n");
    EXPECT_FALSE(exchange.state().reply_failed);
    // Nothing is discarded on this link, so the echo stands at the front of the reply. Code that
    // reads replies has to allow for this difference between the links.
    EXPECT_EQ(exchange.reply_text(), "VER\r\n1.05\r\n");
}

TEST_F(ExchangeTest, WithNoLinkOpenTheWaitReturnsAtOnceAndChangesNothing) {
    UnitOptions unit;
    unit.start_in_loader = true;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, &unit));
    exchange.set_command_text("VER");
    exchange.set_prompt_min_pos(3);
    exchange.SendCmd_WaitReply(2000);
    ASSERT_EQ(exchange.reply_text(), "\r\n1.05\r\n");
    // Marks the finished exchange as failed, so that flag and text both hold known values; a
    // second call that reset either of them would show below.
    exchange.fail_reply();
    link::close_serial(platform.serial(), platform.loop());

    const auto before = platform.loop().now_ms();
    exchange.SendCmd_WaitReply(2000);
    EXPECT_EQ(platform.loop().now_ms(), before);
    EXPECT_TRUE(exchange.state().reply_failed);
    EXPECT_EQ(exchange.reply_text(), "\r\n1.05\r\n");
    EXPECT_FALSE(exchange.CommandTimer().enabled());
}

struct PassLimitCase {
    // The pass (1-based) whose pump delivers the prompt. What arrives before the first pass
    // is discarded with the echo.
    int arrival_pass;
    bool failed;
};

class PassLimitTest : public ExchangeTest, public ::testing::WithParamInterface<PassLimitCase> {};

TEST_P(PassLimitTest, TheLastPassEndsTheWaitAsFailedEvenWhenTheReplyCompletedInIt) {
    constexpr int kLimit = 50;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    exchange.set_command_text("X");
    // The first pass comes after the 200 ms pause, and each pass takes one millisecond. Pass N
    // therefore pumps at first_pass + N - 1: for 49 the prompt is injected 48 ms after the first
    // pass.
    const std::int64_t first_pass = platform.loop().now_ms() + 200;
    platform.loop().at_world(first_pass + GetParam().arrival_pass - 1,
                             [this] { platform.serial().inject("ok>"); });
    exchange.SendCmd_WaitReply(kLimit);
    EXPECT_EQ(exchange.state().reply_failed, GetParam().failed);
    // Running out of passes also ends the collection: this holds for pass 51, whose prompt comes
    // after the wait is over.
    EXPECT_FALSE(exchange.state().awaiting_reply);
    EXPECT_TRUE(platform.op().boxes().empty());
}

// The limit is 50, so 49 is the last pass in which a reply still counts. In pass 50 the reply
// completes and is failed all the same.
INSTANTIATE_TEST_SUITE_P(Passes, PassLimitTest,
                         ::testing::Values(PassLimitCase{2, false}, PassLimitCase{49, false},
                                           PassLimitCase{50, true}, PassLimitCase{51, true}));

TEST_F(ExchangeTest, SerialCommandTimeoutShowsTheMessageAndRaisesCancel) {
    UnitOptions unit;
    unit.silent = true;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, &unit));
    exchange.set_command_text("VER");
    const auto start = platform.loop().now_ms();
    // So many passes that the limit cannot be reached first; the command timer has to end this
    // wait.
    exchange.SendCmd_WaitReply(1000000);
    // The pass whose pump ran the time-out still sleeps its millisecond.
    EXPECT_EQ(platform.loop().now_ms() - start, 15001);
    EXPECT_EQ(platform.op().messages(), std::vector<std::string>{kCommandTimeout});
    EXPECT_EQ(cancel_flag.reason(), CancelReason::command_timeout);
    EXPECT_TRUE(exchange.state().reply_failed);
    // The collection goes on until a prompt or the next exchange: only the wait ended.
    EXPECT_TRUE(exchange.state().awaiting_reply);
    EXPECT_FALSE(exchange.CommandTimer().enabled());
}

TEST_F(ExchangeTest, ReplyFailedIsSetOnlyAfterTheOperatorClosesTheTimeoutBox) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    // Starts as true so that the test fails if the box never opens and the hook is never run.
    bool failed_while_open = true;
    platform.op().while_message_open = [&](const std::string&) {
        failed_while_open = exchange.state().reply_failed;
    };
    exchange.set_command_text("VER");
    exchange.SendCmd_WaitReply(1000000);
    EXPECT_FALSE(failed_while_open);
    EXPECT_TRUE(exchange.state().reply_failed);
}

TEST_F(ExchangeTest, FirstEthernetTimeoutReconnectsSilentlyAndTheSecondShowsTheMessage) {
    UnitOptions unit;
    unit.silent = true;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, &unit));
    exchange.set_command_text("VER");

    exchange.SendCmd_WaitReply(1000000);
    EXPECT_EQ(ethernet.retries, 1);
    // This flag outlives the wait and marks the one silent reconnection as used, which is why the
    // next time-out takes the other branch and shows the message.
    EXPECT_TRUE(exchange.state().TryEnetAgainFlag);
    EXPECT_TRUE(platform.op().boxes().empty());
    EXPECT_FALSE(cancel_flag);
    // The new link's CR is no answer to the command: the wait that it cut short has failed.
    EXPECT_TRUE(exchange.state().reply_failed);
    // The command and its line end, then the single CR from the new link. The command itself is
    // not sent again.
    EXPECT_EQ(platform.socket().sent(), "VER\r\n\r");

    exchange.SendCmd_WaitReply(1000000);
    EXPECT_EQ(ethernet.retries, 1);
    EXPECT_EQ(platform.op().messages(), std::vector<std::string>{kCommandTimeout});
    EXPECT_TRUE(cancel_flag);
    EXPECT_TRUE(exchange.state().reply_failed);
}

TEST_F(ExchangeTest, LosingTheEthernetLinkEndsTheWaitAsFailed) {
    UnitOptions unit;
    unit.silent = true;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, &unit));
    platform.loop().at_world(platform.loop().now_ms() + 500, [this] { platform.socket().drop(); });
    exchange.set_command_text("VER");
    exchange.SendCmd_WaitReply(6000);
    EXPECT_TRUE(exchange.state().reply_failed);
    EXPECT_FALSE(exchange.state().awaiting_reply);
    // The link drops after 500 ms, so an end before 1000 shows that the loss ended the wait and
    // not the 6000 passes. The bound is on the clock itself, not on a difference, so it relies on
    // the test starting near zero.
    EXPECT_LT(platform.loop().now_ms(), 1000);
    EXPECT_TRUE(platform.op().boxes().empty());
}

// --- SendString and the stored command ------------------------------------------------------

TEST_F(ExchangeTest, ATextThatDoesNotFitTheFreeOutputSpaceIsNotSent) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    // Keeps written bytes in the output buffer, so that the free space stays at 96 while the two
    // sends are tried.
    platform.serial().stall_output(true);
    ASSERT_TRUE(platform.serial().write(std::string(4000, 'd')));
    const std::size_t free_space = platform.serial().out_free();
    ASSERT_EQ(free_space, 96u);

    exchange.SendString(std::string(free_space, 'e'));  // equal to the free space: refused
    EXPECT_EQ(platform.op().messages(), std::vector<std::string>{kOutputBufferOverflow});
    EXPECT_EQ(platform.serial().out_used(), 4000u);

    // A text has to be strictly shorter than the free space. 95 bytes go in and bring the buffer
    // to 4095, and the message count stays at 1.
    exchange.SendString(std::string(free_space - 1, 'e'));
    EXPECT_EQ(platform.op().messages().size(), 1u);
    EXPECT_EQ(platform.serial().out_used(), 4095u);
}

TEST_F(ExchangeTest, TheSerialLinkWinsWhenBothAreOpen) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, nullptr));
    exchange.SendString("ABC");
    EXPECT_EQ(platform.serial().writes().back().bytes, "ABC");
    EXPECT_EQ(platform.socket().sent(), "");
}

TEST_F(ExchangeTest, ASocketTakingPartOfEachSendStillGetsEveryByteInOrder) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, nullptr));
    // At three bytes a send, the 24 characters need at least eight sends, so SendString has to
    // carry on from where the last one stopped without skipping or repeating a byte.
    platform.socket().set_send_limit(3);
    platform.socket().set_busy_every(2);
    exchange.SendString("LF 1000 5000 3a7f V1.02\r");
    EXPECT_EQ(platform.socket().sent(), "LF 1000 5000 3a7f V1.02\r");
}

TEST_F(ExchangeTest, ACommandLongerThanTheStoreIsRefusedNotCut) {
    ASSERT_TRUE(exchange.set_command_text("VER"));
    EXPECT_TRUE(exchange.set_command_text(std::string(399, 'a')));
    EXPECT_EQ(exchange.state().command_text.size(), 399u);
    // 399 characters is the longest command that is kept. At 400 the call returns false, tells the
    // operator and leaves the earlier command in place, so a caller that ignores the result would
    // go on with the old text.
    EXPECT_FALSE(exchange.set_command_text(std::string(400, 'b')));
    EXPECT_EQ(exchange.state().command_text, std::string(399, 'a'));
    ASSERT_EQ(platform.op().messages().size(), 1u);
    EXPECT_NE(platform.op().messages()[0].find("400 characters"), std::string::npos);
}

TEST_F(ExchangeTest, ResendSendsTheStoredCommandOnlyWhenALinkIsOpen) {
    exchange.set_command_text("VER");
    exchange.resend_cmd();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    exchange.resend_cmd();
    // One write in all: the call made without a link was dropped, not held back until the port
    // opened. Only the stored text goes out, with no line end added.
    ASSERT_EQ(platform.serial().writes().size(), 1u);
    EXPECT_EQ(platform.serial().writes()[0].bytes, "VER");
}

// --- await_prompt ------------------------------------------------------------------

struct SerialPromptCase {
    const char* name;
    bool probing;
    int ticks;
    bool unit_answers;
    bool arrived;
    // Compared only when no prompt arrives, so the 0 in the answered cases is not an expected
    // time.
    std::int64_t waited_ms;
};

class SerialPromptTest : public ExchangeTest,
                         public ::testing::WithParamInterface<SerialPromptCase> {};

TEST_P(SerialPromptTest, WaitsForThePromptCharacterInTicks) {
    const SerialPromptCase& c = GetParam();
    UnitOptions unit;
    unit.start_in_loader = true;
    unit.silent = !c.unit_answers;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, &unit));
    // An optional, so that probing can be switched on conditionally and still last until the end
    // of the test.
    std::optional<CommandExchange::ProbingScope> probing;
    if (c.probing) {
        probing.emplace(exchange);
    }
    exchange.set_prompt_wait_ticks(c.ticks);
    const auto start = platform.loop().now_ms();
    EXPECT_EQ(exchange.await_prompt("\r"), c.arrived);
    if (!c.arrived) {
        EXPECT_EQ(platform.loop().now_ms() - start, c.waited_ms);
    }
    EXPECT_EQ(platform.serial().writes().back().bytes, "\r");
    EXPECT_FALSE(exchange.CommandTimer().enabled());
}

// A tick comes to about 54.945 ms: 135 of them make 7417.6, so 7418. While probing, the configured
// 400 ticks are set aside and the wait gives up after 8, at 440 ms.
INSTANTIATE_TEST_SUITE_P(
    Waits, SerialPromptTest,
    ::testing::Values(SerialPromptCase{"ProbeAnswered", true, 400, true, true, 0},
                      SerialPromptCase{"ProbeWaits8Ticks", true, 400, false, false, 440},
                      SerialPromptCase{"Waits135Ticks", false, 135, false, false, 7418},
                      SerialPromptCase{"Waits400Ticks", false, 400, false, false, 21978},
                      SerialPromptCase{"Answered", false, 400, true, true, 0}),
    sim::CaseName());

TEST_F(ExchangeTest, TheSerialPromptWaitConsumesWhatItExaminesAndFlushesTheRest) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    std::string delivered;
    platform.serial().add_data_handler(
        [&](std::span<const std::uint8_t> bytes) { delivered.append(bytes.begin(), bytes.end()); });
    platform.loop().at_world(50, [this] { platform.serial().inject("\r\nhello>tail"); });
    EXPECT_TRUE(exchange.await_prompt("\r"));
    // Gives the loop time to deliver anything still queued. Without it, a "tail" left in the input
    // could go unnoticed.
    platform.loop().run_for(10);
    EXPECT_EQ(delivered, "");
    EXPECT_FALSE(exchange.state().awaiting_reply);
}

TEST_F(ExchangeTest, ThePromptCharacterIsCaseSensitiveAndOnlyTheAwaitedOneCounts) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));
    platform.loop().at_world(10, [this] { platform.serial().inject("#"); });
    const CommandExchange::ProbingScope probing(exchange);
    // The same '#' would end a reply in the serial collector; this wait looks for the one awaited
    // character only.
    EXPECT_FALSE(exchange.await_prompt("\r"));  // awaiting '>', a '#' came
}

TEST_F(ExchangeTest, EthernetPromptWaitSendsCrThenCrLfAndCollectsTheReply) {
    UnitOptions unit;
    unit.start_in_loader = true;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, &unit));
    // Set to a value other than 0 so that the reset checked at the end can be seen.
    exchange.set_prompt_min_pos(7);
    EXPECT_TRUE(exchange.await_prompt("\r"));
    // The text passed in is itself a CR, and the CR LF after it is the usual Ethernet line end.
    EXPECT_EQ(platform.socket().sent(), "\r\r\n");
    // The text passed in replaces the stored command, so a resend_cmd after this wait would send
    // the CR and not the earlier command.
    EXPECT_EQ(exchange.state().command_text, "\r");
    EXPECT_EQ(exchange.state().prompt_min_pos, 0);
}

TEST_F(ExchangeTest, EthernetPromptWaitUsesTheShortPassLimitWhileProbing) {
    UnitOptions unit;
    unit.silent = true;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, &unit));
    for (bool probing : {true, false}) {
        // Declared inside the loop so that the first round's probing has ended before the second
        // round measures the ordinary limit.
        std::optional<CommandExchange::ProbingScope> scope;
        if (probing) {
            scope.emplace(exchange);
        }
        const auto start = platform.loop().now_ms();
        EXPECT_FALSE(exchange.await_prompt("\r"));
        // 200 ms before the line end, the passes, then the 100 ms pause after the wait.
        EXPECT_EQ(platform.loop().now_ms() - start, 200 + (probing ? 280 : 6000) + 100);
    }
    EXPECT_TRUE(platform.op().boxes().empty());
}

TEST_F(ExchangeTest, WithNoLinkThePromptWaitTriesToConnectOnceThenGivesUp) {
    // The peer refuses, so the one attempt fails and the wait must return false without trying
    // again or sending anything.
    platform.socket().add_peer(kHost, kPort, FakeSocket::PeerKind::refuses);
    EXPECT_FALSE(exchange.await_prompt("\r"));
    EXPECT_EQ(ethernet.connects, 1);
    EXPECT_EQ(platform.socket().sent(), "");
}

TEST_F(ExchangeTest, WithNoLinkThePromptWaitUsesTheConnectionItMakes) {
    UnitOptions unit;
    unit.start_in_loader = true;
    // The unit sits behind a peer that no link has been opened to, so the prompt can arrive only
    // over the connection that the wait makes itself.
    platform.socket().add_peer(kHost, kPort, FakeSocket::PeerKind::accepts, &unit);
    EXPECT_TRUE(exchange.await_prompt("\r"));
    EXPECT_EQ(ethernet.connects, 1);
}

}  // namespace
}  // namespace quillon::link
