/*
 * Checks what an observer attached to the script engine hears while scripts run. RecordingObserver
 * keeps the lines and queries it is told of and counts breaks in the start and finish order. The
 * engine reports a line as started, then any query it makes, then as finished with an outcome; a
 * conditional command follows as a line of its own, one level deeper. The table compares whole
 * scripts with the exact list of lines expected.
 */
#include "script_engine/run_observer.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "link/serial_close.h"
#include "tests/script_engine/script_fixture.h"
#include "tests/support/case_name.h"

namespace quillon::script {
namespace {

// One executed line as the observer saw it.
struct SeenLine {
    // Counts from 1 through the script's text, with comments and empty lines included; 0 marks a
    // line that came from no script.
    std::size_t line_number;
    // 0 for the line as written, and 1 more for each condition in front of the command.
    std::size_t depth;
    std::string text;
    LineOutcome outcome;

    bool operator==(const SeenLine&) const = default;
};

// Prints all four values, with the outcome as its number, so a failed comparison shows which part
// of which line differs.
void PrintTo(const SeenLine& line, std::ostream* os) {
    *os << "{" << line.line_number << ", " << line.depth << ", \"" << line.text << "\", "
        << static_cast<int>(line.outcome) << "}";
}

class RecordingObserver : public RunObserver {
  public:
    std::vector<SeenLine> lines;
    // One flag is enough although lines nest: a condition's line is finished before the command
    // behind it starts.
    bool line_open = false;
    // A started line that was started again, or finished twice.
    int out_of_order = 0;

    void on_line_started(std::size_t line_number, std::string_view line,
                         std::size_t depth) override {
        out_of_order += line_open ? 1 : 0;
        line_open = true;
        // Copies the text, since a string_view need not outlive the call. The outcome is a
        // placeholder until on_line_finished sets the real one.
        lines.push_back({line_number, depth, std::string(line), LineOutcome::done});
    }
    void on_line_finished(LineOutcome outcome) override {
        out_of_order += line_open ? 0 : 1;
        line_open = false;
        // The line being finished is the one started last, which holds because starts and finishes
        // alternate.
        lines.back().outcome = outcome;
    }
    void on_upload(const UploadRecord&) override {}
    void on_query(std::string_view query, std::string_view reply) override {
        queries.emplace_back(query, reply);
        // Ends up equal to the number of queries when all were reported between a line's start and
        // its finish.
        queries_in_a_line += line_open ? 1 : 0;
    }

    std::vector<std::pair<std::string, std::string>> queries;
    int queries_in_a_line = 0;
};

struct ObservedCase {
    const char* name;
    std::string script;
    std::vector<SeenLine> seen;
};

class RunObserverTest : public ScriptFixture, public ::testing::WithParamInterface<ObservedCase> {};

TEST_P(RunObserverTest, SeesEveryExecutedLineWithItsFileLineDepthAndOutcome) {
    sim::UnitOptions unit;
    unit.silent = true;  // _TC finds no loader prompt and stops the script
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, unit));
    RecordingObserver observer;
    // The engine is given an address, so the observer has to live for as long as scripts run.
    engine.set_run_observer(&observer);

    run(GetParam().script);
    EXPECT_EQ(observer.lines, GetParam().seen);
    // A stopped or finished script must still close its last line; one left open would show here.
    EXPECT_FALSE(observer.line_open);
    EXPECT_EQ(observer.out_of_order, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RunObserverTest,
    ::testing::Values(
        ObservedCase{"comments_blank_and_free_lines_count",
                     "; comment\n\n  _DM \"a\"\nfree text\n_xx\n",
                     {{3, 0, "_DM \"a\"", LineOutcome::done}, {5, 0, "_xx", LineOutcome::skipped}}},
        ObservedCase{"cr_lf_line_ends_and_a_last_line_without_one",
                     "_DY 0\r\n\r\n_DM \"b\"",
                     {{1, 0, "_DY 0", LineOutcome::done}, {3, 0, "_DM \"b\"", LineOutcome::done}}},
        ObservedCase{
            "a_lone_cr_stays_inside_its_line",
            "_DM \"x\ry\"\n_DY 0\n",
            {{1, 0, "_DM \"x\ry\"", LineOutcome::done}, {2, 0, "_DY 0", LineOutcome::done}}},
        ObservedCase{"nested_conditional_lines_share_their_file_line",
                     "_CN \"zz\" _CN \"yy\" _DM \"deep\"\n_DY 0\n",
                     {{1, 0, "_CN \"zz\" _CN \"yy\" _DM \"deep\"", LineOutcome::done},
                      {1, 1, "_CN \"yy\" _DM \"deep\"", LineOutcome::done},
                      {1, 2, "_DM \"deep\"", LineOutcome::done},
                      {2, 0, "_DY 0", LineOutcome::done}}},
        ObservedCase{"a_condition_that_fails_runs_nothing_more",
                     "_CS \"zz\" _DM \"no\"\n",
                     {{1, 0, "_CS \"zz\" _DM \"no\"", LineOutcome::done}}},
        ObservedCase{"a_conditional_text_that_is_no_command_is_not_a_line",
                     "_CN \"zz\" free text\n",
                     {{1, 0, "_CN \"zz\" free text", LineOutcome::done}}},
        ObservedCase{
            "nothing_after_finish", "_FI\n_DM \"never\"\n", {{1, 0, "_FI", LineOutcome::done}}},
        ObservedCase{
            "a_stop_ends_the_lines",
            "_DY 0\n_TC \"^M\"\n_DM \"never\"\n",
            {{1, 0, "_DY 0", LineOutcome::done}, {2, 0, "_TC \"^M\"", LineOutcome::stopped}}},
        ObservedCase{"a_stop_in_a_conditional_line_is_that_lines",
                     "_CN \"zz\" _TC \"^M\"\n_DM \"never\"\n",
                     {{1, 0, "_CN \"zz\" _TC \"^M\"", LineOutcome::done},
                      {1, 1, "_TC \"^M\"", LineOutcome::stopped}}}),
    sim::CaseName{});

using RunObserverLineTest = ScriptFixture;

TEST_F(RunObserverLineTest, ALineNotReadFromAFileHasLineNumberZero) {
    RecordingObserver observer;
    engine.set_run_observer(&observer);
    run("_DY 0\n_DY 0\n");
    engine.execute_line("_DM \"typed\"");
    ASSERT_EQ(observer.lines.size(), 3u);
    // Two script lines ran just before, so 0 shows that the number is not carried on from the last
    // script.
    EXPECT_EQ(observer.lines[2], (SeenLine{0, 0, "_DM \"typed\"", LineOutcome::done}));
}

TEST_F(RunObserverLineTest, HearsEachQueryWithTheUnitsReplyOrAnEmptyOneInsideItsLine) {
    sim::UnitOptions unit;
    unit.version = "VER 2.05";
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, unit));
    RecordingObserver observer;
    engine.set_run_observer(&observer);
    run("_QC \"VER\"\n_DY 0\n");
    // The second script then runs its query with no link, and it must be reported all the same.
    link::close_serial(platform.serial(), platform.loop());
    run("_QC \"VER\"\n");

    ASSERT_EQ(observer.queries.size(), 2u);
    EXPECT_EQ(observer.queries[0].first, "VER");
    // Looks for the version inside the reply, so other text around it is allowed.
    EXPECT_NE(observer.queries[0].second.find("VER 2.05"), std::string::npos)
        << observer.queries[0].second;
    // No link: no answer, which is no answer of the unit's.
    EXPECT_EQ(observer.queries[1], std::make_pair(std::string("VER"), std::string()));
    // Both queries, the unanswered one too, were heard between the start and the finish of their
    // line.
    EXPECT_EQ(observer.queries_in_a_line, 2);
}

}  // namespace
}  // namespace quillon::script
