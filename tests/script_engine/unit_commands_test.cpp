/*
 * Runs the script commands _TC, _PC, _WP, _QC, _DY and _ST against a simulated unit and checks
 * what is sent, at what time, and which state is left behind. A test attaches a unit to a link or
 * leaves the link out, executes one line or a small script, then compares the writes, the messages
 * and the exchange state. Times come from the platform's own loop, so waits of many seconds are
 * compared to the millisecond. A result of 0 means that the command stopped the script; 1 also
 * comes back from a command that was cut short by a stop request.
 */
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "link/serial_close.h"
#include "platform/serial_port.h"
#include "script_engine/script_messages.h"
#include "tests/script_engine/script_fixture.h"
#include "tests/support/case_name.h"

namespace quillon::script {
namespace {

using ScriptUnitCommandTest = ScriptFixture;

// A tick comes to about 54.945 ms, so 135 ticks make 7418 ms and 400 make 21978. The tests expect
// these exact gaps between writes, so the constants go through the same conversion instead of
// being written out.
const std::int64_t kLoaderWaitMs = platform::ticks_to_ms(135);  // 7418
const std::int64_t kUsualWaitMs = platform::ticks_to_ms(400);   // 21978

// Milliseconds between one serial write and the next.
std::vector<std::int64_t> gaps(const std::vector<sim::FakeSerialPort::Write>& writes) {
    std::vector<std::int64_t> result;
    // Starts at the second write, since a gap needs a predecessor: n writes give n - 1 gaps, and
    // none or one gives an empty list.
    for (std::size_t i = 1; i < writes.size(); ++i) {
        result.push_back(writes[i].time - writes[i - 1].time);
    }
    return result;
}

// --- _TC ------------------------------------------------------------------------------------

TEST_F(ScriptUnitCommandTest, TestForLoaderWithTheUnitInLoaderModeNeedsOneExchange) {
    sim::UnitOptions loader;
    loader.start_in_loader = true;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, loader));
    const std::int64_t start = platform.loop().now_ms();
    EXPECT_EQ(engine.execute_line("_TC \"^M\""), 1);
    EXPECT_EQ(writes(), (std::vector<std::string>{"\r"}));
    // 1 ms passes before every command, and _TC lets another 200 ms go by before its first CR.
    EXPECT_EQ(platform.serial().writes()[0].time, start + 1 + 200);
    // The prompt comes within a few milliseconds; then the unit is given 500 ms.
    const std::int64_t elapsed = platform.loop().now_ms() - start;
    // A range, not an exact value, because the time the simulated prompt takes to arrive is part
    // of the sum.
    EXPECT_GE(elapsed, 1 + 200 + 500);
    EXPECT_LT(elapsed, 1 + 200 + 500 + 20);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(exchange.state().prompt_end_char, '>');
    // _TC works with a shorter wait of 135 ticks; the usual 400 must be in force again afterwards,
    // or later commands would give up too early.
    EXPECT_EQ(exchange.state().prompt_wait_ticks, 400);
}

TEST_F(ScriptUnitCommandTest, TestForLoaderSwitchesAUnitInItsCommandLineIntoLoaderMode) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    EXPECT_EQ(engine.execute_line("_TC \"^M\""), 1);
    EXPECT_EQ(writes(), (std::vector<std::string>{"\r", "LOADR\r\n", "\r"}));
    // The unit answers the first CR with '#', not with the awaited '>', so the whole loader wait
    // runs out before LOADR is sent. The second CR follows 500 ms later and finds the loader
    // prompt.
    EXPECT_EQ(gaps(platform.serial().writes()), (std::vector<std::int64_t>{kLoaderWaitMs, 500}));
    EXPECT_TRUE(unit().in_loader());
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(exchange.state().prompt_wait_ticks, 400);
}

TEST_F(ScriptUnitCommandTest, TestForLoaderOverEthernetSendsTheTextThenCrLf) {
    sim::UnitOptions loader;
    loader.start_in_loader = true;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, loader));
    EXPECT_EQ(engine.execute_line("_TC \"^M\""), 1);
    // The first CR is the converted ^M of the test text; CR LF is added behind it on this link. On
    // the serial link the same line sends the lone CR.
    EXPECT_EQ(platform.socket().sent(), "\r\r\n");
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(exchange.state().prompt_wait_ticks, 400);
}

// A test text longer than one command is refused on either link before anything goes out,
// and the script stops as the message says.
class ScriptUnitCommandTooLongTest : public ScriptFixture,
                                     public ::testing::WithParamInterface<bool> {};

TEST_P(ScriptUnitCommandTooLongTest, TestForLoaderRefusesATextOverTheLimitAndStops) {
    sim::UnitOptions loader;
    loader.start_in_loader = true;
    const bool over_ethernet = GetParam();
    if (over_ethernet) {
        ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, loader));
    } else {
        ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, loader));
    }

    // 400 characters are one more than fits. The _DM line behind the command would add a second
    // message if the script went on.
    EXPECT_EQ(run("_TC \"" + std::string(400, 'X') + "\"\n_DM \"after\"\n"), 0);

    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "Error! Command too long: 400 characters, at most 399 fit. Nothing "
                              "was sent. Exiting script."}));
    // Both links are checked in both rows, so nothing may slip out on the link that is not in use
    // either.
    EXPECT_TRUE(platform.serial().writes().empty());
    EXPECT_EQ(platform.socket().sent(), "");
}

INSTANTIATE_TEST_SUITE_P(Links, ScriptUnitCommandTooLongTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return row.param ? "Ethernet" : "Serial";
                         });

struct LoaderFailureCase {
    const char* name;
    sim::UnitOptions unit;
    std::string message;
};

void PrintTo(const LoaderFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptUnitCommandLoaderFailureTest : public ScriptFixture,
                                           public ::testing::WithParamInterface<LoaderFailureCase> {
};

// The first CR is attempt one. After LOADR come attempts two to four, each awaiting the loader
// prompt, and the sixth write is a last CR that awaits '#' to find out whether the unit answers at
// all.
TEST_P(ScriptUnitCommandLoaderFailureTest, FourAttemptsThenTheOtherPromptTellsWhy) {
    const LoaderFailureCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, c.unit));
    const std::int64_t start = platform.loop().now_ms();
    EXPECT_EQ(engine.execute_line("_TC \"^M\""), 0);
    EXPECT_EQ(writes(), (std::vector<std::string>{"\r", "LOADR\r\n", "\r", "\r", "\r", "\r"}));
    EXPECT_EQ(platform.serial().writes()[0].time, start + 1 + 200);
    // Gaps one and two are those of a switch into loader mode. Attempts two and three each wait in
    // vain for 7418 ms and then pause for 2500 and 2000 ms more, giving 9918 and 9418. After
    // attempt four the last CR follows without a pause.
    EXPECT_EQ(gaps(platform.serial().writes()),
              (std::vector<std::int64_t>{kLoaderWaitMs, 500, kLoaderWaitMs + 2500,
                                         kLoaderWaitMs + 2000, kLoaderWaitMs}));
    // A unit that shows '#' to the last CR is there but not in loader mode; one that stays silent
    // gets the message for no response.
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    // The prompt of the last question stays set after the failure, while the wait goes back to 400
    // ticks.
    EXPECT_EQ(exchange.state().prompt_end_char, '#');
    EXPECT_EQ(exchange.state().prompt_wait_ticks, 400);
    EXPECT_EQ(engine.state().script_line, 0u);
}

sim::UnitOptions never_loader() {
    sim::UnitOptions unit;
    unit.never_loader = true;
    return unit;
}
sim::UnitOptions silent() {
    sim::UnitOptions unit;
    unit.silent = true;
    return unit;
}

INSTANTIATE_TEST_SUITE_P(
    Units, ScriptUnitCommandLoaderFailureTest,
    ::testing::Values(LoaderFailureCase{"OnlyTheCommandPrompt", never_loader(), kNotInLoaderMode},
                      LoaderFailureCase{"NoAnswerAtAll", silent(), kNoResponseTc}),
    sim::CaseName());

// _PC stores the character in PromptChar2, and _TC copies it into prompt_end_char when it starts
// to wait. A single CR in the writes shows that '$' was recognized at once; awaiting '>' would
// have led to LOADR.
TEST_F(ScriptUnitCommandTest, TestForLoaderAwaitsThePromptSetByPc) {
    sim::UnitOptions unit;
    unit.start_in_loader = true;
    unit.loader_prompt_char = '$';
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, unit));
    EXPECT_EQ(engine.execute_line("_PC \"$\""), 1);
    EXPECT_EQ(exchange.state().prompt_end_char, '>');  // _PC itself awaits nothing
    EXPECT_EQ(engine.execute_line("_TC \"^M\""), 1);
    EXPECT_EQ(writes(), (std::vector<std::string>{"\r"}));
    EXPECT_EQ(exchange.state().prompt_end_char, '$');
}

struct PromptCharCase {
    const char* name;
    std::string line;
    char prompt;
};

void PrintTo(const PromptCharCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptUnitCommandPromptCharTest : public ScriptFixture,
                                        public ::testing::WithParamInterface<PromptCharCase> {};

// The closing quote is not needed. Without an opening quote, or with nothing behind it, the
// command is ignored: the result is still 1 and the prompt stays '>'.
TEST_P(ScriptUnitCommandPromptCharTest, TakesTheCharacterAfterTheFirstQuote) {
    EXPECT_EQ(engine.execute_line(GetParam().line), 1);
    EXPECT_EQ(exchange.state().PromptChar2, GetParam().prompt);
}

INSTANTIATE_TEST_SUITE_P(Lines, ScriptUnitCommandPromptCharTest,
                         ::testing::Values(PromptCharCase{"Quoted", "_PC \"$\"", '$'},
                                           PromptCharCase{"NoClosingQuote", "_PC \"%", '%'},
                                           PromptCharCase{"NoQuote", "_PC $", '>'},
                                           PromptCharCase{"NothingAfterTheQuote", "_PC \"", '>'}),
                         sim::CaseName());

// --- _WP ------------------------------------------------------------------------------------

TEST_F(ScriptUnitCommandTest, WaitForPromptAlternatesUntilEitherPromptAnswers) {
    ASSERT_TRUE(platform.attach_unit(
        link::LinkKind::serial));  // the unit answers '#', the awaited character is '>'
    EXPECT_EQ(engine.execute_line("_WP"), 1);
    EXPECT_EQ(writes(), (std::vector<std::string>{"\r", "\r"}));
    // The first CR awaits '>' for the full 400 ticks although the unit has answered '#'. The
    // second awaits '#' and ends the command, and that character stays set.
    EXPECT_EQ(gaps(platform.serial().writes()), (std::vector<std::int64_t>{kUsualWaitMs}));
    EXPECT_EQ(exchange.state().prompt_end_char, '#');
    EXPECT_TRUE(messages().empty());
}

TEST_F(ScriptUnitCommandTest, WaitForPromptEndsWhenCancelIsRaised) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, silent()));
    // The waits last 21978 ms each, so the fifth covers 87912 to 109890 ms and the flag raised at
    // 100000 falls into it. No sixth CR may follow.
    platform.loop().at_world(100000,
                             [this] { cancel_flag.raise(link::CancelReason::command_timeout); });
    // The result is 1 even though the script was cut short; the terminated status is what shows
    // it.
    EXPECT_EQ(run("_WP\n_SC \"after\"\n"), 1);
    EXPECT_EQ(written().find("after"), std::string::npos);
    // Raised during the fifth wait of 22 s, the flag ends _WP when that wait is over.
    EXPECT_EQ(written(), "\r\r\r\r\r");
    EXPECT_EQ(view.last_status(), kStatusTerminated);
    EXPECT_TRUE(messages().empty());
}

// With no unit attached each wait could end at once, and a loop that alternates until some prompt
// answers would never finish. The command has to notice the missing link itself.
TEST_F(ScriptUnitCommandTest, WaitForPromptWithNoLinkStopsTheScriptInsteadOfSpinning) {
    EXPECT_EQ(run("_WP\n_DM \"after\"\n"), 0);
    EXPECT_EQ(messages(), (std::vector<std::string>{kNoLinkWp}));
    EXPECT_EQ(view.last_status(), kStatusBlank);
}

// --- _QC ------------------------------------------------------------------------------------

struct QueryCase {
    const char* name;
    std::string line;
    std::vector<std::string> sent;
    // The smallest position at which a prompt character counts: 3 for a query that starts with VER
    // in capitals, 10 for others. "VER 2" still belongs to the first kind, "ver" does not.
    int prompt_min_pos;
    std::string reply;
};

void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptUnitCommandQueryTest : public ScriptFixture,
                                   public ::testing::WithParamInterface<QueryCase> {};

TEST_P(ScriptUnitCommandQueryTest, KeepsTheReplyWithoutItsLineEnds) {
    const QueryCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    EXPECT_EQ(engine.execute_line(c.line), 1);
    EXPECT_EQ(writes(), c.sent);
    // The query text and its CR are two writes, 200 ms apart.
    EXPECT_EQ(gaps(platform.serial().writes()), (std::vector<std::int64_t>{200}));
    EXPECT_EQ(exchange.state().prompt_min_pos, c.prompt_min_pos);
    EXPECT_EQ(engine.state().qc_reply, c.reply);
    EXPECT_TRUE(messages().empty());
}

// Unlike in _TC, ^M inside a query becomes a blank, not a CR, so "VER^M2" goes out as "VER 2" in
// one write.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptUnitCommandQueryTest,
    ::testing::Values(
        QueryCase{"Version", "_QC \"VER\"", {"VER", "\r"}, 3, "1.05"},
        QueryCase{"CaretMIsABlank", "_QC \"VER^M2\"", {"VER 2", "\r"}, 3, "1.05"},
        QueryCase{"OtherQuery", "_QC \"HELP\"", {"HELP", "\r"}, 10, "Unknown command: HELP"},
        QueryCase{"LowerCaseVerIsAnotherQuery",
                  "_QC \"ver\"",
                  {"ver", "\r"},
                  10,
                  "Unknown command: ver"}),
    sim::CaseName());

TEST_F(ScriptUnitCommandTest, QueryJoinsTheLinesOfAReply) {
    sim::UnitOptions unit;
    unit.version = "1.05\r\nbuild 7";
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, unit));
    engine.execute_line("_QC \"VER\"");
    // CR and LF are dropped with nothing in their place, which is why "1.05" and "build" run
    // together.
    EXPECT_EQ(engine.state().qc_reply, "1.05build 7");
}

TEST_F(ScriptUnitCommandTest, QueryWithoutAnswerEmptiesTheReplyAndSaysSo) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, silent()));
    // A leftover from an earlier query. It has to be cleared even when no answer comes, or a later
    // version check would read 2.0.
    engine.state().qc_reply = "2.0";
    EXPECT_EQ(engine.execute_line("_QC \"VER\""), 1);
    EXPECT_EQ(engine.state().qc_reply, "");
    EXPECT_EQ(messages(), (std::vector<std::string>{kNoResponseQc}));
}

TEST_F(ScriptUnitCommandTest, QueryWithNoLinkDoesNotTakeTheOldReplyForANewOne) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    engine.execute_line("_QC \"VER\"");
    ASSERT_EQ(engine.state().qc_reply, "1.05");
    // The first query succeeded, so "1.05" is still stored when the link goes away. The second
    // must end with an empty reply and a message, yet lets the script continue.
    link::close_serial(platform.serial(), platform.loop());
    EXPECT_EQ(engine.execute_line("_QC \"VER\""), 1);
    EXPECT_EQ(engine.state().qc_reply, "");
    EXPECT_EQ(messages(), (std::vector<std::string>{kNoResponseQc}));
}

TEST_F(ScriptUnitCommandTest, QueryEndedWithoutPromptKeepsOnlyTheBytesItCollected) {
    sim::UnitOptions unit;
    unit.flood_bytes = 5;  // five characters and no prompt
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, unit));
    // An earlier collection that ended without its prompt left its bytes in the buffer.
    exchange.expect_reply();
    // Fills the buffer with 900 bytes and stops without a prompt. If the next query did not start
    // from an empty collection, these would turn up in front of its five characters.
    exchange.collect_serial_block(std::vector<std::uint8_t>(900, 'S'));
    exchange.stop_collecting();
    EXPECT_EQ(engine.execute_line("_QC \"VER\""), 1);
    EXPECT_EQ(engine.state().qc_reply, "xxxxx");
}

// --- _DY ------------------------------------------------------------------------------------

struct DelayCase {
    const char* name;
    std::string line;
    std::int64_t elapsed_ms;  // including the 1 ms before every command
};

void PrintTo(const DelayCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptUnitCommandDelayTest : public ScriptFixture,
                                   public ::testing::WithParamInterface<DelayCase> {};

// The product is cut to whole milliseconds: 3 gives 13.2 and sleeps 13, 1 gives 4.4 and sleeps 4.
// One more millisecond follows the sleep, also when the number is zero, negative or missing.
TEST_P(ScriptUnitCommandDelayTest, SleepsFourPointFourTimesTheNumberWithoutHandlingEvents) {
    const std::int64_t start = platform.loop().now_ms();
    const std::int64_t pumps = platform.loop().pumps();
    EXPECT_EQ(engine.execute_line(GetParam().line), 1);
    EXPECT_EQ(platform.loop().now_ms() - start, GetParam().elapsed_ms);
    // At most four pumps are allowed even in the 44 ms row, so the sleep cannot be a loop that
    // pumps once per millisecond.
    EXPECT_LE(platform.loop().pumps() - pumps, 4);
}

INSTANTIATE_TEST_SUITE_P(Lines, ScriptUnitCommandDelayTest,
                         ::testing::Values(DelayCase{"Ten", "_DY 10", 1 + 44 + 1},
                                           DelayCase{"Three", "_DY 3", 1 + 13 + 1},
                                           DelayCase{"ExtraBlanks", "_DY    1", 1 + 4 + 1},
                                           DelayCase{"Zero", "_DY 0", 1 + 1},
                                           DelayCase{"Negative", "_DY -5", 1 + 1},
                                           DelayCase{"NoNumber", "_DY soon", 1 + 1},
                                           DelayCase{"NoBlank", "_DY10", 1},
                                           // Only blanks lead up to the number.
                                           DelayCase{"BlankAndTab", "_DY \t10", 1 + 1}),
                         sim::CaseName());

TEST_F(ScriptUnitCommandTest, DelayEndsWhenTheFrontEndAsksToStop) {
    // Undisturbed, the delay would last 440000 ms. Ending before 110 shows that the sleep looks at
    // the cancel flag while it runs; the result is 1 all the same.
    platform.loop().at_world(100, [this] { engine.request_stop(); });
    EXPECT_EQ(engine.execute_line("_DY 100000"), 1);
    EXPECT_LT(platform.loop().now_ms(), 110);
    EXPECT_EQ(cancel_flag.reason(), link::CancelReason::stop_requested);
}

// --- _ST ------------------------------------------------------------------------------------

class FakeRestart : public LinkRestart {
  public:
    explicit FakeRestart(sim::SimPlatform& platform) : platform_(platform) {}

    bool reopens = true;
    // The time of the close, then the time of the reopening; the test takes the difference.
    std::vector<std::int64_t> times;

    void close_link() override {
        times.push_back(platform_.loop().now_ms());
        link::close_serial(platform_.serial(), platform_.loop());
    }
    // The time is noted even when the port stays closed, so the pause can be checked for both
    // outcomes.
    void reopen_link() override {
        times.push_back(platform_.loop().now_ms());
        if (reopens) {
            platform_.serial().open(kCom);
        }
    }

  private:
    sim::SimPlatform& platform_;
};

// What _ST does with a front end that reopens the link, one whose link does not come back, and
// one that cannot reopen links at all.
enum class Restarter { reopens, stays_closed, none };

struct RestartCase {
    const char* name;
    Restarter restarter;
    int result;
    std::string sent;
    std::vector<std::string> messages;
};

void PrintTo(const RestartCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptRestartTest : public ScriptFixture,
                          public ::testing::WithParamInterface<RestartCase> {};

TEST_P(ScriptRestartTest, SendsTheTextAndReopensTheLinkAfterFourAndAHalfSecondsWhereItCan) {
    const RestartCase& row = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    FakeRestart restart(platform);
    restart.reopens = row.restarter == Restarter::reopens;
    // In the last row the engine gets no restarter at all. _ST must then refuse before it sends
    // the text, because a unit that resets would leave a link nobody can reopen.
    if (row.restarter != Restarter::none) {
        engine.set_link_restart(&restart);
    }

    EXPECT_EQ(engine.execute_line("_ST \"RESET^M\""), row.result);

    EXPECT_EQ(written(), row.sent);
    EXPECT_EQ(messages(), row.messages);
    if (row.restarter != Restarter::none) {
        ASSERT_EQ(restart.times.size(), 2u);
        EXPECT_EQ(restart.times[1] - restart.times[0], 4500);
    }
    // With no restarter the port was never closed, so it counts as open here too.
    EXPECT_EQ(platform.serial().is_open(), row.restarter != Restarter::stays_closed);
}

INSTANTIATE_TEST_SUITE_P(
    FrontEnds, ScriptRestartTest,
    ::testing::Values(
        RestartCase{"LinkComesBack", Restarter::reopens, 1, "RESET\r\r", {}},
        RestartCase{"LinkStaysClosed", Restarter::stays_closed, 0, "RESET\r\r", {kUnableToConnect}},
        RestartCase{"NoRestartInThisBuild", Restarter::none, 0, "", {kRestartUnavailable}}),
    sim::CaseName());

}  // namespace
}  // namespace quillon::script
