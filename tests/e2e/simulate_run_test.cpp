#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/event_wait.h"
#include "tests/e2e/text_lines.h"
#include "tests/e2e/unit_sim_process.h"

namespace quillon::e2e {
namespace {

constexpr int kRunLimitMs = 45000;

// A transcript line: "[   12.345] KIND..." with the time stamp taken off.
std::vector<std::string> events_of(const std::string& transcript) {
    std::vector<std::string> events;
    std::istringstream lines(transcript);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t stamp_end = line.find("] ");
        if (line.starts_with("[") && stamp_end != std::string::npos) {
            events.push_back(line.substr(stamp_end + 2));
        }
    }
    return events;
}

// The bytes of a "> " line, read back from their printable form.
std::optional<std::string> read_back(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (i + 1 >= text.size()) {
            return std::nullopt;
        }
        const char escaped = text[++i];
        if (escaped == '\\') {
            bytes += '\\';
        } else if (escaped == 'r') {
            bytes += '\r';
        } else if (escaped == 'n') {
            bytes += '\n';
        } else if (escaped == 'x' && i + 2 < text.size()) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

std::string file_contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// What a transcript says the unit received: every "> " line read back, and for each
// "[data: N bytes]" line the next N bytes of the file the unit stored, `stored(k)` for the
// k-th file announced. Fails the test on a line it cannot read back.
std::string bytes_the_unit_received(const std::vector<std::string>& events,
                                    const std::function<std::string(int)>& stored) {
    std::string bytes;
    int file = 0;
    std::string data;
    std::size_t data_used = 0;
    for (const std::string& event : events) {
        if (event.starts_with("unit: file announced")) {
            data = stored(++file);
            data_used = 0;
        } else if (event.starts_with("> [data: ")) {
            const std::size_t count = std::stoul(event.substr(9));
            EXPECT_LE(data_used + count, data.size()) << event;
            bytes += data.substr(data_used, count);
            data_used += count;
        } else if (event.starts_with("> ")) {
            EXPECT_FALSE(event.starts_with("> [text: ")) << "cannot be read back: " << event;
            const std::optional<std::string> text = read_back(event.substr(2));
            EXPECT_TRUE(text) << "cannot be read back: " << event;
            bytes += text.value_or("");
        }
    }
    return bytes;
}

// "unit: file K stored: N bytes ..., checksum XXXX ..." as "N XXXX", for every file.
std::vector<std::string> stored_as_told(const std::vector<std::string>& events) {
    std::vector<std::string> files;
    for (const std::string& event : events) {
        const std::size_t checksum = event.find(", checksum ");
        if (event.starts_with("unit: file ") && checksum != std::string::npos) {
            const std::size_t size = event.find("stored: ") + 8;
            files.push_back(event.substr(size, event.find(' ', size) - size) + " " +
                            event.substr(checksum + 11, 4));
        }
    }
    return files;
}

// The same, of the files quillon-unit-sim stored: the size and the 16-bit sum of the bytes.
std::vector<std::string> stored_as_found(const std::function<std::string(int)>& stored,
                                         std::size_t count) {
    std::vector<std::string> files;
    for (std::size_t k = 1; k <= count; ++k) {
        const std::string data = stored(static_cast<int>(k));
        unsigned sum = 0;
        for (const char byte : data) {
            sum += static_cast<unsigned char>(byte);
        }
        char checksum[8];
        std::snprintf(checksum, sizeof checksum, "%04x", sum & 0xFFFFu);
        files.push_back(std::to_string(data.size()) + " " + checksum);
    }
    return files;
}

// The status texts, messages, questions and answers in the order they came.
std::vector<std::string> dialogue(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        for (const char* kind : {"status: ", "message: ", "question: ", "answer: "}) {
            if (line.starts_with(kind)) {
                kept.push_back(line);
            }
        }
    }
    return kept;
}

struct LinkCase {
    const char* name;
    bool tcp;
    const char* unit_knobs;  // for both units alike
};

class SimulateAgainstUnitSimTest : public ::testing::TestWithParam<LinkCase> {};

// Every example script, rehearsed and then run for real against quillon-unit-sim: the unit
// receives the same bytes in the same order, stores the files the rehearsal says it stores,
// and the operator sees the same texts with the same exit status.
TEST_P(SimulateAgainstUnitSimTest, TheRehearsalSendsWhatTheRealRunSends) {
    const LinkCase& c = GetParam();
    const QDir examples(QUILLON_EXAMPLES_DIR);
    const QStringList scripts = examples.entryList({"*.sld"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(scripts.isEmpty()) << "no example scripts in " << QUILLON_EXAMPLES_DIR;
    QTemporaryDir dir;
    const QStringList defaults{"--settings", dir.filePath("none.ini")};
    const QStringList knobs = QString(c.unit_knobs).split(' ', Qt::SkipEmptyParts);

    for (const QString& script : scripts) {
        SCOPED_TRACE(script.toStdString());
        UnitSimProcess unit((c.tcp ? QStringList{"--tcp", "0"} : QStringList{"--pty"}) + knobs +
                            QStringList{"--store", "stored"});
        ASSERT_TRUE(unit.started());
        const QStringList link =
            c.tcp ? QStringList{"--tcp", QString("127.0.0.1:%1").arg(unit.tcp_port())}
                  : QStringList{"--port", QString::fromStdString(unit.first_line())};
        QStringList unit_option;
        if (!knobs.isEmpty()) {
            unit_option = {"--unit", c.unit_knobs};
        }

        const CliResult rehearsal =
            run_cli(defaults + QStringList{"--simulate"} + unit_option +
                        (c.tcp ? link : QStringList{}) + QStringList{script},
                    examples.path(), kRunLimitMs);
        const CliResult real =
            run_cli(defaults + link + QStringList{script}, examples.path(), kRunLimitMs);
        ASSERT_TRUE(rehearsal.finished && real.finished);
        EXPECT_EQ(rehearsal.exit_code, real.exit_code) << rehearsal.out << real.err;

        const std::vector<std::string> events = events_of(rehearsal.out);
        EXPECT_EQ(dialogue(events), dialogue(lines_of(real.err))) << rehearsal.out << real.err;

        const auto stored = [&unit](int k) {
            return file_contents(unit.scratch_dir() + QString("/stored/file-%1.bin").arg(k));
        };
        const std::string expected = bytes_the_unit_received(events, stored);
        EXPECT_TRUE(unit.wait_for_recorded(expected, 3000)) << "rehearsal:\n"
                                                            << rehearsal.out << "real run:\n"
                                                            << real.err;
        const auto files_stored = static_cast<std::size_t>(
            QDir(unit.scratch_dir() + "/stored").entryList({"file-*.bin"}, QDir::Files).size());
        EXPECT_EQ(stored_as_told(events), stored_as_found(stored, files_stored)) << rehearsal.out;
    }
}

// A unit that answers 7.3 s late, inside the 7.4 s that _TC waits for the loader prompt:
// the rehearsal and the real run must agree that the prompt came in time, and send the same.
TEST(SimulateAgainstUnitSim, ALateUnitIsAsLateInRealTimeAsInTheRehearsal) {
    QTemporaryDir dir;
    const QString script = write_file(dir.path(), "late.sld", "_TC \"^M\"\n_SC \"DONE\"\n");
    const QString knobs = "--start-in-loader --latency 7300";
    UnitSimProcess unit(QStringList{"--pty"} + knobs.split(' '));
    ASSERT_TRUE(unit.started());
    const QStringList defaults{"--settings", dir.filePath("none.ini")};

    const CliResult rehearsal = run_cli(
        defaults + QStringList{"--simulate", "--unit", knobs, script}, dir.path(), kRunLimitMs);
    const CliResult real =
        run_cli(defaults + QStringList{"--port", QString::fromStdString(unit.first_line()), script},
                dir.path(), kRunLimitMs);

    ASSERT_TRUE(rehearsal.finished && real.finished);
    EXPECT_EQ(rehearsal.exit_code, 0) << rehearsal.out;
    EXPECT_EQ(real.exit_code, 0) << real.err;
    const std::vector<std::string> events = events_of(rehearsal.out);
    EXPECT_EQ(dialogue(events), dialogue(lines_of(real.err))) << rehearsal.out << real.err;
    const std::string expected = bytes_the_unit_received(events, [](int) { return ""; });
    EXPECT_EQ(expected.find("LOADR"), std::string::npos) << rehearsal.out;
    EXPECT_TRUE(unit.wait_for_recorded(expected, 3000)) << unit.recorded();
}

// _ST over TCP closes the link and connects again through the connection window, which shows
// the PC's address: the rehearsal's PC has one, as a real one does, and nothing is refused.
TEST(SimulateRestart, ARestartOverTcpConnectsAgainWithoutComplaint) {
    QTemporaryDir dir;
    const QString script = write_file(dir.path(), "restart.sld", "_ST \"RESTART\"\n_SC \"DONE\"\n");

    const CliResult rehearsal = run_cli(
        {"--settings", dir.filePath("none.ini"), "--simulate", "--tcp", "127.0.0.1:3000", script},
        dir.path(), kRunLimitMs);

    ASSERT_TRUE(rehearsal.finished);
    EXPECT_EQ(rehearsal.exit_code, 0) << rehearsal.out;
    EXPECT_THAT(rehearsal.out, ::testing::Not(::testing::HasSubstr("message:"))) << rehearsal.out;
    EXPECT_THAT(rehearsal.out, ::testing::HasSubstr("status: SUCCESS"));
}

INSTANTIATE_TEST_SUITE_P(Links, SimulateAgainstUnitSimTest,
                         ::testing::Values(LinkCase{"SerialUnitAtItsCommandPrompt", false, ""},
                                           LinkCase{"NetworkUnitInLoaderMode", true,
                                                    "--start-in-loader"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quillon::e2e
