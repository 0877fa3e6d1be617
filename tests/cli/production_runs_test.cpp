/*
 * Runs whole gangs and stations against pretend child processes, in a time that moves only when
 * the code under test waits. At each wait FakeChildren calls back into the fixture, which makes
 * children speak or end, plugs in devices or raises stop_; the code sees the result when the wait
 * is over. GangTest scripts this by the number of the wait, StationTest by virtual milliseconds
 * and with a simulated serial device. What is checked is the text on the two streams, the exit
 * status, the files written and what the children were told.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/production/gang.h"
#include "cli/production/serial_probe.h"
#include "cli/production/station.h"
#include "cli/run_events/run_events.h"
#include "tests/cli/fake_children.h"
#include "tests/support/sim_platform.h"
#include "tests/support/temp_dir.h"

namespace quillon::cli::production {
namespace {

using Json = nlohmann::json;

constexpr std::int64_t kStart = 1078650308000;  // 2004-03-07T09:05:08.000Z
constexpr const char* kSuccess = R"({"result": "success", "exit_status": 0})";
constexpr const char* kStopped = R"({"result": "stopped", "exit_status": 1, "lines": [
    {"line": 2, "text": "_TC \"^M\"", "outcome": "stopped", "messages": ["Error! x"]}]})";

// Falls back to default options after a failed parse, so the test reports the parse error instead
// of reading an empty optional.
CliOptions options_of(const std::vector<std::string>& args) {
    const ParsedOptions parsed = parse_options(args);
    EXPECT_TRUE(parsed.options.has_value()) << parsed.error;
    return parsed.options.value_or(CliOptions{});
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A gang on runs that pretend, in a time that moves only when the gang waits.
class GangTest : public ::testing::Test {
  protected:
    GangTest() {
        // Moves the clock by as much as the gang asked to wait. The expected times work out at a
        // tenth of a second a wait: a run ended at step 1 took 0.2 s, at step 2 0.3 s and at step
        // 5 0.6 s.
        children_.pass_ms = [this](int ms) { now_ += ms; };
        // Steps count the waits from 0. A test without a script lets time pass and nothing else
        // happens.
        children_.during_wait = [this] {
            if (script_) {
                script_(step_++);
            }
        };
    }
    // The clocks and the stop level are passed as callbacks that read the fixture, so a script can
    // change stop_ in the middle of run_gang. The default terminal is the case of output that goes
    // to no terminal.
    int run(const CliOptions& options, Terminal terminal = {}) {
        ProductionConsole console(out_, err_, std::move(terminal));
        const ProductionSetup setup{options,
                                    children_,
                                    console,
                                    [this] { return now_; },
                                    [this] { return kStart + now_; },
                                    [this] { return stop_; },
                                    "bench-7"};
        return run_gang(setup);
    }

    FakeChildren children_;
    std::ostringstream out_;
    std::ostringstream err_;
    std::int64_t now_ = 0;
    StopLevel stop_ = StopLevel::none;
    // Children are numbered from 1 in the order in which they were started, and the scripts below
    // address them by that number.
    int step_ = 0;
    std::function<void(int step)> script_;
    sim::TempDir dir_;
};

// Traces cut output through two units. At step 0 unit 2 has one whole line, so it comes first,
// while "1.0" and "mess" are held back until step 1 completes them. The rests ">" and "#" have no
// line end: they come out when their run ends, each with a line end added.
TEST_F(GangTest, PassesEveryLineOnWholeWithItsUnitsNameAndEndsWithASummary) {
    const std::string report = dir_.path("gang.json");
    const CliOptions options =
        options_of({"--port", "/dev/a", "--tcp", "10.0.0.2:4001", "--answer", "ok", "--settings",
                    "s.ini", "--report", report, "load.sld"});
    script_ = [this](int step) {
        if (step == 0) {
            children_.say(1, ChildStream::out, "1.0");
            children_.say(2, ChildStream::out, "VER 2.05\r\n#");
            children_.say(1, ChildStream::err, "status: Reading\nmess");
        } else if (step == 1) {
            children_.say(1, ChildStream::out, "5\r\n>");
            children_.say(1, ChildStream::err, "age: x\n");
            children_.end(1, 0, kSuccess);
            children_.end(2, 1, kStopped);
        }
    };
    EXPECT_EQ(run(options), 1);

    EXPECT_EQ(out_.str(),
              "[10.0.0.2:4001] VER 2.05\r\n"
              "[/dev/a] 1.05\r\n"
              "[/dev/a] >\n"
              "[10.0.0.2:4001] #\n");
    EXPECT_EQ(err_.str(),
              "[/dev/a] status: Reading\n"
              "[/dev/a] message: x\n"
              "unit /dev/a: ok in 0.2 s\n"
              "unit 10.0.0.2:4001: failed (exit 1): line 2: Error! x\n"
              "summary: 1 of 2 units succeeded\n");

    // Each run is a single run of its own unit, with the gang's options and a report.
    const std::string unit_report = children_.argument_after(1, "--report");
    EXPECT_EQ(children_.children.at(1).arguments,
              (std::vector<std::string>{"--port", "/dev/a", "--settings", "s.ini", "--answer", "ok",
                                        "--report", unit_report, "load.sld"}));
    EXPECT_EQ(children_.children.at(2).arguments.at(1), "10.0.0.2:4001");
    EXPECT_FALSE(std::filesystem::exists(unit_report));

    // Both reports are in the gang's report by now, although the file that held a unit's own
    // report is already gone.
    std::ifstream file(report);
    const Json written = Json::parse(file);
    EXPECT_EQ(written["exit_status"], 1);
    EXPECT_EQ(written["units"][0]["report"], Json::parse(kSuccess));
    EXPECT_EQ(written["units"][1]["reason"], "line 2: Error! x");
}

// stop_ keeps its value from step to step, so a gang that acted on the level instead of on its
// change would interrupt the children again at steps 2 and 3. The children end only at step 6, two
// steps after they were told to terminate, and that must not bring a second termination either.
TEST_F(GangTest, CtrlCReachesEveryRunOnceAndASecondOneEndsThemAtOnce) {
    const CliOptions options = options_of({"--port", "/dev/a", "--port", "/dev/b", "load.sld"});
    script_ = [this](int step) {
        if (step == 1) {
            stop_ = StopLevel::after_runs;
        } else if (step == 3) {
            // This is the last thing the unit says before it is ended. The reason checked below
            // must be the ending at once, not this message.
            children_.say(1, ChildStream::err, "message: The unit answers version 1.\n");
        } else if (step == 4) {
            stop_ = StopLevel::at_once;
        } else if (step == 6) {
            children_.end(1, 143);
            children_.end(2, 143);
        }
    };
    EXPECT_EQ(run(options), kExitEndedAtOnce);
    for (const ChildProcesses::Id id : {1, 2}) {
        EXPECT_EQ(children_.children.at(id).interrupts, 1);
        EXPECT_EQ(children_.children.at(id).terminations, 1);
    }
    const std::string said = err_.str();
    EXPECT_NE(said.find("stopping every run after its current line"), std::string::npos);
    EXPECT_NE(said.find("ending every run at once"), std::string::npos);
    EXPECT_NE(said.find("unit /dev/a: failed (exit 143): ended at once, before its script's end"),
              std::string::npos);
}

// One Ctrl-C is passed on to the runs but does not decide how they count: a run that still
// succeeds stays a success, and the exit status comes from the runs, here the 1 of the second
// unit.
TEST_F(GangTest, AfterOneCtrlCTheRunsEndAsTheirScriptsDo) {
    const CliOptions options = options_of({"--port", "/dev/a", "--port", "/dev/b", "load.sld"});
    script_ = [this](int step) {
        if (step == 0) {
            stop_ = StopLevel::after_runs;
        } else if (step == 3) {
            children_.end(1, 0, kSuccess);
            children_.end(2, 1, kStopped);
        }
    };
    EXPECT_EQ(run(options), 1);
    EXPECT_EQ(children_.children.at(1).interrupts, 1);
    EXPECT_EQ(children_.children.at(1).terminations, 0);
}

// The refused start uses up no number, so child 1 is the run on /dev/b. The error is said twice on
// purpose of the format: once as a line of the unit when it happens, and once as the reason in the
// unit's result.
TEST_F(GangTest, ARunThatCannotStartFailsAloneAndTheOthersGoOn) {
    const CliOptions options = options_of({"--port", "/dev/a", "--port", "/dev/b", "load.sld"});
    children_.refuse_next = true;
    script_ = [this](int step) {
        if (step == 2) {
            children_.end(1, 0, kSuccess);
        }
    };
    EXPECT_EQ(run(options), 1);
    const std::vector<std::string> said = lines_of(err_.str());
    ASSERT_EQ(said.size(), 4u) << err_.str();
    EXPECT_EQ(said[0],
              "[/dev/a] error: cannot start quillon-cli: Resource temporarily unavailable");
    EXPECT_EQ(said[1],
              "unit /dev/a: failed (exit 1): cannot start quillon-cli: Resource "
              "temporarily unavailable");
    EXPECT_EQ(said[2], "unit /dev/b: ok in 0.3 s");
    EXPECT_EQ(said[3], "summary: 1 of 2 units succeeded");
}

// The folder does not exist, so the file cannot be made. This has to come out before the first
// start, since a gang that found it at the end would have loaded the units without a record; hence
// status 2 and no children.
TEST_F(GangTest, AReportThatCannotBeWrittenIsSaidBeforeAnyUnitIsTouched) {
    const CliOptions options = options_of({"--port", "/dev/a", "--port", "/dev/b", "--report",
                                           dir_.path("missing") + "/r.json", "load.sld"});
    EXPECT_EQ(run(options), 2);
    EXPECT_TRUE(children_.children.empty());
    EXPECT_NE(err_.str().find("error: cannot write the report"), std::string::npos);
}

// The run's events fill the table: 4000 of 20000 bytes is 20%, 10240 bytes a second is 10.0 KiB/s,
// and 1600 ms left is rounded to 0:02. The text of a status line becomes the state after "running:
// ", and upload lines are dropped, as the table shows both. Messages still scroll by as lines.
TEST_F(GangTest, OnATerminalATableShowsEachUnitsLineAndLoadInsteadOfTheStatusLines) {
    const CliOptions options = options_of({"--port", "/dev/a", "--port", "/dev/b", "load.sld"});
    RunEvent line;
    line.kind = RunEvent::Kind::line;
    line.line_number = 6;
    line.text = "_LD";
    RunEvent upload;
    upload.kind = RunEvent::Kind::upload;
    upload.bytes_sent = 4000;
    upload.bytes_total = 20000;
    upload.bytes_per_second = 10240;
    upload.ms_left = 1600;
    // Captures by reference because the events are locals of the test; the script is called only
    // inside run(), while they exist.
    script_ = [&](int step) {
        if (step == 0) {
            children_.say(1, ChildStream::err, "status: Reading script file. Please wait....\n");
            children_.say(1, ChildStream::err, "upload: fw.bin: 20000 bytes sent\n");
            children_.say(2, ChildStream::err, "message: Error! x\n");
            children_.say(1, ChildStream::events, encode_event(line) + encode_event(upload));
        } else if (step == 5) {
            children_.end(1, 0, kSuccess);
            children_.end(2, 1, kStopped);
        }
    };
    EXPECT_EQ(run(options, Terminal{true, false, [] { return 200; }, [] { return 24; }, false}), 1);
    const std::string said = err_.str();
    EXPECT_EQ(said.find("status:"), std::string::npos);
    EXPECT_EQ(said.find("upload:"), std::string::npos);
    EXPECT_NE(said.find("[/dev/b] message: Error! x\n"), std::string::npos);
    EXPECT_NE(said.find("/dev/a  6 _LD  20% 10.0 KiB/s 0:02 left  running: Reading script file. "
                        "Please wait...."),
              std::string::npos)
        << said;
    // The last table stays on the screen with how each unit ended, the lines below it.
    EXPECT_NE(said.find("/dev/a  6 _LD  " + std::string(4, ' ') + "  ok in 0.6 s"),
              std::string::npos)
        << said;
    // The unit's line comes right after the ESC[J that closes the table, so the table was not
    // taken away to make room for it.
    EXPECT_NE(said.find("\x1b[Junit /dev/a: ok in 0.6 s\n"), std::string::npos) << said;
}

// Names with "=" give a label that stands for the unit in all it says, while its child still gets
// the device. On the terminal ESC becomes ^[ and the CR of the line end is dropped. The empty line
// that a run puts before its stop message is left out, or it would show as a bare "[bay1] ".
TEST_F(GangTest, OnATerminalAUnitsControlCharactersAreShownNotActedOnUnderItsLabel) {
    const CliOptions options =
        options_of({"--port", "bay1=/dev/a", "--port", "bay2=/dev/b", "load.sld"});
    script_ = [this](int step) {
        if (step == 0) {
            children_.say(1, ChildStream::out, "\x1b[2J\x1b[HVER 1.05\r\n");
            // What a run says after a Ctrl-C starts on a line of its own, for its terminal.
            children_.say(1, ChildStream::err,
                          "\nstopping after the current line (Ctrl-C again to quit)\n");
            children_.say(2, ChildStream::err,
                          "message: \x07"
                          "Error!\n");
        } else if (step == 1) {
            children_.end(1, 0, kSuccess);
            children_.end(2, 0, kSuccess);
        }
    };
    const auto columns = [] { return 200; };
    const auto rows = [] { return 24; };
    EXPECT_EQ(run(options, Terminal{true, true, columns, rows, true}), 0);
    EXPECT_EQ(out_.str(), "[bay1] ^[[2J^[[HVER 1.05\n");
    const std::string said = err_.str();
    EXPECT_NE(said.find("[bay1] stopping after the current line"), std::string::npos) << said;
    EXPECT_EQ(said.find("[bay1] \n"), std::string::npos) << said;
    EXPECT_NE(said.find("[bay2] message: ^GError!\n"), std::string::npos) << said;
    EXPECT_NE(said.find("unit bay1: ok in"), std::string::npos) << said;
    // The run reaches the device behind the label.
    EXPECT_EQ(children_.children.at(1).arguments.at(1), "/dev/a");
}

// The counterpart of the test above: a file or a pipe gets the unit's own bytes, with ESC and CR
// intact, and only the name in front is added.
TEST_F(GangTest, OffATerminalAUnitsBytesGoOnAsTheyCame) {
    const CliOptions options = options_of({"--port", "/dev/a", "--port", "/dev/b", "load.sld"});
    script_ = [this](int step) {
        if (step == 0) {
            children_.say(1, ChildStream::out, "\x1b[2J1.05\r\n");
            children_.end(1, 0, kSuccess);
            children_.end(2, 0, kSuccess);
        }
    };
    EXPECT_EQ(run(options), 0);
    EXPECT_EQ(out_.str(), "[/dev/a] \x1b[2J1.05\r\n");
}

constexpr const char* kDevice = "/dev/ttyUSB0";

// A station on one serial place in virtual time: the probe looks at a simulated device, the
// runs pretend and each ends with a success `run_ms` after it started.
class StationTest : public ::testing::Test {
  protected:
    StationTest() {
        // One clock serves all: a wait sleeps on the simulated platform's loop, so the serial
        // device, the probe and the station see the same time.
        children_.pass_ms = [this](int ms) { platform_.loop().sleep_ms(ms); };
        children_.during_wait = [this] {
            const std::int64_t now = platform_.loop().now_ms();
            for (auto& [id, child] : children_.children) {
                // A run's start is the first wait at which it is seen; try_emplace leaves that
                // value alone at later waits.
                const auto started = started_ms_.try_emplace(id, now).first->second;
                // Termination is looked at first, so a run that was told to end gives 143 and no
                // report even if its time is up in the same wait.
                if (child.running && child.terminations > 0) {
                    children_.end(id, 143);
                } else if (child.running && now - started >= run_ms_) {
                    children_.end(id, 0, kSuccess);
                }
            }
            // The test's own hook comes last, so it sees the children as this wait has left them.
            if (during_wait_) {
                during_wait_(now);
            }
        };
    }
    // Runs a station on one place, with the probe on the simulated serial port. The last argument
    // of run_station pumps the loop, which lets the simulated device get on with its work. Extra
    // options go before the script's name.
    int run(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--station", "--port", kDevice};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("load.sld");
        const CliOptions options = options_of(args);
        ProductionConsole console(out_, err_, Terminal{});
        std::vector<StationPlace> places;
        places.push_back({options.units.at(0),
                          std::make_unique<SerialProbe>(platform_.serial(), platform_.loop(),
                                                        kDevice, PromptChars{})});
        const ProductionSetup setup{options,
                                    children_,
                                    console,
                                    [this] { return platform_.loop().now_ms(); },
                                    [this] { return kStart + platform_.loop().now_ms(); },
                                    [this] { return stop_; },
                                    "bench-7"};
        return run_station(setup, std::move(places), [this] { platform_.loop().pump(); });
    }
    // Reads the file anew at each call; a log that was never written gives an empty list.
    std::vector<std::string> log_lines() const {
        std::ifstream file(log_path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    sim::SimPlatform platform_;
    FakeChildren children_;
    std::map<ChildProcesses::Id, std::int64_t> started_ms_;
    std::int64_t run_ms_ = 5000;
    std::function<void(std::int64_t now)> during_wait_;
    StopLevel stop_ = StopLevel::none;
    std::ostringstream out_;
    std::ostringstream err_;
    sim::TempDir dir_;
    // Made from dir_, so it has to be declared after it.
    std::string log_path_ = dir_.path("units.jsonl");
};

// The unit stays plugged in for a minute of virtual time, in which runs of 5 s would fit several
// times, yet it is loaded once. The verdict line has 31 characters and 48 "=", 79 in all, one
// short of 80 columns. Ending a station by Ctrl-C while it waits gives 0 here, as its one unit
// passed.
TEST_F(StationTest, LoadsAUnitOnceWhileItStaysLogsItAndEndsOnCtrlC) {
    const sim::UnitOptions unit;
    platform_.serial().add_device(kDevice, &unit);
    during_wait_ = [this](std::int64_t now) {
        if (now >= 60000) {
            stop_ = StopLevel::after_runs;
        }
    };
    EXPECT_EQ(run({"--log", log_path_}), 0);
    EXPECT_EQ(children_.children.size(), 1u);
    const std::vector<std::string> logged = log_lines();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(Json::parse(logged[0])["port"], kDevice);
    const std::vector<std::string> said = lines_of(err_.str());
    ASSERT_GE(said.size(), 6u) << err_.str();
    EXPECT_EQ(said[0], "station: waiting for units on /dev/ttyUSB0 (Ctrl-C to stop)");
    EXPECT_EQ(said[1], "==== PASS  /dev/ttyUSB0  5.0 s " + std::string(48, '='));
    EXPECT_EQ(said[2], "unit /dev/ttyUSB0: ok in 5.0 s");
    // Only the first 28 characters are compared, because the rate of units per hour follows them.
    EXPECT_EQ(said[3].substr(0, 28), "station: 1 passed, 0 failed,");
    // The count was said after the unit, and is not said again.
    EXPECT_EQ(said.back(), "summary: 1 of 1 units succeeded");
}

// The place has to be seen empty before the next unit counts as a new one. The first unit drops
// off after its run, and the second is plugged in at 20 s, so a second start before 20000 ms would
// mean that the first unit was loaded twice.
TEST_F(StationTest, LoadsTheNextUnitOnlyOnceTheLastOneHasGone) {
    sim::UnitOptions first;
    first.drop_after_bytes = 5;  // gone during the station's CRs after its run
    platform_.serial().add_device(kDevice, &first);
    const sim::UnitOptions second;
    during_wait_ = [&](std::int64_t now) {
        // A window instead of a single moment, since waits need not fall exactly on 20000 ms. It
        // works as long as at least one wait falls within its 30 ms.
        if (now >= 20000 && now < 20030) {
            platform_.serial().add_device(kDevice, &second);
        }
        if (now >= 60000) {
            stop_ = StopLevel::after_runs;
        }
    };
    EXPECT_EQ(run({"--log", log_path_}), 0);
    EXPECT_EQ(children_.children.size(), 2u);
    EXPECT_EQ(log_lines().size(), 2u);
    EXPECT_GE(started_ms_.at(2), 20000);
}

// Unlike a gang, a station does not pass the first Ctrl-C on: the run gets no interrupt, takes its
// full 5 s and counts as a success, and then the station ends.
TEST_F(StationTest, CtrlCLetsTheRunInProgressEndAndASecondOneEndsItAtOnce) {
    const sim::UnitOptions unit;
    platform_.serial().add_device(kDevice, &unit);
    during_wait_ = [this](std::int64_t now) {
        if (!children_.children.empty() && stop_ == StopLevel::none) {
            stop_ = StopLevel::after_runs;
        }
        (void)now;
    };
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(children_.children.size(), 1u);
    EXPECT_EQ(children_.children.at(1).interrupts, 0);
    EXPECT_NE(err_.str().find("unit /dev/ttyUSB0: ok in 5.0 s"), std::string::npos);
}

TEST_F(StationTest, ASecondCtrlCEndsTheRunInProgressAtOnce) {
    const sim::UnitOptions unit;
    platform_.serial().add_device(kDevice, &unit);
    during_wait_ = [this](std::int64_t) {
        if (!children_.children.empty()) {
            // Goes up one level a wait: the first wait that sees a child asks to stop after the
            // runs, and the next one asks to end at once.
            stop_ = stop_ == StopLevel::none ? StopLevel::after_runs : StopLevel::at_once;
        }
    };
    EXPECT_EQ(run(), kExitEndedAtOnce);
    ASSERT_EQ(children_.children.size(), 1u);
    EXPECT_EQ(children_.children.at(1).terminations, 1);
    EXPECT_NE(err_.str().find("==== FAIL  /dev/ttyUSB0"), std::string::npos);
}

// No unit ever came, so the summary counts 0 of 0 and the status is 0. The stop level here is the
// one for being told to end, which unlike Ctrl-C has no second step.
TEST_F(StationTest, ToldToEndWhileWaitingItEndsAsNormally) {
    during_wait_ = [this](std::int64_t now) {
        if (now >= 3000) {
            stop_ = StopLevel::told_to_end;
        }
    };
    EXPECT_EQ(run(), 0);
    EXPECT_NE(err_.str().find("summary: 0 of 0 units succeeded"), std::string::npos);
}

// The cut run is a failure in the log, but the station itself did what it was told, so its status
// is 0 and not the 143 of the run. The failure's message names the cause, as the run left no
// report that could.
TEST_F(StationTest, ToldToEndDuringARunItCutsTheRunLogsItAsCutAndEndsAsNormally) {
    const sim::UnitOptions unit;
    platform_.serial().add_device(kDevice, &unit);
    during_wait_ = [this](std::int64_t) {
        if (!children_.children.empty()) {
            stop_ = StopLevel::told_to_end;
        }
    };
    EXPECT_EQ(run({"--log", log_path_}), 0);
    ASSERT_EQ(children_.children.size(), 1u);
    EXPECT_EQ(children_.children.at(1).terminations, 1);
    const std::vector<std::string> logged = log_lines();
    ASSERT_EQ(logged.size(), 1u);
    const Json line = Json::parse(logged[0]);
    EXPECT_EQ(line["result"], "no_report");
    EXPECT_NE(line["failure"]["message"].get<std::string>().find("the station was told to end"),
              std::string::npos)
        << logged[0];
}

TEST_F(StationTest, AReportThatCannotBeReadIsLoggedAsMissingAndTheStationGoesOn) {
    const sim::UnitOptions unit;
    platform_.serial().add_device(kDevice, &unit);
    // Where the run's report should be, a folder: reading it fails, as a failing disk would.
    children_.during_wait = [this] {
        for (auto& [id, child] : children_.children) {
            if (child.running) {
                std::filesystem::create_directory(children_.argument_after(id, "--report"));
                children_.end(id, 0);
            }
        }
        if (platform_.loop().now_ms() >= 30000) {
            stop_ = StopLevel::after_runs;
        }
    };
    run({"--log", log_path_});
    const std::vector<std::string> logged = log_lines();
    ASSERT_EQ(logged.size(), 1u);
    // The run ended with status 0, and still the log says no_report: the status does not stand in
    // for a report that could not be read.
    EXPECT_EQ(Json::parse(logged[0])["result"], "no_report") << logged[0];
    EXPECT_NE(err_.str().find("summary: "), std::string::npos) << err_.str();
}

// The rate is worked out from the time spent on units. One unit in a little over 5 s gives just
// under 3600 / 5 = 720 an hour, hence the expected start of 71. Counting the hour of waiting as
// well would give about 1.
TEST_F(StationTest, TheCountIsSaidOnceAtTheEndAndCountsTheTimeOfTheUnitsOnly) {
    const sim::UnitOptions unit;
    during_wait_ = [&](std::int64_t now) {
        // An hour of waiting before the first unit is plugged in.
        if (now >= 3600000 && now < 3600030) {
            platform_.serial().add_device(kDevice, &unit);
        }
        if (now >= 3700000) {
            stop_ = StopLevel::after_runs;
        }
    };
    EXPECT_EQ(run(), 0);
    const std::string said = err_.str();
    // One unit in its run of 5 s and a pass: about 720 an hour, not 1.
    const std::string count = "station: 1 passed, 0 failed, 71";
    const std::size_t first = said.find(count);
    ASSERT_NE(first, std::string::npos) << said;
    // The search starts 20 characters after the matched text, beyond the "units per hour" of that
    // first count, so a hit would be a second count.
    EXPECT_EQ(said.find("units per hour", first + count.size() + 20), std::string::npos) << said;
}

// The reason alone has 120 characters, more than a verdict line of 80 columns holds, and the
// default terminal is not a live one, so the line must come out whole. The run is ended in the
// very wait that first sees it, which is why it took 0.0 s. A failed unit makes the station's
// status 1.
TEST_F(StationTest, OffATerminalTheFailLineKeepsItsWholeReason) {
    const sim::UnitOptions unit;
    platform_.serial().add_device(kDevice, &unit);
    const std::string reason(120, 'r');
    const std::string report = R"({"result": "stopped", "exit_status": 1, "lines": [
        {"line": 2, "text": "_TC", "outcome": "stopped", "messages": [")" +
                               reason + R"("]}]})";
    during_wait_ = [&](std::int64_t now) {
        for (auto& [id, child] : children_.children) {
            if (child.running) {
                children_.end(id, 1, report);
            }
        }
        if (now >= 20000) {
            stop_ = StopLevel::after_runs;
        }
    };
    EXPECT_EQ(run(), 1);
    EXPECT_NE(err_.str().find("==== FAIL  /dev/ttyUSB0  0.0 s  (exit 1): line 2: " + reason),
              std::string::npos)
        << err_.str();
}

// A unit is plugged in and ready, so the empty list of children shows that the log is opened
// before the first run is started. The status is 2, as for a gang whose report cannot be written.
TEST_F(StationTest, ALogThatCannotBeWrittenIsSaidBeforeAnyUnitIsTouched) {
    const sim::UnitOptions unit;
    platform_.serial().add_device(kDevice, &unit);
    EXPECT_EQ(run({"--log", dir_.path("missing") + "/units.jsonl"}), 2);
    EXPECT_TRUE(children_.children.empty());
    EXPECT_NE(err_.str().find("error: cannot write the log"), std::string::npos);
}

}  // namespace
}  // namespace quillon::cli::production
