/*
 * Checks the one-line format of run events and the writer that decides which of them to send. The
 * first tests encode events and decode them again, then try Latin-1 bytes, an overlong text and
 * input that is no event. The writer tests set the clock by hand, collect the lines the writer
 * emits and decode them back into events to compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run_events/run_event_writer.h"
#include "cli/run_events/run_events.h"
#include "tests/support/case_name.h"

namespace quillon::cli::production {
namespace {

RunEvent line_event(std::size_t number, std::string text) {
    RunEvent event;
    event.kind = RunEvent::Kind::line;
    event.line_number = number;
    event.text = std::move(text);
    return event;
}

RunEvent upload_event(std::int64_t sent, std::int64_t total, std::optional<double> rate,
                      std::optional<std::int64_t> left, bool cts) {
    RunEvent event;
    event.kind = RunEvent::Kind::upload;
    event.file = "firmware.bin";
    event.bytes_sent = sent;
    event.bytes_total = total;
    // An empty rate or time left must come back empty and not as 0, which the row
    // UploadBeforeARateIsKnown checks.
    event.bytes_per_second = rate;
    event.ms_left = left;
    event.waiting_for_cts = cts;
    return event;
}

struct EventCase {
    const char* name;
    RunEvent event;
};

class RunEventsTest : public ::testing::TestWithParam<EventCase> {};

TEST_P(RunEventsTest, AnEventComesBackAsItWasSentOnOneLine) {
    const std::string line = encode_event(GetParam().event);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    // The first newline must also be the last character. A line end inside the text, as in
    // LineWithQuotesAndALineEnd, therefore has to be escaped, and a reader can split the stream at
    // newlines.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(decode_event(line.substr(0, line.size() - 1)), GetParam().event);
}

RunEvent upload_end() {
    RunEvent event;
    event.kind = RunEvent::Kind::upload_end;
    return event;
}

INSTANTIATE_TEST_SUITE_P(
    Events, RunEventsTest,
    ::testing::Values(EventCase{"Line", line_event(7, "_LD")},
                      EventCase{"LineWithQuotesAndALineEnd", line_event(3, "_DM \"a\\b\"\r\n")},
                      EventCase{"Upload", upload_event(4000, 20000, 150000.5, 1200, false)},
                      EventCase{"UploadBeforeARateIsKnown",
                                upload_event(0, 20000, std::nullopt, std::nullopt, true)},
                      EventCase{"UploadEnd", upload_end()}),
    sim::CaseName());

TEST(RunEvents, TheBytesOfALatin1ScriptReachTheTableAsCharacters) {
    // Byte E9 is an accented e in Latin-1; in UTF-8 the same character takes the two bytes C3 A9.
    const auto decoded = decode_event(encode_event(line_event(1, "_DM \"caf\xe9\"")));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->text, "_DM \"caf\xc3\xa9\"");
}

TEST(RunEvents, ALongLineOfTheScriptStillFitsThePipeInOnePiece) {
    // As UTF-8 each FF byte takes two bytes, so the whole text would need 10000; the encoder has
    // to shorten it to stay under the limit.
    const std::string line = encode_event(line_event(1, std::string(5000, '\xff')));
    // A pipe takes at most 4096 bytes in one piece.
    EXPECT_LT(line.size(), 4096u);
}

TEST(RunEvents, WhatIsNoEventOfOursIsLeftAside) {
    // The inputs run from no JSON at all to the right key with a wrong or missing value inside; a
    // half-filled event must not come out of them.
    for (const char* text :
         {"", "not json", "[1,2]", "{}", R"({"line":{"number":"x"}})", R"({"upload":{"file":"a"}})",
          "{\"line\":{\"number\":1,\"text\":2}}"}) {
        EXPECT_FALSE(decode_event(text).has_value()) << text;
    }
}

class RunEventWriterTest : public ::testing::Test {
  protected:
    std::vector<RunEvent> sent() const {
        std::vector<RunEvent> events;
        for (const std::string& line : lines_) {
            // value() throws on a line that does not decode, so a malformed line fails the test
            // here.
            events.push_back(decode_event(line.substr(0, line.size() - 1)).value());
        }
        return events;
    }
    static presenters::ProgressView progress(std::int64_t sent, std::int64_t total) {
        presenters::ProgressView view;
        view.visible = true;
        view.BlockNameLabel = "firmware.bin";
        view.bytes_sent = sent;
        view.bytes_total = total;
        return view;
    }

    // The writer's callbacks use lines_ and now_, so both are declared before it and outlive it.
    std::vector<std::string> lines_;
    std::int64_t now_ = 0;
    RunEventWriter writer_{[this](std::string_view line) { lines_.emplace_back(line); },
                           [this] { return now_; }};
};

TEST_F(RunEventWriterTest, TellsTheLinesOfTheFileNotTheConditionalLinesTheyCarry) {
    // The last argument is 0 for a line of the file and 1 for the command that a _CN line carries,
    // so three calls give two events.
    writer_.on_line_started(2, "_CN \"x\" _DM \"y\"", 0);
    writer_.on_line_started(2, "_DM \"y\"", 1);
    writer_.on_line_started(3, "_LD", 0);
    EXPECT_EQ(sent(),
              (std::vector<RunEvent>{line_event(2, "_CN \"x\" _DM \"y\""), line_event(3, "_LD")}));
}

TEST_F(RunEventWriterTest, TellsALoadAFewTimesASecondItsEndAtOnceAndWhenItIsNoLongerShown) {
    writer_.show_progress(progress(0, 10000));
    now_ += 50;
    // The clock reads 0, 50, 200 and 210 over the four visible reports. The one at 210 comes only
    // 10 after the last, yet goes out because all 10000 bytes are sent.
    writer_.show_progress(progress(2000, 10000));  // too soon after the first
    now_ += 150;
    writer_.show_progress(progress(4000, 10000));
    now_ += 10;
    writer_.show_progress(progress(10000, 10000));  // the end, however soon
    presenters::ProgressView hidden;
    writer_.show_progress(hidden);
    writer_.show_progress(hidden);  // said once

    const std::vector<RunEvent> events = sent();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].bytes_sent, 0);
    EXPECT_EQ(events[1].bytes_sent, 4000);
    EXPECT_EQ(events[2].bytes_sent, 10000);
    EXPECT_EQ(events[3].kind, RunEvent::Kind::upload_end);
}

}  // namespace
}  // namespace quillon::cli::production
