/*
 * Checks the presenter behind the progress window of a file transfer. A transfer runs as
 * load_started, then block_done for the bar and bytes_sent for the figures, then load_ended, which
 * hides the window. The bar and the byte figures are fed separately, so a test can use one without
 * the other. Time comes in as an argument, which makes the rate and the time left exact and
 * repeatable.
 */
#include "app/presenters/progress_presenter.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"

namespace quillon::presenters {
namespace {

// Varies the size and checksum alone; the path, load address and version are fixed, and the label
// test reads those same texts back.
upload::FileLoad parameters_of(std::int32_t size, std::uint32_t checksum) {
    upload::FileLoad parameters;
    parameters.file_path = "C:\\loads\\app.bin";
    parameters.load_address = "1000";
    parameters.version_text = "V1.02";
    parameters.file_size = size;
    parameters.file_checksum = checksum;
    return parameters;
}

class ProgressTest : public ::testing::Test {
  protected:
    int cancels = 0;
    // Cancelling is a callback handed in at construction; here it just counts. `cancels` is
    // declared first, so it is already set when the callback is made.
    ProgressPresenter progress{[this] { ++cancels; }};
};

// --- The labels ----------------------------------------------------------------------------

struct LabelCase {
    const char* name;
    std::int32_t size;
    std::uint32_t checksum;
    const char* size_label;
    const char* checksum_label;
};
// GoogleTest finds this by the argument's type and prints the row's name instead of its raw bytes.
void PrintTo(const LabelCase& row, std::ostream* out) {
    *out << row.name;
}

class ProgressLabelTest : public ProgressTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(ProgressLabelTest, ShowsTheFileAsTheHeaderAnnouncesIt) {
    const LabelCase& c = GetParam();
    // The block count of 1 and the start time of 0 have no bearing on the labels.
    progress.load_started(parameters_of(c.size, c.checksum), 1, 0);
    const ProgressView& view = progress.view();
    EXPECT_EQ(view.BlockNameLabel, "C:\\loads\\app.bin");
    EXPECT_EQ(view.LoadAddressLabel, "1000");
    // The label named for a date carries the version text of the load.
    EXPECT_EQ(view.DateModifiedLabel, "V1.02");
    EXPECT_EQ(view.FileSizeLabel, c.size_label);
    // The size is shown in decimal and the checksum in upper-case hex without prefix or leading
    // zeros: 0xFE gives "FE", and 0 gives a single "0".
    EXPECT_EQ(view.ChecksumLabel, c.checksum_label);
}

INSTANTIATE_TEST_SUITE_P(Files, ProgressLabelTest,
                         ::testing::Values(LabelCase{"Empty", 0, 0, "0", "0"},
                                           LabelCase{"SmallChecksum", 258, 0xFE, "258", "FE"},
                                           LabelCase{"AllHexDigits", 5000, 0xABCD, "5000", "ABCD"},
                                           LabelCase{"Large", 1048579, 0xE1B8, "1048579", "E1B8"}),
                         sim::CaseName{});

// --- The bar -------------------------------------------------------------------------------

struct BarCase {
    const char* name;
    int maximum;  // as load_started gets it: the number of whole blocks
    int steps;
    // Never below 1: a file shorter than one block arrives as 0 whole blocks and still gets a bar
    // with one step. A negative count is raised to 1 in the same way.
    int bar_maximum;
    int bar_position;
};
void PrintTo(const BarCase& row, std::ostream* out) {
    *out << row.name;
}

class ProgressBarTest : public ProgressTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ProgressBarTest, StepsOncePerBlockAndEmptiesWhenHidden) {
    const BarCase& c = GetParam();
    const upload::FileLoad parameters = parameters_of(4999, 0x3A7F);
    progress.load_started(parameters, c.maximum, 0);
    // With 2 whole blocks and a remainder there are 3 steps on a bar of 2, so the position has to
    // stop at the maximum.
    for (int i = 0; i < c.steps; ++i) {
        progress.block_done();
    }
    EXPECT_TRUE(progress.view().visible);
    EXPECT_EQ(progress.view().bar_maximum, c.bar_maximum);
    EXPECT_EQ(progress.view().bar_position, c.bar_position);

    progress.load_ended();
    EXPECT_FALSE(progress.view().visible);
    // The position goes back to 0 while the maximum is left alone, as the test of the hidden
    // window checks.
    EXPECT_EQ(progress.view().bar_position, 0);
    // The labels stay until the next transfer overwrites them.
    EXPECT_EQ(progress.view().FileSizeLabel, "4999");
}

INSTANTIATE_TEST_SUITE_P(Transfers, ProgressBarTest,
                         ::testing::Values(BarCase{"ShorterThanOneBlock", 0, 1, 1, 1},
                                           BarCase{"NegativeMaximum", -3, 1, 1, 1},
                                           BarCase{"TwoWholeBlocks", 2, 2, 2, 2},
                                           BarCase{"HalfWay", 4, 2, 4, 2},
                                           // The shorter last block leaves the bar full.
                                           BarCase{"WholeBlocksAndARemainder", 2, 3, 2, 2}),
                         sim::CaseName{});

TEST_F(ProgressTest, HidingAHiddenWindowOnlyEmptiesTheBar) {
    progress.load_started(parameters_of(6000, 1), 3, 0);
    progress.block_done();
    progress.load_ended();
    // The second call finds the window already hidden and must change nothing: position 0, and the
    // maximum still 3 from load_started.
    progress.load_ended();
    EXPECT_FALSE(progress.view().visible);
    EXPECT_EQ(progress.view().bar_position, 0);
    EXPECT_EQ(progress.view().bar_maximum, 3);
}

TEST_F(ProgressTest, TheObserverSeesEveryChange) {
    std::vector<std::pair<bool, int>> drawn;  // visible, bar position
    progress.set_observer(
        [&](const ProgressView& view) { drawn.emplace_back(view.visible, view.bar_position); });
    progress.load_started(parameters_of(4000, 0), 2, 0);
    progress.block_done();
    progress.block_done();
    progress.load_ended();
    // Four calls give four draws. The last pair shows that hiding and emptying the bar reach the
    // observer together, not as two draws.
    EXPECT_EQ(drawn,
              (std::vector<std::pair<bool, int>>{{true, 0}, {true, 1}, {true, 2}, {false, 0}}));
}

// --- Cancel ----------------------------------------------------------------------------------

TEST_F(ProgressTest, CancelDoesWhatTheToolWasToldToDoAndLeavesTheWindowAsItIs) {
    progress.load_started(parameters_of(4000, 0), 2, 0);
    progress.CancelButtonClick();
    EXPECT_EQ(cancels, 1);
    // The presenter passes the click on and does not hide the window; that is left to load_ended.
    EXPECT_TRUE(progress.view().visible);
}

// --- Bytes, rate and time left, in virtual time --------------------------------------------

struct Sent {
    // The bytes of this one call, not a running total: two entries of 2000 make 4000 sent.
    std::int64_t bytes;
    // On the same clock as shown_at_ms, not counted from the start of the transfer.
    std::int64_t at_ms;
};

struct RateCase {
    const char* name;
    std::int32_t file_size;
    std::int64_t shown_at_ms;
    std::vector<Sent> sent;
    std::int64_t bytes_sent;
    // Empty when no time has passed to divide by, which differs from 0.0, the rate of a stalled
    // transfer.
    std::optional<double> bytes_per_second;
    // Empty without a usable rate, and 0 once the whole file is sent.
    std::optional<std::int64_t> ms_left;
};
void PrintTo(const RateCase& row, std::ostream* out) {
    *out << row.name;
}

class ProgressRateTest : public ProgressTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(ProgressRateTest, EstimatesFromTheLastFewSeconds) {
    const RateCase& c = GetParam();
    // The bar gets the whole blocks of 2000 bytes, for example 5 for a file of 10000; the figures
    // checked below do not depend on it.
    progress.load_started(parameters_of(c.file_size, 0), c.file_size / 2000, c.shown_at_ms);
    for (const Sent& sent : c.sent) {
        progress.bytes_sent(sent.bytes, sent.at_ms);
    }
    EXPECT_EQ(progress.view().bytes_total, c.file_size);
    EXPECT_EQ(progress.view().bytes_sent, c.bytes_sent);
    EXPECT_EQ(progress.view().bytes_per_second, c.bytes_per_second);
    EXPECT_EQ(progress.view().ms_left, c.ms_left);
}

// "Steady" starts at 1000 ms and has sent 4000 bytes by 1200 ms: 4000 in 0.2 s is 20000 B/s, and
// the remaining 6000 bytes need 300 ms. "WindowForgetsTheSlowStart" has 4000 bytes in 5 s, so 800
// B/s; the remaining 94000 bytes need 117.5 s. Counted from the start it would be 6000 bytes in 6
// s, or 1000 B/s.
INSTANTIATE_TEST_SUITE_P(
    Transfers, ProgressRateTest,
    ::testing::Values(
        RateCase{"NothingSentYet", 10000, 500, {}, 0, std::nullopt, std::nullopt},
        RateCase{"Steady", 10000, 1000, {{2000, 1100}, {2000, 1200}}, 4000, 20000.0, 300},
        RateCase{"NoTimePassed", 10000, 1000, {{2000, 1000}}, 2000, std::nullopt, std::nullopt},
        // 1000 bytes left at 3000 B/s: 333.3 ms, never shown as less than it is.
        RateCase{"RoundedUp", 4000, 0, {{3000, 1000}}, 3000, 3000.0, 334},
        RateCase{"Finished", 4000, 0, {{2000, 100}, {2000, 200}}, 4000, 20000.0, 0},
        // A unit that holds CTS low for 5 s: no bytes in the window, no estimate.
        RateCase{"Stalled", 10000, 0, {{2000, 100}, {0, 5200}}, 2000, 0.0, std::nullopt},
        // Slow at first, then fast: only the last 5 s count. Anchored at the 2000 bytes
        // of 1000 ms, the window holds 4000 bytes in 5000 ms.
        RateCase{"WindowForgetsTheSlowStart",
                 100000,
                 0,
                 {{1000, 500}, {1000, 1000}, {2000, 5000}, {2000, 6000}},
                 6000,
                 800.0,
                 117500}),
    sim::CaseName{});

TEST_F(ProgressTest, WaitingForCtsIsShownUntilTheUnitIsReadyOrTheWindowHides) {
    int redraws = 0;
    progress.set_observer([&](const ProgressView&) { ++redraws; });
    progress.load_started(parameters_of(10000, 0), 5, 0);
    // Showing the window redraws too, so later counts are taken from here.
    const int after_show = redraws;

    progress.waiting_for_cts(true);
    EXPECT_TRUE(progress.view().waiting_for_cts);
    progress.waiting_for_cts(true);
    EXPECT_EQ(redraws, after_show + 1) << "an unchanged state is not redrawn";
    progress.waiting_for_cts(false);
    EXPECT_FALSE(progress.view().waiting_for_cts);

    // Left on deliberately, so that load_ended is what has to clear it.
    progress.waiting_for_cts(true);
    progress.load_ended();
    EXPECT_FALSE(progress.view().waiting_for_cts);
}

TEST_F(ProgressTest, ANewTransferStartsItsFiguresAfresh) {
    progress.load_started(parameters_of(10000, 0), 5, 0);
    progress.bytes_sent(2000, 100);
    // Leaves bytes, a rate and the waiting flag behind, so the checks after the second start have
    // something to find if it is not reset.
    progress.waiting_for_cts(true);
    progress.load_ended();

    progress.load_started(parameters_of(1500, 0), 1, 9000);
    EXPECT_EQ(progress.view().bytes_sent, 0);
    EXPECT_EQ(progress.view().bytes_total, 1500);
    EXPECT_EQ(progress.view().bytes_per_second, std::nullopt);
    EXPECT_EQ(progress.view().ms_left, std::nullopt);
    EXPECT_FALSE(progress.view().waiting_for_cts);
    // The rate of the new transfer is measured from its own start.
    progress.bytes_sent(1500, 9500);
    // 1500 bytes from 9000 to 9500 ms make 3000 B/s; measured from the first transfer's start the
    // rate would be far lower.
    EXPECT_EQ(progress.view().bytes_per_second, 3000.0);
}

}  // namespace
}  // namespace quillon::presenters
