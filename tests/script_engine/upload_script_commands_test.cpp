/*
 * Runs the load commands _LF, _LA, _LV and _LD, with their options _LP, _LT and _LC, through the
 * real script engine and transfer against a simulated unit. The fixture joins all parts around one
 * exchange, one set of upload parameters and one cancel flag. A script names a file, an address
 * and a version in that order; each step admits the next, and _LD then sends a header and the
 * data, or the bare data if the chain is incomplete. Tests compare the serial writes, the file the
 * unit stored, the messages and the state flags. Many failures still return 1, so outcome, status
 * and failed_loads have to be looked at as well.
 */
#include "script_engine/upload_script_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "app/presenters/progress_presenter.h"
#include "script_engine/script_engine.h"
#include "script_engine/script_messages.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"
#include "tests/support/temp_dir.h"
#include "upload/transfer.h"
#include "upload/transfer_messages.h"

namespace quillon::script {
namespace {

constexpr const char* kCom = sim::SimPlatform::kUnitDevice;
constexpr const char* kHost = sim::SimPlatform::kUnitHost;
constexpr int kPort = sim::SimPlatform::kUnitPort;
constexpr const char* kNoPromptBeforeUpload =
    "Error! Unable to receive prompt before upload.... Exiting script.";

std::vector<unsigned char> filled(std::size_t count, unsigned char value) {
    return std::vector<unsigned char>(count, value);
}

// 5000 bytes whose sum is 0x3a7f: 4975 threes and 25 twos.
std::vector<unsigned char> example_file() {
    auto bytes = filled(5000, 3);
    std::fill(bytes.end() - 25, bytes.end(), 2);
    return bytes;
}

// 131 is odd, so the first term runs through all 256 byte values before it repeats, control and
// prompt characters included. The second term adds 1 every 997 bytes, so blocks at different
// offsets differ and a lost or swapped one shows: byte 1 is 131, byte 2 is 6, byte 997 is 48.
std::vector<unsigned char> pattern(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 131 + i / 997);
    }
    return bytes;
}

// The search resumes behind the inserted text, so a replacement that contains the marker is not
// replaced again. The marker must not be empty: it would match at every position and the loop
// would never end.
std::string replaced(std::string text, const std::string& marker, const std::string& by) {
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + by.size())) {
        text.replace(at, marker.size(), by);
    }
    return text;
}

// The script engine with the load commands, the transfer and the progress window, wired as in
// the tool: all of them share the run's cancel_flag.
class UploadScriptTest : public ::testing::Test {
  public:
    // Members are built in the order of their declaration, not of this list. Each one takes
    // references to those declared before it, so platform and cancel_flag have to stay ahead of
    // exchange, and parameters ahead of transfer and commands.
    UploadScriptTest()
        : exchange(platform.loop(), platform.serial(), platform.socket(), platform.op(),
                   platform.make_timer(), cancel_flag),
          engine(platform.loop(), platform.op(), exchange, window, cancel_flag),
          transfer(platform.loop(), platform.serial(), platform.socket(), platform.op(), exchange,
                   window, cancel_flag, parameters),
          commands(platform.loop(), platform.op(), exchange, transfer, parameters) {
        transfer.set_progress(&progress);
        // Makes the loader prompt the awaited one from the start, so the scripts here need no _TC
        // first. Tests that want another prompt set it after the unit is attached.
        exchange.set_prompt_char(exchange.state().PromptChar2);
        engine.set_upload_commands(&commands);
    }

    // Static and public, because the case tables outside the class call it while no fixture
    // exists.
    static sim::UnitOptions loader_unit() {
        sim::UnitOptions unit;
        unit.start_in_loader = true;
        return unit;
    }

    // Runs `text` as a script file; every {f} in it names `file`.
    int run(const std::string& text, const std::string& file = {}) {
        const std::string script = replaced(text, "{f}", file);
        return engine.run_file(dir.file("load.sld", {script.begin(), script.end()}));
    }

    // The serial writes, the prompt requests (a lone CR) left out: command lines as they
    // are, the file's blocks as # and their size.
    std::vector<std::string> sent() {
        // A write counts as a command line when it ends in CR. This works for example_file, whose
        // bytes are only 2 and 3; a data block that happened to end in 13 would be listed as text
        // instead of by size.
        std::vector<std::string> summary;
        for (const auto& write : platform.serial().writes()) {
            if (write.bytes == "\r") {
                continue;
            }
            summary.push_back(!write.bytes.empty() && write.bytes.back() == '\r'
                                  ? write.bytes
                                  : "#" + std::to_string(write.bytes.size()));
        }
        return summary;
    }
    // Takes the first write that is longer than one byte and ends in CR. LOADR ends in LF and
    // prompt requests are a single byte, so neither is taken for the header. Empty when no header
    // went out.
    std::optional<sim::FakeSerialPort::Write> header_write() {
        for (const auto& write : platform.serial().writes()) {
            if (write.bytes.size() > 1 && write.bytes.back() == '\r') {
                return write;
            }
        }
        return std::nullopt;
    }
    std::vector<std::string> messages() { return platform.op().messages(); }

    sim::SimPlatform platform;

    link::CancelFlag cancel_flag;
    // Its callback raises the same flag that the engine, the exchange and the transfer watch, so
    // one stop request reaches all of them.
    presenters::ProgressPresenter progress{
        [this] { cancel_flag.raise(link::CancelReason::stop_requested); }};
    link::CommandExchange exchange;
    sim::RecordingMainWindow window;
    ScriptEngine engine;
    upload::UploadParameters parameters;
    upload::Transfer transfer;
    UploadScriptCommands commands;
    sim::TempDir dir;
};

// --- The header ------------------------------------------------------------------------------

struct HeaderCase {
    const char* name;
    std::vector<unsigned char> content;
    const char* script;
    const char* header;
    // False where _LC replaced the load command by something the unit model does not know. The
    // header and data still go out and the run still returns 1, but nothing is stored.
    bool unit_takes_it;
};

class UploadHeaderTest : public UploadScriptTest,
                         public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(UploadHeaderTest, AnnouncesTheFileThenSendsItAfterTheUnitHasPrepared) {
    const HeaderCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, loader_unit()));
    const std::string file = dir.file("data.bin", c.content);

    EXPECT_EQ(run(c.script, file), 1);

    const auto header = header_write();
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->bytes, c.header);
    // The unit has 2.6 s to prepare, the progress window 0.1 s to be drawn.
    const auto& writes = platform.serial().writes();
    // Skips the lone CRs that ask for the prompt. The empty file goes through the same check, so a
    // write other than a CR has to follow its header too.
    const auto data = std::find_if(writes.begin(), writes.end(), [&](const auto& write) {
        return write.time > header->time && write.bytes != "\r";
    });
    ASSERT_NE(data, writes.end());
    // 2600 ms plus 100 ms, exact because the simulated clock moves only by the waits that are
    // asked for.
    EXPECT_EQ(data->time - header->time, 2700);
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(cancel_flag);
    const auto& stored = platform.serial().unit(kCom)->stored();
    if (c.unit_takes_it) {
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].data, c.content);
        EXPECT_TRUE(stored[0].checksum_ok());
    } else {
        EXPECT_TRUE(stored.empty());
    }
}

// The header is command, address, size in decimal, checksum in hexadecimal, version. The checksum
// is the byte sum kept to 16 bits: 257 * 255 = 65535 is ffff, and 258 * 255 = 65790 leaves 254, fe
// without leading zeros. The version is put in capitals, the address is sent as typed, and "date "
// with its trailing blank is no keyword.
INSTANTIATE_TEST_SUITE_P(
    Headers, UploadHeaderTest,
    ::testing::Values(
        HeaderCase{"example", example_file(), "_LF {f}\n_LA 1000\n_LV V1.02\n_LD\n",
                   "LF 1000 5000 3a7f V1.02\r", true},
        HeaderCase{
            "empty_file", {}, "_LF {f}\n_LA 1000\n_LV V1.02\n_LD\n", "LF 1000 0 0 V1.02\r", true},
        HeaderCase{"checksum_ffff", filled(257, 0xFF), "_LF {f}\n_LA 1000\n_LV V1.02\n_LD\n",
                   "LF 1000 257 ffff V1.02\r", true},
        HeaderCase{"checksum_wraps_to_fe", filled(258, 0xFF), "_LF {f}\n_LA 1000\n_LV V1.02\n_LD\n",
                   "LF 1000 258 fe V1.02\r", true},
        HeaderCase{"version_in_upper_case", example_file(),
                   "_LF {f}\n_LA 0x8000\n_LV rel-b.2\n_LD\n", "LF 0x8000 5000 3a7f REL-B.2\r",
                   true},
        HeaderCase{"date_with_a_blank_is_no_keyword", example_file(),
                   "_LF {f}\n_LA 1000\n_LV date \n_LD\n", "LF 1000 5000 3a7f DATE \r", true},
        HeaderCase{"load_command_from_lc", example_file(),
                   "_LC \"LOAD\"\n_LF {f}\n_LA 1000\n_LV V1.02\n_LD\n",
                   "LOAD 1000 5000 3a7f V1.02\r", false},
        HeaderCase{"empty_load_command_starts_with_a_blank", example_file(),
                   "_LC \"\"\n_LF {f}\n_LA 1000\n_LV V1.02\n_LD\n", " 1000 5000 3a7f V1.02\r",
                   false}),
    sim::CaseName{});

TEST_F(UploadScriptTest, DateInAnyCaseSendsTheFilesDateText) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, loader_unit()));
    const std::string file = dir.file("data.bin", example_file());

    EXPECT_EQ(run("_LF {f}\n_LA 1000\n_LV dAtE\n_LD\n", file), 1);

    const auto& stored = platform.serial().unit(kCom)->stored();
    ASSERT_EQ(stored.size(), 1u);
    // The text depends on the file's date, so the test compares with what the parameters hold and
    // only asks that the keyword is gone and an underscore is in it.
    EXPECT_EQ(stored[0].version, parameters.version_text);
    EXPECT_NE(parameters.version_text, "DATE");
    EXPECT_NE(parameters.version_text.find('_'), std::string::npos);
}

// --- The chain of steps ----------------------------------------------------------------------

struct ChainCase {
    const char* name;
    const char* script;
    std::vector<std::string> sent;
    // The three flags are the links of the chain as they stand after the script: _LF sets
    // file_found, _LA turns it into checksum_done, _LV turns that into header_ready, and _LD uses
    // up the last.
    bool file_found;
    bool checksum_done;
    bool header_ready;
    std::vector<std::string> messages;  // {f} names the file
};

class UploadChainTest : public UploadScriptTest, public ::testing::WithParamInterface<ChainCase> {};

// The flags are compared at the end of the script, so a flag that is still true belongs to a step
// no later command used up. The result is 1 even where a file could not be opened.
TEST_P(UploadChainTest, EachStepIsAdmittedByTheOneBeforeAndUsesItUp) {
    const ChainCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, loader_unit()));
    const std::string file = dir.file("data.bin", example_file());

    EXPECT_EQ(run(c.script, file), 1);

    EXPECT_EQ(sent(), c.sent);
    EXPECT_EQ(engine.state().file_found, c.file_found);
    EXPECT_EQ(engine.state().checksum_done, c.checksum_done);
    EXPECT_EQ(engine.state().header_ready, c.header_ready);
    std::vector<std::string> expected;
    for (const std::string& message : c.messages) {
        expected.push_back(replaced(message, "{f}", file));
    }
    EXPECT_EQ(messages(), expected);
}

// With a header the 5000 bytes go out in blocks of 2000, without one in blocks of 4000. The block
// sizes alone thus tell which way _LD took.
const std::vector<std::string> kUploaded = {"LF 1000 5000 3a7f V1\r", "#2000", "#2000", "#1000"};
const std::vector<std::string> kRaw = {"#4000", "#1000"};

// The first operand is a copy, so the shared constants stay as they are when a row joins two of
// them.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Without an address _LV is ignored and file_found survives. With an address but no argument, _LV
// uses up the checksum and sets nothing. In both cases _LD falls back to the raw send. If no file
// was opened, _LD reports the path it has, which is empty when _LF never ran.
INSTANTIATE_TEST_SUITE_P(
    Sequences, UploadChainTest,
    ::testing::Values(
        ChainCase{
            "complete", "_LF {f}\n_LA 1000\n_LV V1\n_LD\n", kUploaded, false, false, false, {}},
        ChainCase{
            "load_right_after_the_file_is_raw", "_LF {f}\n_LD\n", kRaw, true, false, false, {}},
        ChainCase{"load_without_version_is_raw",
                  "_LF {f}\n_LA 1000\n_LD\n",
                  kRaw,
                  false,
                  true,
                  false,
                  {}},
        ChainCase{"version_without_address_is_ignored",
                  "_LF {f}\n_LV V1\n_LD\n",
                  kRaw,
                  true,
                  false,
                  false,
                  {}},
        ChainCase{"version_without_argument_uses_up_the_checksum",
                  "_LF {f}\n_LA 1000\n_LV\n_LD\n",
                  kRaw,
                  false,
                  false,
                  false,
                  {}},
        ChainCase{"second_load_without_new_sequence_is_raw",
                  "_LF {f}\n_LA 1000\n_LV V1\n_LD\n_LD\n",
                  kUploaded + kRaw,
                  false,
                  false,
                  false,
                  {}},
        ChainCase{"address_and_version_without_file",
                  "_LA 1000\n_LV V1\n_LD\n",
                  {},
                  false,
                  false,
                  false,
                  {"Error opening .\r"}},
        ChainCase{"file_that_does_not_open",
                  "_LF {f}.missing\n_LA 1000\n_LV V1\n_LD\n",
                  {},
                  false,
                  false,
                  false,
                  {"Error! Unable to open file {f}.missing. Cannot upload file.",
                   "Error opening {f}.missing.\r"}}),
    sim::CaseName{});

// --- Loads that fail ------------------------------------------------------------------------

// What a failed load leaves for the front ends: the script goes on as it always has, but every
// line that kept the unit from getting its file is on record.
struct FailedLoadCase {
    const char* name;
    const char* script;  // {f} names a file of 5000 bytes, {d} a folder, {p} a FIFO
    sim::UnitOptions unit;
    // Line numbers in the script, counted from 1. A file that does not open is recorded twice: at
    // its _LF and again at the _LD that has nothing to send.
    std::vector<std::size_t> failed_lines;
    const char* status;
    RunOutcome outcome;
};
void PrintTo(const FailedLoadCase& row, std::ostream* out) {
    *out << row.name;
}

class FailedLoadTest : public UploadScriptTest,
                       public ::testing::WithParamInterface<FailedLoadCase> {};

TEST_P(FailedLoadTest, EveryLineThatKeptAFileFromTheUnitIsRecorded) {
    const FailedLoadCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, c.unit));
    // {d} and {p} are filled in here, {f} later by run().
    std::string script = replaced(c.script, "{d}", dir.path(""));
    if (script.find("{p}") != std::string::npos) {
#if !defined(_WIN32)
        // Nothing opens the writing end, and an ordinary blocking open for reading would wait for
        // one without end. The row passes only if _LF turns the FIFO down without such an open.
        ASSERT_EQ(mkfifo(dir.path("pipe").c_str(), 0600), 0);
        script = replaced(script, "{p}", dir.path("pipe"));
#else
        GTEST_SKIP() << "no FIFO here";
#endif
    }

    // 1 in every row, the terminated one included. The result does not tell whether the unit got
    // its file.
    EXPECT_EQ(run(script, dir.file("data.bin", example_file())), 1);

    std::vector<std::size_t> failed;
    for (const FailedLoad& load : engine.state().failed_loads) {
        failed.push_back(load.line_number);
        EXPECT_FALSE(load.reason.empty());
        EXPECT_EQ(load.line.substr(0, 1), "_");
    }
    EXPECT_EQ(failed, c.failed_lines);
    // Status and outcome can disagree: a script that ran to its end shows success in the window
    // even when the outcome is load_failed.
    EXPECT_EQ(window.last_status(), c.status);
    EXPECT_EQ(engine.outcome(), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Loads, FailedLoadTest,
    ::testing::Values(FailedLoadCase{"complete_load",
                                     "_LF {f}\n_LA 1000\n_LV V1\n_LD\n",
                                     UploadScriptTest::loader_unit(),
                                     {},
                                     kStatusSuccess,
                                     RunOutcome::success},
                      FailedLoadCase{"raw_send_that_goes_out_whole",
                                     "_LF {f}\n_LD\n",
                                     UploadScriptTest::loader_unit(),
                                     {},
                                     kStatusSuccess,
                                     RunOutcome::success},
                      // The script goes on to its end, and the unit has nothing.
                      FailedLoadCase{"missing_file",
                                     "_DY 1\n_LF {f}.missing\n_LA 1000\n_LV V1\n_LD\n",
                                     UploadScriptTest::loader_unit(),
                                     {2, 5},
                                     kStatusSuccess,
                                     RunOutcome::load_failed},
                      FailedLoadCase{"folder",
                                     "_LF {d}\n_LA 1000\n_LV V1\n_LD\n",
                                     UploadScriptTest::loader_unit(),
                                     {1, 4},
                                     kStatusSuccess,
                                     RunOutcome::load_failed},
                      FailedLoadCase{"fifo",
                                     "_LF {p}\n_LA 1000\n_LV V1\n_LD\n",
                                     UploadScriptTest::loader_unit(),
                                     {1, 4},
                                     kStatusSuccess,
                                     RunOutcome::load_failed},
                      FailedLoadCase{"load_with_nothing_named",
                                     "_LD\n",
                                     UploadScriptTest::loader_unit(),
                                     {1},
                                     kStatusSuccess,
                                     RunOutcome::load_failed},
                      // A second _LF that works does not make up for the first.
                      FailedLoadCase{"one_of_two_files_missing",
                                     "_LF {f}.missing\n_LF {f}\n_LA 1000\n_LV V1\n_LD\n",
                                     UploadScriptTest::loader_unit(),
                                     {1},
                                     kStatusSuccess,
                                     RunOutcome::load_failed},
                      FailedLoadCase{"no_prompt_after_the_data",
                                     "_LF {f}\n_LA 1000\n_LV V1\n_LD\n",
                                     [] {
                                         sim::UnitOptions unit = UploadScriptTest::loader_unit();
                                         unit.mute_after_header = true;
                                         return unit;
                                     }(),
                                     {4},
                                     kStatusTerminated,
                                     RunOutcome::terminated}),
    sim::CaseName{});

TEST_F(UploadScriptTest, ANewRunStartsWithNoFailedLoads) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, loader_unit()));
    ASSERT_EQ(run("_LF {f}.missing\n", dir.file("data.bin", example_file())), 1);
    ASSERT_EQ(engine.state().failed_loads.size(), 1u);

    // Same engine as in the run before, so the earlier record is gone only if the engine clears it
    // when a script starts.
    EXPECT_EQ(run("_LF {f}\n_LA 1000\n_LV V1\n_LD\n", dir.file("data.bin", example_file())), 1);

    EXPECT_TRUE(engine.state().failed_loads.empty());
}

TEST_F(UploadScriptTest, APathWithABlankAtTheEndNamesThatFile) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, loader_unit()));
    const auto content = example_file();
    const std::string file = dir.file("data.bin ", content);

    EXPECT_EQ(run("_LF {f}\n_LA 1000\n_LV V1\n_LD\n", file), 1);

    // Blanks before the argument are dropped but those behind it are kept. If the path were
    // trimmed, _LF would look for "data.bin", which does not exist here.
    EXPECT_EQ(parameters.file_path, file);
    ASSERT_EQ(platform.serial().unit(kCom)->stored().size(), 1u);
    EXPECT_EQ(platform.serial().unit(kCom)->stored()[0].data, content);
}

// --- The prompt before the upload ----------------------------------------------------------

struct PromptBeforeCase {
    const char* name;
    sim::UnitOptions unit;
    char prompt_end_char;
    int result;
    std::vector<std::string> messages;
    bool header_ready_after;
};

class PromptBeforeUploadTest : public UploadScriptTest,
                               public ::testing::WithParamInterface<PromptBeforeCase> {};

// _LD first asks for the prompt that is awaited at the moment and, if that does not come, for the
// loader prompt. The header goes out only after one of the two has answered.
TEST_P(PromptBeforeUploadTest, TriesTheAwaitedPromptThenTheLoaderPrompt) {
    const PromptBeforeCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, c.unit));
    // Replaces the prompt chosen by the fixture. With '#' the first question fails, because a unit
    // in loader mode answers '>', and the second has to find it.
    exchange.set_prompt_char(c.prompt_end_char);
    const std::string file = dir.file("data.bin", example_file());

    EXPECT_EQ(run("_LF {f}\n_LA 1000\n_LV V1\n_LD\n_SC \"NEXT\"\n", file), c.result);

    EXPECT_EQ(messages(), c.messages);
    // Still true when no prompt came: the script stops before _LD uses up the header.
    EXPECT_EQ(engine.state().header_ready, c.header_ready_after);
    // An upload leaves the longer wait it computed for the file in the exchange state. A script
    // stopped before that point still has the usual 400.
    EXPECT_EQ(exchange.state().prompt_wait_ticks, c.result == 1 ? 1148 : 400);
    const bool uploaded = !platform.serial().unit(kCom)->stored().empty();
    EXPECT_EQ(uploaded, c.result == 1);
    EXPECT_EQ(header_write().has_value(), c.result == 1);
}

sim::UnitOptions silent_unit() {
    sim::UnitOptions unit;
    unit.silent = true;
    return unit;
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, PromptBeforeUploadTest,
    ::testing::Values(
        PromptBeforeCase{
            "loader_prompt_at_once", UploadScriptTest::loader_unit(), '>', 1, {}, false},
        PromptBeforeCase{"command_prompt_awaited_loader_prompt_found",
                         UploadScriptTest::loader_unit(),
                         '#',
                         1,
                         {},
                         false},
        PromptBeforeCase{
            "no_prompt_stops_the_script", silent_unit(), '>', 0, {kNoPromptBeforeUpload}, true}),
    sim::CaseName{});

// --- Failures during the upload end the script ----------------------------------------------

TEST_F(UploadScriptTest, CtsHeldLowEndsTheUploadAndTheScript) {
    sim::UnitOptions unit = loader_unit();
    // Long enough for the transfer to give up on CTS while the line is still held low.
    unit.cts_low_ms = 6000;
    // So fast that a block leaves in one millisecond: the unit drops CTS after a whole block.
    platform.serial().set_line_settings({40'000'000, 8, platform::Parity::none, 1});
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, unit));
    const std::string file = dir.file("data.bin", example_file());

    EXPECT_EQ(run("_LF {f}\n_LA 1000\n_LV V1\n_LD\n_SC \"NEXT\"\n", file), 1);

    const auto shown = messages();
    // At least two, since only the first two messages and their order matter here. Asserted so
    // that the index accesses below stay within the list.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], upload::kCtsNotSet);
    EXPECT_EQ(shown[1], upload::upload_incomplete(file));
    // The failed upload raises the shared flag, and this is what keeps the engine from running _SC
    // although the run returns 1.
    EXPECT_TRUE(cancel_flag);
    EXPECT_EQ(window.last_status(), kStatusTerminated);
    for (const std::string& line : platform.serial().unit(kCom)->lines()) {
        EXPECT_EQ(line.find("NEXT"), std::string::npos);
    }
}

TEST_F(UploadScriptTest, ALoadWhileSendFileSendsStopsTheScript) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, loader_unit()));
    const auto content = pattern(4999);
    platform.op().answer_file(dir.file("firmware.bin", content));
    std::optional<int> nested_result;
    // Progress reports arrive in the middle of the transfer, which makes this the place to start a
    // second load while the first one is sending. The first report with bytes sent triggers it,
    // and the optional keeps later reports from doing it again.
    progress.set_observer([&](const presenters::ProgressView& view) {
        if (view.bytes_sent > 0 && !nested_result) {
            nested_result = engine.execute_line("_LD");
        }
    });

    transfer.send_chosen_file();

    EXPECT_EQ(nested_result, std::optional<int>(0));
    EXPECT_EQ(messages(),
              (std::vector<std::string>{std::string(upload::kTransferBusy) + " Exiting script."}));
    // The refused _LD must not disturb the running transfer: exactly the 4999 bytes go out, with
    // no header or prompt request among them.
    EXPECT_EQ(platform.serial().transmitted(), std::string(content.begin(), content.end()));
}

// --- Values that do not fit their fields -----------------------------------------------------

struct TooLongCase {
    const char* name;
    const char* script;  // {f} names a file that exists, {long} the text that does not fit
    std::size_t length;
    bool is_path;
};

class TooLongTest : public UploadScriptTest, public ::testing::WithParamInterface<TooLongCase> {};

// The refusal comes at the command that sets the value, so the script stops with 0 before _LD and
// the parameters never take the text, not even shortened.
TEST_P(TooLongTest, IsRefusedWithAMessageBeforeAnythingIsSentAndTheScriptStops) {
    const TooLongCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, loader_unit()));
    const std::string file = dir.file("data.bin", example_file());
    // A long path starts with the existing file's path and is filled up with x. That path has to
    // be shorter than c.length, or the unsigned difference would wrap around.
    const std::string too_long =
        c.is_path ? file + std::string(c.length - file.size(), 'x') : std::string(c.length, 'A');

    EXPECT_EQ(run(replaced(c.script, "{long}", too_long), file), 0);

    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].starts_with("Error! "));
    // The message has to carry both the refused text and its length.
    EXPECT_NE(shown[0].find(too_long), std::string::npos);
    EXPECT_NE(shown[0].find(std::to_string(c.length)), std::string::npos);
    EXPECT_TRUE(shown[0].ends_with("Exiting script."));
    EXPECT_TRUE(platform.serial().writes().empty());
    EXPECT_EQ(parameters.file_path.find(too_long), std::string::npos);
    EXPECT_NE(parameters.load_address, too_long);
    EXPECT_NE(parameters.version_text, too_long);
}

// Each length is the smallest that is refused; 299, 49 and 89 characters still fit, as the next
// test shows.
INSTANTIATE_TEST_SUITE_P(
    Fields, TooLongTest,
    ::testing::Values(
        TooLongCase{"path_of_300", "_LF {long}\n_LA 1000\n_LV V1\n_LD\n", 300, true},
        TooLongCase{"load_address_of_50", "_LF {f}\n_LA {long}\n_LV V1\n_LD\n", 50, false},
        TooLongCase{"version_of_90", "_LF {f}\n_LA 1000\n_LV {long}\n_LD\n", 90, false}),
    sim::CaseName{});

TEST_F(UploadScriptTest, ValuesThatJustFitGoOutWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows opens no path longer than 259 characters";
#endif
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, loader_unit()));
    const std::string base = dir.path("");
    ASSERT_LT(base.size(), 200u);
    // Folders make a path of exactly 299 characters.
    std::string folder = base + std::string(150, 'd');
    std::filesystem::create_directories(folder);
    // The 1 is for the slash. With a base of 20 characters the folder has 170 and the name 128,
    // together 170 + 1 + 128 = 299. One name of that length would exceed the 255 bytes common file
    // systems allow.
    const std::string path = folder + "/" + std::string(299 - folder.size() - 1, 'f');
    ASSERT_EQ(path.size(), 299u);
    { std::ofstream(path, std::ios::binary) << std::string(10, 'z'); }
    const std::string address(49, '1');
    const std::string version(89, 'V');

    EXPECT_EQ(run("_LF {f}\n_LA " + address + "\n_LV " + version + "\n_LD\n", path), 1);

    EXPECT_TRUE(messages().empty());
    const auto header = header_write();
    ASSERT_TRUE(header.has_value());
    // Ten z are 10 * 122 = 1220, in hexadecimal 4c4. Address and version appear in full length, so
    // neither lost its last character.
    EXPECT_EQ(header->bytes, "LF " + address + " 10 4c4 " + version + "\r");
}

// --- Options -------------------------------------------------------------------------------

struct OptionCase {
    const char* name;
    const char* line;
    int upload_pause_ms;
    // Holds a character, not a number: '0' is 48 and therefore not zero, while an argument of
    // nothing but blanks stores a real 0.
    char upload_terminal_on;
    const char* load_command;
};

class UploadOptionTest : public UploadScriptTest,
                         public ::testing::WithParamInterface<OptionCase> {};

// No unit is attached, since these commands only store a value. Every field is compared in every
// row, so a command that touches another option is noticed.
TEST_P(UploadOptionTest, SetsALastingOption) {
    const OptionCase& c = GetParam();

    EXPECT_EQ(engine.execute_line(c.line), 1);

    EXPECT_EQ(parameters.upload_pause_ms, c.upload_pause_ms);
    EXPECT_EQ(parameters.upload_terminal_on, c.upload_terminal_on);
    EXPECT_EQ(exchange.state().load_command, c.load_command);
    EXPECT_TRUE(messages().empty());
}

// 4000 ms, 1 and LF are the values before any option command. The pause is the number times 1000:
// 99999999 would give 99999999000 and is held at the largest int, a negative number becomes 0, and
// 0 itself leaves the pause alone.
INSTANTIATE_TEST_SUITE_P(
    Lines, UploadOptionTest,
    ::testing::Values(
        OptionCase{"pause_in_seconds", "_LP 2", 2000, 1, "LF"},
        OptionCase{"pause_digits_up_to_the_first_other", "_LP 3s", 3000, 1, "LF"},
        OptionCase{"pause_0_keeps_the_pause", "_LP 0", 4000, 1, "LF"},
        OptionCase{"negative_pause_is_no_pause", "_LP -3", 0, 1, "LF"},
        OptionCase{"pause_without_blank_ignored", "_LP", 4000, 1, "LF"},
        OptionCase{"huge_pause_does_not_overflow", "_LP 99999999", 2147483647, 1, "LF"},
        OptionCase{"terminal_digit_0_keeps_it_open", "_LT 0", 4000, '0', "LF"},
        OptionCase{"terminal_nothing_after_blanks_closes_it", "_LT   ", 4000, 0, "LF"},
        OptionCase{"terminal_without_blank_ignored", "_LT", 4000, 1, "LF"},
        OptionCase{"load_command", "_LC \"LOAD\"", 4000, 1, "LOAD"},
        OptionCase{"load_command_without_quote_ignored", "_LC LOAD", 4000, 1, "LF"}),
    sim::CaseName{});

// --- A whole script ------------------------------------------------------------------------

struct LinkCase {
    const char* name;
    bool ethernet;
    std::size_t size;
    int baud;
    // This limit and the next field are used by Ethernet rows only, as baud is by serial ones.
    std::size_t socket_send_limit;
    int socket_busy_every;
    // The unit is given time for the file's size: 1028 ms for 4999 bytes, 6987 for 1 MiB.
    int prompt_wait_ticks_after;
};

class UploadScriptLinkTest : public UploadScriptTest,
                             public ::testing::WithParamInterface<LinkCase> {};

TEST_P(UploadScriptLinkTest, LoadsTheFileIntoTheUnitByteForByte) {
    const LinkCase& c = GetParam();
    sim::UnitOptions unit;  // starts at its command line: _TC must ask it into loader mode
    if (c.ethernet) {
        ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, unit));
        // Makes the socket take fewer bytes than offered and be busy at times. The transfer then
        // has to send the rest of a block again from the right place, which the byte comparison
        // checks.
        platform.socket().set_send_limit(c.socket_send_limit);
        platform.socket().set_busy_every(c.socket_busy_every);
    } else {
        platform.serial().set_line_settings({c.baud, 8, platform::Parity::none, 1});
        ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, unit));
    }
    const auto content = pattern(c.size);
    const std::string file = dir.file("firmware.bin", content);

    // A complete session: switch to loader mode, name the file, address and version, then load.
    // The result is 1 also for failed loads, so the checks below look at the messages, the flag,
    // the status and the stored file.
    EXPECT_EQ(run("_TC \"^M\"\n_LF {f}\n_LA 1000\n_LV DATE\n_LD\n", file), 1);

    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(cancel_flag);
    EXPECT_EQ(window.last_status(), kStatusSuccess);
    // Each link has its own unit model, found by device name or by host and port. Asking the other
    // link would not lead to the unit that got the file.
    sim::UnitModel* model =
        c.ethernet ? platform.socket().unit(kHost, kPort) : platform.serial().unit(kCom);
    ASSERT_EQ(model->stored().size(), 1u);
    const sim::StoredFile& stored = model->stored()[0];
    EXPECT_EQ(stored.announced_size, static_cast<std::int64_t>(c.size));
    EXPECT_TRUE(stored.data == content);
    EXPECT_TRUE(stored.checksum_ok());
    EXPECT_EQ(stored.load_address, "1000");
    EXPECT_EQ(stored.version, parameters.version_text);
    EXPECT_NE(stored.version, "DATE");
    EXPECT_EQ(exchange.state().prompt_wait_ticks, c.prompt_wait_ticks_after);
}

// 1048576 bytes against 4999 let the wait grow with the size, from 1148 to 7107 ticks. The values
// are the same on both links, and partial sends do not change them.
INSTANTIATE_TEST_SUITE_P(
    Links, UploadScriptLinkTest,
    ::testing::Values(LinkCase{"serial", false, 4999, 38400, 0, 0, 1148},
                      LinkCase{"serial_one_mebibyte", false, 1048576, 38400, 0, 0, 7107},
                      LinkCase{"tcp", true, 4999, 0, 0, 0, 1148},
                      LinkCase{"tcp_partial_sends", true, 4999, 0, 700, 3, 1148},
                      LinkCase{"tcp_one_mebibyte_partial_sends", true, 1048576, 0, 1500, 4, 7107}),
    sim::CaseName{});

}  // namespace
}  // namespace quillon::script
