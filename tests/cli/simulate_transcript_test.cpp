/*
 * Checks transcript text at two levels: the helpers that escape bytes and word times, and a whole
 * Transcript writing to a string stream. Each Transcript case feeds events through a function and
 * compares the stream with the expected lines. The clock is a plain variable shared by the case
 * and the Transcript, so nothing waits and every stamp is exact. Link events carry their own
 * times, while status lines, messages and the like are stamped from that clock. The closing line
 * is built with the time helpers, so a fault in them shows up in both levels.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "cli/rehearsal/transcript.h"
#include "cli/rehearsal/transcript_format.h"
#include "tests/support/case_name.h"

namespace quillon::cli {
namespace {

// The span points into the string and copies nothing. Most callers pass a temporary, which dies at
// the end of the statement, so the result may be used as an argument but not kept in a variable.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct BytesCase {
    const char* name;
    // A std::string rather than a char pointer, so that a case can hold a NUL byte. Such a case
    // must give the length itself, as ControlBytes does with 4; without it the text would end at
    // the leading NUL and be empty.
    std::string bytes;
    const char* shown;
};

class PrintableBytesTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(PrintableBytesTest, ShowsEveryByteSoThatItCanBeReadBack) {
    EXPECT_EQ(printable_bytes(bytes_of(GetParam().bytes)), GetParam().shown);
}

// CR and LF get short escapes, while other control bytes, tab included, and bytes from 0x7F up
// become \x and two upper-case hex digits. The backslash is doubled, or a backslash followed by an
// r in the data would look like a CR.
INSTANTIATE_TEST_SUITE_P(Bytes, PrintableBytesTest,
                         ::testing::Values(BytesCase{"Text", "VER 1.05", "VER 1.05"},
                                           BytesCase{"LineEnds", "\r\n>", "\\r\\n>"},
                                           BytesCase{"Backslash", "C:\\UNIT", "C:\\\\UNIT"},
                                           BytesCase{"ControlBytes", std::string("\0\x08\t\x1b", 4),
                                                     "\\x00\\x08\\x09\\x1B"},
                                           BytesCase{"HighBytes", "\x7f\x80\xff",
                                                     "\\x7F\\x80\\xFF"},
                                           BytesCase{"QuotesAndBlanks", "_SC \"A\" ", "_SC \"A\" "},
                                           BytesCase{"Nothing", "", ""}),
                         sim::CaseName());

struct DurationCase {
    const char* name;
    std::int64_t ms;
    const char* stamp;
    const char* about;
};

class TimeTextTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(TimeTextTest, StampsAndDurationsRead) {
    EXPECT_EQ(time_stamp(GetParam().ms), GetParam().stamp);
    EXPECT_EQ(about_duration(GetParam().ms), GetParam().about);
}

// The rounded value picks the unit: 59949 ms is 59.9 s, but 59950 ms would round to 60.0 s and so
// reads 1 min 0 s. Likewise 3599.5 s rounds to 3600 s, which is 1 h 0 min. The stamp's number is
// padded to 9 characters, and a longer one such as 123456.789 widens the stamp and loses no
// digits.
INSTANTIATE_TEST_SUITE_P(
    Times, TimeTextTest,
    ::testing::Values(DurationCase{"Start", 0, "[    0.000] ", "0.0 s"},
                      DurationCase{"Seconds", 43412, "[   43.412] ", "43.4 s"},
                      DurationCase{"JustUnderAMinute", 59949, "[   59.949] ", "59.9 s"},
                      DurationCase{"RoundsUpToAMinute", 59950, "[   59.950] ", "1 min 0 s"},
                      DurationCase{"Minutes", 725400, "[  725.400] ", "12 min 5 s"},
                      DurationCase{"RoundsUpToAnHour", 3599500, "[ 3599.500] ", "1 h 0 min"},
                      DurationCase{"Hours", 7380000, "[ 7380.000] ", "2 h 3 min"},
                      DurationCase{"BeyondTheColumn", 123456789, "[123456.789] ", "34 h 18 min"}),
    sim::CaseName());

// What the transcript is told, in order, at the virtual times given.
struct TranscriptCase {
    const char* name;
    // `now` is the variable the transcript's clock reads. A case sets it before any call that
    // takes no time of its own, and leaves it at the time the closing line should show.
    std::function<void(Transcript&, std::int64_t& now)> feed;
    // Without the closing line, which the test adds from the final value of `now`.
    std::string lines;
};

class TranscriptTest : public ::testing::TestWithParam<TranscriptCase> {};

TEST_P(TranscriptTest, WritesOneEventPerLineInTheOrderOfTime) {
    std::ostringstream out;
    std::int64_t now = 0;
    // The clock holds a reference, so a change that feed makes to `now` counts from the next event
    // on.
    Transcript transcript(out, [&now] { return now; });
    GetParam().feed(transcript, now);
    // Must come before the comparison: many cases stop while text is still being joined, and that
    // text has to appear ahead of the end line.
    transcript.end(0);
    // Virtual time starts at 0, so the final `now` is both the stamp and the whole duration.
    const std::string end = time_stamp(now) + "end: exit status 0; the script would take about " +
                            about_duration(now) + " on a real unit\n";
    EXPECT_EQ(out.str(), GetParam().lines + end);
}

// Both checksums are taken as given and not computed from the data, so a case can make them differ
// at will. The 300 bytes of value 1 add up to 300, which is 12c in hex, the figure in the headers
// used below.
sim::StoredFile stored_file(std::uint32_t checksum, std::uint32_t announced) {
    sim::StoredFile file;
    file.load_address = "8000";
    file.version = "V1.02";
    file.data.assign(300, 1);
    file.checksum = checksum;
    file.announced_checksum = announced;
    return file;
}

INSTANTIATE_TEST_SUITE_P(
    Events, TranscriptTest,
    ::testing::Values(
        TranscriptCase{"EachCommandLineOfTheUnitIsALine",
                       [](Transcript& transcript, std::int64_t& now) {
                           // A CR ends a line, so this one call yields two lines with the same
                           // stamp. VER stays open until the CR of the next call, yet keeps 5 ms,
                           // the time of its first byte. An LF right after a CR stays on the CR's
                           // line.
                           transcript.unit_received(5, bytes_of("\rVER"), false);
                           transcript.unit_received(6, bytes_of("\rLOADR\r\n"), false);
                           now = 7;
                       },
                       "[    0.005] > \\r\n"
                       "[    0.005] > VER\\r\n"
                       "[    0.006] > LOADR\\r\\n\n"},
        TranscriptCase{"WhatTheUnitSendsIsJoinedUntilItPausesFor10Ms",
                       [](Transcript& transcript, std::int64_t& now) {
                           // A gap of exactly 10 ms still joins: 110 - 100 = 10 continues the
                           // line, 121 - 110 = 11 starts a new one. The LF inside does not split
                           // it, unlike in text sent to the unit.
                           transcript.tool_received(100, bytes_of("V"));
                           transcript.tool_received(110, bytes_of("ER\r\n"));
                           transcript.tool_received(121, bytes_of("1.05\r\n>"));
                           now = 200;
                       },
                       "[    0.100] < VER\\r\\n\n"
                       "[    0.121] < 1.05\\r\\n>\n"},
        TranscriptCase{"BothWaysAtOnceKeepTheOrderInWhichTheyBegan",
                       [](Transcript& transcript, std::int64_t& now) {
                           // Each direction keeps its own open line, so the pieces at 3 and 4 ms
                           // continue those begun at 1 and 2 ms. The status closes both, though no
                           // pause has passed, and they come out by the time they began.
                           transcript.unit_received(1, bytes_of("SET"), false);
                           transcript.tool_received(2, bytes_of("S"));
                           transcript.unit_received(3, bytes_of(" BAUD"), false);
                           transcript.tool_received(4, bytes_of("ET BAUD"));
                           now = 5;
                           transcript.status("busy");
                       },
                       "[    0.001] > SET BAUD\n"
                       "[    0.002] < SET BAUD\n"
                       "[    0.005] status: busy\n"},
        // The unit's prompt and its echo of the next line come without a pause, but the echo
        // is shown after the line it echoes.
        TranscriptCase{"AnAnswerIsNeverShownBeforeWhatCausedIt",
                       [](Transcript& transcript, std::int64_t& now) {
                           // Only 3 ms lie between the prompt at 101 and the echo at 104, yet they
                           // are not joined, because a new line to the unit began at 103. In the
                           // case before, the piece in between only continued an older line, so
                           // the join was kept.
                           transcript.unit_received(100, bytes_of("\r"), false);
                           transcript.tool_received(101, bytes_of("\r\n>"));
                           transcript.unit_received(103, bytes_of("LF 8000 300 12c V1.02\r"),
                                                    false);
                           transcript.tool_received(104, bytes_of("LF 8000"));
                           now = 200;
                       },
                       "[    0.100] > \\r\n"
                       "[    0.101] < \\r\\n>\n"
                       "[    0.103] > LF 8000 300 12c V1.02\\r\n"
                       "[    0.104] < LF 8000\n"},
        TranscriptCase{"AFileIsAnnouncedSentInOneLineAndStored",
                       [](Transcript& transcript, std::int64_t& now) {
                           transcript.unit_received(10, bytes_of("LF 8000 300 12c V1.02\r"), false);
                           transcript.file_announced(10, "LF 8000 300 12c V1.02");
                           transcript.tool_received(12, bytes_of("LF 8000"));
                           // File data is only counted: the two pieces make one line of 100 + 200
                           // bytes stamped with the first, although they are 50 ms apart and the
                           // second is full of CRs. Storing the file closes that line.
                           transcript.unit_received(2600, bytes_of(std::string(100, 'x')), true);
                           transcript.unit_received(2650, bytes_of(std::string(200, '\r')), true);
                           transcript.file_stored(2650, stored_file(0x12c, 0x12c));
                           // Has to be set before the status, which takes its stamp from the
                           // clock.
                           now = 3000;
                           transcript.status("Waiting for prompt..");
                       },
                       "[    0.010] > LF 8000 300 12c V1.02\\r\n"
                       "[    0.010] unit: file announced by the header \"LF 8000 300 12c V1.02\"\n"
                       "[    0.012] < LF 8000\n"
                       "[    2.600] > [data: 300 bytes]\n"
                       "[    2.650] unit: file 1 stored: 300 bytes for address 8000, version "
                       "V1.02, checksum 012c as announced\n"
                       "[    3.000] status: Waiting for prompt..\n"},
        TranscriptCase{"AFileThatDiffersFromItsHeaderSaysSo",
                       [](Transcript& transcript, std::int64_t& now) {
                           transcript.file_stored(40, stored_file(0x12d, 0x12c));
                           now = 40;
                       },
                       "[    0.040] unit: file 1 stored: 300 bytes for address 8000, version "
                       "V1.02, checksum 012d, but 012c was announced: CHECKSUM MISMATCH\n"},
        TranscriptCase{"ALinkDroppedInTheDataEndsTheDataLine",
                       [](Transcript& transcript, std::int64_t& now) {
                           transcript.unit_received(100, bytes_of(std::string(50, 'x')), true);
                           // The drop closes the data line at once, so the byte 1 ms later is
                           // counted afresh and not added to the 50.
                           transcript.link_dropped(100);
                           transcript.unit_received(101, bytes_of("y"), true);
                           now = 120;
                       },
                       "[    0.100] > [data: 50 bytes]\n"
                       "[    0.100] unit: drops the link\n"
                       "[    0.101] > [data: 1 bytes]\n"},
        TranscriptCase{"AFloodOfTextIsShownByItsSizeAndItsStart",
                       [](Transcript& transcript, std::int64_t& now) {
                           std::string flood;
                           for (int i = 0; i < 40; ++i) {
                               flood += "line " + std::to_string(i) + "\r\n";
                           }
                           transcript.tool_received(1, bytes_of(flood + flood + flood + flood));
                           now = 2;
                       },
                       "[    0.001] < [text: 1400 bytes, the first 64 shown] line 0\\r\\nline "
                       "1\\r\\nline 2\\r\\nline 3\\r\\nline 4\\r\\nline 5\\r\\nline 6\\r\\nline "
                       "7\\r\\n\n"},
        TranscriptCase{"ManyLinesToTheUnitWithoutAPauseAreSummarised",
                       [](Transcript& transcript, std::int64_t& now) {
                           // 6000 bytes at 100 pieces per millisecond, from 1 to 30 ms, so no gap
                           // is long enough to count as a pause.
                           for (int i = 0; i < 3000; ++i) {
                               transcript.unit_received(1 + i / 100, bytes_of("x\n"), false);
                           }
                           now = 40;
                       },
                       [] {
                           // 1024 bytes line by line, then the rest on one line.
                           std::string lines;
                           // 512 lines of 2 bytes use up the 1024 bytes. The summary begins with
                           // piece 512, at 1 + 512 / 100 = 6 ms, and covers the remaining 6000 -
                           // 1024 = 4976 bytes; its 64 shown bytes are 32 pieces.
                           for (int i = 0; i < 512; ++i) {
                               lines += time_stamp(1 + i / 100) + "> x\\n\n";
                           }
                           std::string head;
                           for (int i = 0; i < 32; ++i) {
                               head += "x\\n";
                           }
                           return lines + time_stamp(6) +
                                  "> [text: 4976 bytes, the first 64 shown] " + head + "\n";
                       }()},
        TranscriptCase{"TextsOfSeveralLinesAreIndented",
                       [](Transcript& transcript, std::int64_t& now) {
                           now = 1500;
                           // In messages a lone CR and a CR LF pair each break the line once,
                           // whereas bytes from the link show them as escapes. The following lines
                           // are indented past the stamp.
                           transcript.message("First line\rsecond line\r\nthird");
                           transcript.question("Quillon - Query", "Load?");
                           transcript.answer("OK");
                           transcript.note("a note");
                       },
                       "[    1.500] message: First line\n"
                       "              second line\n"
                       "              third\n"
                       "[    1.500] question: Quillon - Query: Load?\n"
                       "[    1.500] answer: OK\n"
                       "[    1.500] rehearsal: a note\n"}),
    sim::CaseName());

}  // namespace
}  // namespace quillon::cli
