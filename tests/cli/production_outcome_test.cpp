/*
 * Checks the path from a run's JSON report to what a production run says about its unit. Report
 * drives a real RunReport and yields its JSON, digest_report reads that text back, and the digest
 * then goes straight to failure_reason or travels in a UnitOutcome to station_log_line and
 * gang_report_json. Since the real writer makes these reports, a change of its format shows up
 * here as a digest that no longer fits. Times start at kStart and move by a fixed step, which
 * makes the timestamps in the expected text exact.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/production/gang_report.h"
#include "cli/production/report_digest.h"
#include "cli/production/station_log.h"
#include "cli/production/unit_outcome.h"
#include "cli/run_report.h"
#include "cli/sha256.h"
#include "script_engine/script_messages.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"
#include "tool/version.h"

namespace quillon::cli::production {
namespace {

using script::LineOutcome;
using Json = nlohmann::json;

constexpr std::int64_t kStart = 1078650308000;  // 2004-03-07T09:05:08.000Z

// Real reports, as RunReport writes them, on a clock that moves 10 ms at every reading.
class Report {
  public:
    // The clock callback holds this, so the builder must stay where it was made. The tests use it
    // within one expression and keep just the string that ended() returns.
    Report() : report_("run", [this] { return now_ += 10; }) {
        ReportLink link;
        link.device = "/dev/ttyUSB0";
        link.opened = true;
        report_.set_link(link);
    }
    // Messages go in between the start and the finish of the line, which ties them to it.
    // Returning the same object lets calls chain in the order in which the report is to record
    // them.
    Report& line(std::size_t number, const std::string& text, LineOutcome outcome,
                 std::vector<std::string> messages = {}) {
        report_.on_line_started(number, text, 0);
        for (const std::string& message : messages) {
            report_.note_message(message);
        }
        report_.on_line_finished(outcome);
        return *this;
    }
    Report& script(const std::string& path) {
        report_.set_script(path);
        return *this;
    }
    Report& query(std::size_t number, const std::string& asked, const std::string& reply) {
        report_.on_line_started(number, "_QC \"" + asked + "\"", 0);
        report_.on_query(asked, reply);
        report_.on_line_finished(LineOutcome::done);
        return *this;
    }
    // One flag sets three things together: an upload that did not complete also has no prompt
    // returned, and its line ends as cancelled instead of done.
    Report& load(std::size_t number, const std::string& file, std::int32_t size,
                 std::uint32_t checksum, bool completed) {
        report_.on_line_started(number, "_LD", 0);
        report_.on_upload({.file_path = file,
                           .with_header = true,
                           .file_size = size,
                           .file_checksum = checksum,
                           .load_address = "1000",
                           .version_text = "V1",
                           .completed = completed,
                           .prompt_returned = completed});
        report_.on_line_finished(completed ? LineOutcome::done : LineOutcome::cancelled);
        return *this;
    }
    Report& failed_load(std::size_t number, const std::string& text, const std::string& reason) {
        failed_.push_back({number, text, reason});
        return *this;
    }
    Report& no_link(const std::string& why) {
        ReportLink link;
        link.device = "/dev/ttyUSB0";
        link.error = why;
        report_.set_link(link);
        return *this;
    }
    // The failed loads are handed over before the report is finished and turned into text. The
    // JSON is returned by value, so it outlives a temporary builder.
    std::string ended(RunResult result, const std::string& status, int exit_status) {
        report_.set_failed_loads(failed_);
        report_.finish(result, status, exit_status);
        return report_.to_json();
    }

  private:
    // Starts one step back because the callback adds 10 before it returns: the first reading is
    // exactly kStart, the started_at that a test below expects. Declared before report_, so it has
    // its value by the time RunReport's constructor could read the clock.
    std::int64_t now_ = kStart - 10;
    RunReport report_;
    std::vector<script::FailedLoad> failed_;
};

struct DigestCase {
    const char* name;
    std::string report;
    std::string reason;  // "" when the run succeeded
};

class ReportDigestTest : public ::testing::TestWithParam<DigestCase> {};

// A failed run must have both a failure in its digest and the expected reason, a successful one
// neither. The text "ignored" stands where the run's last words would go: with a digest at hand it
// must not turn up in the reason.
TEST_P(ReportDigestTest, SaysWhereAndWhyARunFailed) {
    const auto digest = digest_report(GetParam().report);
    ASSERT_TRUE(digest.has_value());
    const int status = digest->exit_status;
    EXPECT_EQ(digest->failure.has_value(), !GetParam().reason.empty());
    EXPECT_EQ(status == 0 ? std::string() : failure_reason(digest, status, "ignored", false),
              GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReportDigestTest,
    ::testing::Values(
        DigestCase{"Success",
                   Report()
                       .line(1, "_TC \"^M\"", LineOutcome::done)
                       .ended(RunResult::success, script::kStatusSuccess, 0),
                   ""},
        // The line that stopped the script and the last message it showed, on one line.
        DigestCase{"Stopped",
                   Report()
                       .line(1, "_TC \"^M\"", LineOutcome::done, {"Note: first"})
                       .line(2, "_TC \"^M\"", LineOutcome::stopped,
                             {"Note: earlier", "Error! No loader prompt.\r\nExiting script"})
                       .ended(RunResult::stopped, " ", 1),
                   "line 2: Error! No loader prompt. Exiting script"},
        DigestCase{"InterruptedWithoutAMessage",
                   Report()
                       .line(4, "_DY 500", LineOutcome::interrupted)
                       .ended(RunResult::interrupted, script::kStatusTerminated, 1),
                   "line 4: interrupted (Ctrl-C)"},
        DigestCase{"NoLink",
                   Report()
                       .no_link("cannot open /dev/ttyUSB0: No such file")
                       .ended(RunResult::no_link, "", 2),
                   "cannot open /dev/ttyUSB0: No such file"},
        // The first failed load names the line; the later lines went on.
        DigestCase{"LoadFailed",
                   Report()
                       .line(3, "_LF a.bin", LineOutcome::done, {"Error opening file a.bin"})
                       .line(9, "_DM \"done\"", LineOutcome::done)
                       .failed_load(3, "_LF a.bin", "Error opening file a.bin")
                       .failed_load(5, "_LD", "the upload did not complete")
                       .ended(RunResult::load_failed, script::kStatusSuccess, 3),
                   "line 3: Error opening file a.bin"},
        // The script could not be opened: no line ran, the run's own message says why.
        DigestCase{"NoLineRan",
                   [] {
                       // Built without the helper, because the message has to be noted with no
                       // line started. The clock can stand still, as no time is compared.
                       RunReport report("run", [] { return kStart; });
                       report.note_message("Error opening file x.sld for read.");
                       report.finish(RunResult::stopped, " ", 1);
                       return report.to_json();
                   }(),
                   "Error opening file x.sld for read."}),
    sim::CaseName());

// The version is the last VER reply that is not empty: 2.05 replaces 1.00, the empty reply between
// them is passed over, and the answer to STAT does not count. The byte 0xE9, é in Latin-1, comes
// back as the two UTF-8 bytes C3 A9.
TEST(ReportDigest, TakesTheLastVersionReplyAndEveryFileLoaded) {
    const auto digest = digest_report(Report()
                                          .query(2, "VER", "VER 1.00")
                                          .query(3, "VER", "")  // no answer: not a version
                                          .query(4, "STAT", "ready")
                                          .query(5, "VER", "VER 2.05\xe9")
                                          .load(6, "boot.bin", 3000, 0x3a7f, true)
                                          .load(7, "app.bin", 70000, 0xbeef, false)
                                          .ended(RunResult::terminated, "", 1));
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(digest->version, "VER 2.05\xc3\xa9");
    // An upload that was cut short is listed as well, with completed false. The count is asserted
    // because the elements are used right after it.
    ASSERT_EQ(digest->files.size(), 2u);
    EXPECT_EQ(digest->files[0].file, "boot.bin");
    EXPECT_EQ(digest->files[0].size, 3000);
    EXPECT_EQ(digest->files[0].checksum, "3a7f");
    EXPECT_EQ(digest->files[0].completed, true);
    EXPECT_EQ(digest->files[1].completed, false);
    EXPECT_EQ(digest->started_at, "2004-03-07T09:05:08.000Z");
}

// The texts fail at different points: nothing at all, JSON cut short, an array instead of an
// object, a result of the wrong type, and an exit status without a result. The answer is an empty
// optional, not an exception.
TEST(ReportDigest, WhatIsNoReportGivesNothing) {
    for (const char* text : {"", "{", "[]", R"({"result": 3})", R"({"exit_status": 0})"}) {
        EXPECT_FALSE(digest_report(text).has_value()) << text;
    }
}

// Without a digest, status 1 gives the last words, and empty last words give a fixed phrase. The
// higher statuses follow the shell's rule of 128 plus the signal: 143 is signal 15, and 130 is
// signal 2, named as Ctrl-C. For 143 the last argument decides between kEndedAtOnce and the
// signal's number.
TEST(FailureReason, WithoutAReportTakesHowTheRunEndedOrWhatItLastSaid) {
    const std::string said = "The unit answers version 1 or later.";
    EXPECT_EQ(failure_reason(std::nullopt, 1, "cannot start quillon-cli: No such file", false),
              "cannot start quillon-cli: No such file");
    EXPECT_EQ(failure_reason(std::nullopt, 2, "", false), "ended without a report");
    // How a run was ended tells more than the script's last message before it.
    EXPECT_EQ(failure_reason(std::nullopt, 143, said, true), kEndedAtOnce);
    EXPECT_EQ(failure_reason(std::nullopt, 143, said, false), "ended by signal 15");
    EXPECT_EQ(failure_reason(std::nullopt, 130, said, false), "ended by Ctrl-C");
}

UnitOutcome outcome(const std::string& name, int exit_status, std::int64_t duration_ms,
                    const std::string& reason = {}) {
    UnitOutcome made;
    made.name = name;
    made.exit_status = exit_status;
    made.started_at_ms = kStart;
    made.duration_ms = duration_ms;
    made.reason = reason;
    return made;
}

// Durations are shown in seconds, rounded to one decimal: 12345 ms gives 12.3 s, and 50 ms gives
// 0.1 s, not 0.0 s. A failed unit shows its exit status and reason in place of the time.
TEST(UnitLines, SayEachUnitAndHowManySucceeded) {
    const std::vector<UnitOutcome> outcomes{outcome("/dev/ttyUSB0", 0, 12345),
                                            outcome("10.0.0.2:3000", 1, 800, "line 2: no prompt"),
                                            outcome("/dev/ttyUSB1", 0, 50)};
    EXPECT_EQ(unit_line(outcomes[0]), "unit /dev/ttyUSB0: ok in 12.3 s");
    EXPECT_EQ(unit_line(outcomes[1]), "unit 10.0.0.2:3000: failed (exit 1): line 2: no prompt");
    EXPECT_EQ(unit_line(outcomes[2]), "unit /dev/ttyUSB1: ok in 0.1 s");
    EXPECT_EQ(summary_line(outcomes), "summary: 2 of 3 units succeeded");
    EXPECT_EQ(summary_line({}), "summary: 0 of 0 units succeeded");
}

struct StatusCase {
    const char* name;
    std::vector<int> statuses;
    int combined;
};

class CombinedExitStatusTest : public ::testing::TestWithParam<StatusCase> {};

// The highest is taken by plain number, without ranking the kinds of failure: 2, 0, 3, 1 gives 3,
// and 0, 143, 3 gives 143. A gang without units gives 0.
TEST_P(CombinedExitStatusTest, IsZeroOnlyWhenEveryUnitSucceededElseTheHighest) {
    std::vector<UnitOutcome> outcomes;
    for (const int status : GetParam().statuses) {
        outcomes.push_back(outcome("u", status, 0, status == 0 ? "" : "why"));
    }
    EXPECT_EQ(combined_exit_status(outcomes), GetParam().combined);
}

INSTANTIATE_TEST_SUITE_P(Gangs, CombinedExitStatusTest,
                         ::testing::Values(StatusCase{"AllOk", {0, 0, 0, 0}, 0},
                                           StatusCase{"OneStopped", {0, 1, 0, 0}, 1},
                                           StatusCase{"NoLinkAndLoadFailed", {2, 0, 3, 1}, 3},
                                           StatusCase{"EndedBySignal", {0, 143, 3}, 143},
                                           StatusCase{"NoUnits", {}, 0}),
                         sim::CaseName());

// Compares the line as text, not as parsed JSON, so the order of the keys is checked too. No label
// or script path is set and the test creates no fw.bin, which is why the label and both hashes are
// null. With no address set, the port is the unit's name.
TEST(StationLogLine, TellsAPassedUnitsVersionAndFilesOnOneLine) {
    UnitOutcome passed = outcome("/dev/ttyUSB0", 0, 9024);
    passed.digest = digest_report(Report()
                                      .query(2, "VER", "VER 2.05")
                                      .load(6, "fw.bin", 20000, 0xce96, true)
                                      .ended(RunResult::success, script::kStatusSuccess, 0));
    const std::string line = station_log_line(passed, {"load.sld", "bench-7"});
    // size() - 1 would wrap around on an empty string, so this has to stop the test first. The
    // next check makes the final character the first line end, which keeps the log at one record a
    // line.
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line,
              R"({"log_format":1,"port":"/dev/ttyUSB0","started_at":"2004-03-07T09:05:08.000Z",)"
              R"("duration_ms":9024,"result":"success","passed":true,"exit_status":0,)"
              R"("version":"VER 2.05","failure":null,"label":null,"script":"load.sld",)"
              R"("script_sha256":null,"tool_version":")" +
                  std::string(app::kToolVersion) +
                  R"(","host":"bench-7","files":[{"file":"fw.bin","size":20000,)"
                  R"("checksum":"ce96","completed":true,"sha256":null}],)"
                  R"("queries":[{"query":"VER","reply":"VER 2.05"}]})"
                  "\n");
}

// What a production log is read for afterwards: which script and which files, byte for byte,
// went into which unit, where, with which tool, and what the unit said of itself.
TEST(StationLogLine, TracesTheScriptTheFilesThePlaceAndEveryQueryOfTheRun) {
    const sim::TempDir dir;
    // Binary mode keeps the line end at one byte on every platform, which the hash below depends
    // on. The unnamed stream closes at the end of the statement, so the content is written out
    // before it is hashed.
    std::ofstream(dir.path("load.sld"), std::ios::binary) << "_QC \"VER\"\n";
    std::ofstream(dir.path("fw.bin"), std::ios::binary) << "abc";
    UnitOutcome passed = outcome("bay1", 0, 9024);
    passed.label = "bay1";
    passed.address = "/dev/serial/by-id/usb-FTDI_A9X1-if00-port0";
    passed.digest = digest_report(Report()
                                      .script(dir.path("load.sld"))
                                      .query(2, "SN", "A17-0042")
                                      .query(3, "VER", "")
                                      .query(4, "VER", "VER 2.05")
                                      .load(6, dir.path("fw.bin"), 3, 0x126, true)
                                      .ended(RunResult::success, script::kStatusSuccess, 0));
    const Json logged = Json::parse(station_log_line(passed, {"load.sld", "bench-7"}));
    EXPECT_EQ(logged["port"], passed.address);
    EXPECT_EQ(logged["label"], "bay1");
    EXPECT_EQ(logged["script"], "load.sld");
    EXPECT_EQ(logged["script_sha256"], sha256_hex("_QC \"VER\"\n"));
    EXPECT_EQ(logged["tool_version"], app::kToolVersion);
    EXPECT_EQ(logged["host"], "bench-7");
    ASSERT_EQ(logged["files"].size(), 1u);
    // FIPS 180-4's first example.
    EXPECT_EQ(logged["files"][0]["sha256"],
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(logged["queries"], Json::parse(R"([{"query":"SN","reply":"A17-0042"},
        {"query":"VER","reply":null},{"query":"VER","reply":"VER 2.05"}])"));
}

TEST(StationLogLine, TellsTheFailingLineAndMessageOrWhyThereWasNoReport) {
    UnitOutcome failed = outcome("10.0.0.2:3000", 1, 3100, "line 2: Error! x");
    failed.digest = digest_report(Report()
                                      .line(2, "_TC \"^M\"", LineOutcome::stopped, {"Error! x"})
                                      .ended(RunResult::stopped, " ", 1));
    const Json logged = Json::parse(station_log_line(failed, {"load.sld", "bench-7"}));
    EXPECT_EQ(logged["result"], "stopped");
    EXPECT_EQ(logged["passed"], false);
    EXPECT_EQ(logged["version"], nullptr);
    EXPECT_EQ(logged["failure"],
              Json({{"line", 2}, {"text", "_TC \"^M\""}, {"message", "Error! x"}}));

    const UnitOutcome killed = outcome("/dev/ttyUSB1", 143, 700, "ended by signal 15");
    const Json without_report = Json::parse(station_log_line(killed, {"load.sld", "bench-7"}));
    EXPECT_EQ(without_report["result"], "no_report");
    EXPECT_EQ(without_report["files"], Json::array());
    EXPECT_EQ(without_report["failure"],
              Json({{"line", nullptr}, {"text", nullptr}, {"message", "ended by signal 15"}}));
}

// A unit's report is embedded as JSON, not as a quoted string, so it equals the parsed text; a
// unit without one gets null. The duration is the end less the start, 9100 ms, not the sum of the
// units' 9000 and 700. The exit status is passed in ready-made.
TEST(GangReport, HoldsEveryUnitsReportWholeAndWhatTheGangMadeOfIt) {
    UnitOutcome passed = outcome("/dev/ttyUSB0", 0, 9000);
    passed.report_json =
        Report().query(2, "VER", "VER 2.05").ended(RunResult::success, script::kStatusSuccess, 0);
    passed.digest = digest_report(passed.report_json);
    UnitOutcome killed = outcome("/dev/ttyUSB1", 143, 700, "ended by signal 15");
    const Json report = Json::parse(
        gang_report_json({"load.sld", "bench-7"}, kStart, kStart + 9100, {passed, killed}, 143));

    EXPECT_EQ(report["mode"], "gang");
    EXPECT_EQ(report["exit_status"], 143);
    EXPECT_EQ(report["duration_ms"], 9100);
    EXPECT_EQ(report["units_succeeded"], 1);
    ASSERT_EQ(report["units"].size(), 2u);
    EXPECT_EQ(report["units"][0]["reason"], nullptr);
    EXPECT_EQ(report["units"][0]["report"], Json::parse(passed.report_json));
    EXPECT_EQ(report["units"][1]["reason"], "ended by signal 15");
    EXPECT_EQ(report["units"][1]["report"], nullptr);
    // Each unit is traced as a station's log line traces it.
    EXPECT_EQ(report["units"][0]["host"], "bench-7");
    EXPECT_EQ(report["units"][0]["script"], "load.sld");
    EXPECT_EQ(report["units"][0]["queries"],
              Json::parse(R"([{"query":"VER","reply":"VER 2.05"}])"));
    EXPECT_EQ(report["units"][1]["queries"], Json::array());
    EXPECT_EQ(report["units"][1]["script_sha256"], nullptr);
}

}  // namespace
}  // namespace quillon::cli::production
