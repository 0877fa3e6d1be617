/*
 * Checks what a run report records and how it is written out. The first group runs whole scripts
 * through the tool against a simulated unit: the tool tells the report about lines as their
 * observer, while operator messages pass through a ReportingOperator that notes them in the same
 * report. A message belongs to the line being executed, or to the run if there is none. Once the
 * script has ended, finish() sets the result, and the tests read the lines, uploads and messages
 * back. The later tests feed a report by hand to compare its full JSON, and check the time format.
 */
#include "cli/run_report.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "cli/run_report_operator.h"
#include "script_engine/script_messages.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"
#include "tests/support/temp_dir.h"
#include "tool/tool.h"
#include "upload/transfer_header.h"
#include "upload/transfer_messages.h"

namespace quillon::cli {
namespace {

using script::LineOutcome;

// 2004-03-07T09:05:08.000Z: the virtual clock's zero.
constexpr std::int64_t kVirtualStart = 1078650308000;

// A whole script through the tool, reported as quillon-cli reports a run, in virtual time.
class RunReportTest : public ::testing::Test {
  protected:
    // The clock lambda reads world, and op and tool keep working with report and window, so these
    // members depend on the declaration order below: world first, then report, op, window and
    // tool.
    RunReportTest()
        : report("run", [this] { return kVirtualStart + world.loop().now_ms(); }),
          op(world.op(), &report),
          tool(world, op, window) {
        tool.await_loader_prompt();
        // Set before a script runs, so that its first line is already reported.
        tool.set_run_observer(&report);
        firmware.resize(10000);
        for (std::size_t i = 0; i < firmware.size(); ++i) {
            // Gives 3, 10, 17 and so on; as 7 and 256 share no factor, the pattern repeats only
            // after 256 bytes.
            firmware[i] = static_cast<unsigned char>((i * 7 + 3) & 0xFF);
        }
        firmware_path = scratch.file("firmware.bin", firmware);
    }

    // Runs the script to its end and then closes the report, as result() is checked afterwards.
    // The exit status is fixed at 0 here; these tests do not look at it.
    void run(const std::string& text) {
        tool.run_script_file(
            scratch.file("script.sld", std::vector<unsigned char>(text.begin(), text.end())));
        report.finish(result_of_run(tool.outcome()), window.last_status(), 0);
    }
    // Adds exactly four script lines. The line numbers expected by the callers count on that.
    std::string load_lines() const {
        return "_LF " + firmware_path + "\n_LA 1000\n_LV v1.02\n_LD\n";
    }
    // The byte sum cut to 16 bits. For these 10000 bytes the sum is 1273848, which leaves 28664
    // (0x6ff8).
    std::uint32_t firmware_checksum() const {
        return std::accumulate(firmware.begin(), firmware.end(), 0u) & 0xFFFFu;
    }

    sim::SimPlatform world;
    RunReport report;
    // The report's operator in front of the recording one, as quillon-cli puts it in front of
    // the console.
    ReportingOperator op;
    sim::RecordingMainWindow window;
    app::Tool tool;
    sim::TempDir scratch;
    std::vector<unsigned char> firmware;
    std::string firmware_path;
};

struct ExpectedLine {
    std::size_t line_number;
    std::size_t depth;
    // The first three characters of the line's text, such as "_DM".
    const char* key;
    LineOutcome outcome;
    std::size_t messages;
};

void expect_lines(const std::vector<RunReport::Line>& lines,
                  const std::vector<ExpectedLine>& expected) {
    // A failed ASSERT leaves only this helper, not the test that called it. Callers that index
    // into the lines afterwards therefore assert the size once more.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i) + ": " + lines[i].text);
        EXPECT_EQ(lines[i].line_number, expected[i].line_number);
        EXPECT_EQ(lines[i].depth, expected[i].depth);
        EXPECT_EQ(lines[i].text.substr(0, 3), expected[i].key);
        EXPECT_EQ(lines[i].outcome, expected[i].outcome);
        EXPECT_EQ(lines[i].messages.size(), expected[i].messages);
        if (i > 0) {
            // Lines run one after the other: none starts before the one before it has ended.
            EXPECT_GE(lines[i].started_ms, lines[i - 1].started_ms + lines[i - 1].duration_ms);
        }
    }
}

TEST_F(RunReportTest, EveryExecutedLineIsReportedWithItsOutcomeDurationAndMessages) {
    sim::UnitOptions unit;
    unit.start_in_loader = true;
    ASSERT_TRUE(world.attach_unit(link::LinkKind::serial, unit));
    run("; a bench script\n"
        "_TC \"^M\"\n"
        "_LP 1\n"
        "_xx \"no such command\"\n" +
        load_lines() +  // lines 5 to 8
        "_LF " + scratch.path("missing.bin") +
        "\n"  // 9
        "\n"
        "_CN \"9.99\" _DM \"not 9.99\"\n"  // 11
        "_PC \"X\"\n"
        "_TC \"^M\"\n"  // 13: the unit never shows an X
        "_DM \"never shown\"\n");

    const auto& lines = report.lines();
    expect_lines(lines, {{2, 0, "_TC", LineOutcome::done, 0},
                         {3, 0, "_LP", LineOutcome::done, 0},
                         {4, 0, "_xx", LineOutcome::skipped, 0},
                         {5, 0, "_LF", LineOutcome::done, 0},
                         {6, 0, "_LA", LineOutcome::done, 0},
                         {7, 0, "_LV", LineOutcome::done, 0},
                         {8, 0, "_LD", LineOutcome::done, 0},
                         {9, 0, "_LF", LineOutcome::done, 1},
                         {11, 0, "_CN", LineOutcome::done, 0},
                         {11, 1, "_DM", LineOutcome::done, 1},
                         {12, 0, "_PC", LineOutcome::done, 0},
                         {13, 0, "_TC", LineOutcome::stopped, 1}});
    ASSERT_EQ(lines.size(), 12u);
    // A file that cannot be opened costs a message but does not stop the run: the line still
    // counts as done.
    EXPECT_EQ(lines[7].messages[0], "Error! Unable to open file " + scratch.path("missing.bin") +
                                        ". Cannot upload file.");
    EXPECT_EQ(lines[9].text, "_DM \"not 9.99\"");
    EXPECT_EQ(lines[9].messages[0], "not 9.99");
    EXPECT_EQ(lines[11].messages[0], script::kNoResponseTc);

    // The load waits 2.6 s before the data, pauses 1 s (_LP 1) after it and waits for the prompt.
    EXPECT_GE(lines[6].duration_ms, 2600 + 1000 + upload::prompt_wait_after_upload(10000));
    // _LP does nothing that takes time.
    EXPECT_LT(lines[1].duration_ms, 10);
    // The failing _TC waits for the loader prompt four times, about 42 s in all.
    EXPECT_GE(lines[11].duration_ms, 40000);

    // There are two _LF lines but one _LD, and only the _LD sends something.
    ASSERT_EQ(report.uploads().size(), 1u);
    const RunReport::Upload& upload = report.uploads()[0];
    // The line of the _LD that sent the file, not of the _LF that named it.
    EXPECT_EQ(upload.line_number, 8u);
    EXPECT_EQ(upload.record.file_path, firmware_path);
    EXPECT_TRUE(upload.record.with_header);
    EXPECT_EQ(upload.record.file_size, 10000);
    EXPECT_EQ(upload.record.file_checksum, firmware_checksum());
    EXPECT_EQ(upload.record.load_address, "1000");
    // The script says v1.02; the record holds the text in upper case.
    EXPECT_EQ(upload.record.version_text, "V1.02");
    EXPECT_TRUE(upload.record.completed);
    // The field is optional, so this fails for an empty value as well as for false.
    EXPECT_EQ(upload.record.prompt_returned, true);
    EXPECT_TRUE(report.run_messages().empty());
    EXPECT_EQ(report.result(), RunResult::stopped);
}

TEST_F(RunReportTest, AnUploadThatFailsIsReportedIncompleteAndEndsTheRun) {
    sim::UnitOptions unit;
    unit.start_in_loader = true;
    unit.cts_low_ms = 6000;  // after every piece of data: the transfer gives up
    ASSERT_TRUE(world.attach_unit(link::LinkKind::serial, unit));
    run("_LP 1\n" + load_lines() + "_DM \"after the load\"\n");

    expect_lines(report.lines(), {{1, 0, "_LP", LineOutcome::done, 0},
                                  {2, 0, "_LF", LineOutcome::done, 0},
                                  {3, 0, "_LA", LineOutcome::done, 0},
                                  {4, 0, "_LV", LineOutcome::done, 0},
                                  {5, 0, "_LD", LineOutcome::cancelled, 3}});
    ASSERT_EQ(report.lines().size(), 5u);
    // The order matters: first the cause, then the incomplete upload, then the prompt that did not
    // come back.
    EXPECT_EQ(report.lines()[4].messages,
              (std::vector<std::string>{upload::kOutputNeverEmpties,
                                        upload::upload_incomplete(firmware_path),
                                        upload::kNoPromptAfterUpload}));
    ASSERT_EQ(report.uploads().size(), 1u);
    EXPECT_FALSE(report.uploads()[0].record.completed);
    // The unit still waits for the rest of the announced bytes.
    EXPECT_EQ(report.uploads()[0].record.prompt_returned, false);
    // A cancelled line ends the run as terminated, whereas the unanswered _TC in the test above
    // ends it as stopped.
    EXPECT_EQ(report.result(), RunResult::terminated);
}

TEST_F(RunReportTest, ALoadWithoutItsSequenceIsReportedAsARawSend) {
    sim::UnitOptions unit;
    unit.start_in_loader = true;
    ASSERT_TRUE(world.attach_unit(link::LinkKind::serial, unit));
    run("_LF " + firmware_path + "\n_LD\n");

    ASSERT_EQ(report.uploads().size(), 1u);
    const RunReport::Upload& upload = report.uploads()[0];
    EXPECT_EQ(upload.line_number, 2u);
    EXPECT_EQ(upload.record.file_path, firmware_path);
    EXPECT_FALSE(upload.record.with_header);
    // Empty means that no answer about the prompt was recorded, which differs from false, where
    // the prompt was awaited and did not return.
    EXPECT_FALSE(upload.record.prompt_returned.has_value());
    EXPECT_EQ(report.result(), RunResult::success);
}

TEST_F(RunReportTest, AStopAskedForDuringALineMarksItInterruptedAndEndsTheRunAfterIt) {
    sim::UnitOptions unit;
    ASSERT_TRUE(world.attach_unit(link::LinkKind::serial, unit));
    world.op().while_message_open = [this](const std::string&) { tool.request_stop(); };
    run("_DY 1\n_DM \"Ctrl-C now\"\n_DM \"never shown\"\n");

    expect_lines(report.lines(),
                 {{1, 0, "_DY", LineOutcome::done, 0}, {2, 0, "_DM", LineOutcome::interrupted, 1}});
    EXPECT_EQ(report.result(), RunResult::interrupted);
    // The status text is the one for a terminated script, so the result is what tells an
    // interruption apart.
    EXPECT_EQ(window.last_status(), script::kStatusTerminated);
}

TEST_F(RunReportTest, AScriptThatCannotBeOpenedIsReportedWithItsMessageAndNoLines) {
    sim::UnitOptions unit;
    ASSERT_TRUE(world.attach_unit(link::LinkKind::serial, unit));
    // Does not use run(), which would create the script file first.
    tool.run_script_file(scratch.path("missing.sld"));
    report.finish(result_of_run(tool.outcome()), window.last_status(), 1);

    EXPECT_TRUE(report.lines().empty());
    // No line had started when the message came, so it is kept with the run.
    EXPECT_EQ(report.run_messages(),
              std::vector<std::string>{"Error opening file " + scratch.path("missing.sld") +
                                       " for read."});
    EXPECT_EQ(report.result(), RunResult::stopped);
}

// The whole document for a run with a query, one upload, one failed load and one message, on
// a clock that moves 5 ms at every reading.
TEST(RunReportJsonTest, WritesEveryFieldOfTheRun) {
    // Starts 5 ms early because the lambda adds 5 before it returns, so the first reading is
    // exactly kVirtualStart. Eight readings follow the pattern 0, 5, 10 up to 35: the run's start,
    // a start and an end for three lines, and the finish. Another clock reading inside the report
    // would shift the expected times.
    std::int64_t now = kVirtualStart - 5;
    RunReport report("simulate", [&now] { return now += 5; });
    report.set_script("load.sld");
    report.set_working_directory("/bench");
    report.set_settings_file("QuillonDefault.ini", false);
    ReportLink link;
    link.kind = ReportLink::Kind::simulated;
    link.unit_options = "--silent";
    link.opened = true;
    report.set_link(link);
    report.note_message("before any line");
    report.on_line_started(2, "_QC \"VER\"", 0);
    // The lone byte 0xe9 is not valid UTF-8; the document shows it as the character é, not as an
    // escape.
    report.on_query("VER", "VER 2.05\xe9");
    report.on_line_finished(LineOutcome::done);
    report.on_line_started(3, "_QC \"VER\"", 0);
    // An empty reply is written as null.
    report.on_query("VER", "");
    report.on_line_finished(LineOutcome::done);
    report.on_line_started(4, "_LD", 0);
    report.note_message("Error! \"quoted\"");
    report.on_upload({.file_path = "app.bin",
                      .with_header = true,
                      .file_size = 5000,
                      .file_checksum = 0x3a7f,
                      .load_address = "1000",
                      .version_text = "V1.02",
                      .completed = true,
                      .prompt_returned = false});
    report.on_line_finished(LineOutcome::cancelled);
    report.set_failed_loads(
        {{4, "_LD", "the unit did not show its prompt after the upload of app.bin"}});
    // Takes the last clock reading, 35 ms after the first, which gives "ended_at" and
    // "duration_ms".
    report.finish(RunResult::terminated, script::kStatusTerminated, 1);

    // Compares the whole text, so the order of the fields, the null values and the final line end
    // are fixed as well.
    EXPECT_EQ(report.to_json(), R"({
  "report_format": 1,
  "tool": {
    "name": "quillon-cli",
    "version": "2.05"
  },
  "mode": "simulate",
  "result": "terminated",
  "status": "Script file reading terminated by user/error(s).",
  "exit_status": 1,
  "started_at": "2004-03-07T09:05:08.000Z",
  "ended_at": "2004-03-07T09:05:08.035Z",
  "duration_ms": 35,
  "script": "load.sld",
  "script_sha256": null,
  "working_directory": "/bench",
  "settings_file": {
    "path": "QuillonDefault.ini",
    "read": false
  },
  "link": {
    "kind": "simulated",
    "unit_options": "--silent",
    "opened": true,
    "error": null
  },
  "lines": [
    {
      "line": 2,
      "depth": 0,
      "key": "_QC",
      "text": "_QC \"VER\"",
      "outcome": "done",
      "started_after_ms": 5,
      "duration_ms": 5,
      "messages": []
    },
    {
      "line": 3,
      "depth": 0,
      "key": "_QC",
      "text": "_QC \"VER\"",
      "outcome": "done",
      "started_after_ms": 15,
      "duration_ms": 5,
      "messages": []
    },
    {
      "line": 4,
      "depth": 0,
      "key": "_LD",
      "text": "_LD",
      "outcome": "cancelled",
      "started_after_ms": 25,
      "duration_ms": 5,
      "messages": [
        "Error! \"quoted\""
      ]
    }
  ],
  "queries": [
    {
      "line": 2,
      "query": "VER",
      "reply": "VER 2.05é"
    },
    {
      "line": 3,
      "query": "VER",
      "reply": null
    }
  ],
  "uploads": [
    {
      "line": 4,
      "file": "app.bin",
      "sha256": null,
      "with_header": true,
      "size": 5000,
      "checksum": "3a7f",
      "load_address": "1000",
      "version_text": "V1.02",
      "completed": true,
      "prompt_returned": false
    }
  ],
  "failed_loads": [
    {
      "line": 4,
      "text": "_LD",
      "reason": "the unit did not show its prompt after the upload of app.bin"
    }
  ],
  "messages": [
    "before any line"
  ]
}
)");
}

struct TimeCase {
    const char* name;
    std::int64_t ms_since_epoch;
    const char* text;
};

class Iso8601Test : public ::testing::TestWithParam<TimeCase> {};

TEST_P(Iso8601Test, WritesUtcWithMilliseconds) {
    EXPECT_EQ(iso8601_utc(GetParam().ms_since_epoch), GetParam().text);
}

// The cases pin the edges: zero, a fraction that must not be dropped (123 ms after the virtual
// start), the last millisecond of a leap day, which must not round up into March, and the first
// moment of a year.
INSTANTIATE_TEST_SUITE_P(
    Times, Iso8601Test,
    ::testing::Values(TimeCase{"epoch", 0, "1970-01-01T00:00:00.000Z"},
                      TimeCase{"milliseconds_kept", 1078650308123, "2004-03-07T09:05:08.123Z"},
                      TimeCase{"leap_day_last_millisecond", 1709251199999,
                               "2024-02-29T23:59:59.999Z"},
                      TimeCase{"new_year", 1735689600000, "2025-01-01T00:00:00.000Z"}),
    sim::CaseName{});

}  // namespace
}  // namespace quillon::cli
