/*
 * Runs a one-command script in-process through run_script against virtual units, once with the
 * default serial link and once with a TCP address, and counts how often the unit's answer shows up
 * on standard output. Each run parses a full argument list, describes the two virtual units, and
 * hands a platform built from them to the run through RunHost. Both output streams are redirected
 * around the call and restored before the results are judged. The watcher and the units are
 * captured by reference in make_devices, so they have to outlive the run.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "link/com_port_names.h"
#include "sim/virtual/virtual_platform.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace quillon::cli {
namespace {

// Nobody looks at the units in these runs.
class Unwatched : public sim::UnitWatcher {
  public:
    void unit_received(std::int64_t, std::span<const std::uint8_t>, bool) override {}
    void tool_received(std::int64_t, std::span<const std::uint8_t>) override {}
    void file_announced(std::int64_t, const std::string&) override {}
    void file_stored(std::int64_t, const sim::StoredFile&) override {}
    void link_dropped(std::int64_t) override {}
};

// The search resumes one character after each hit, so overlapping matches count as well: "aa" is
// found twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

struct TerminalOutputCase {
    const char* name;
    std::vector<std::string> link_arguments;
};

class TerminalOutputTest : public ::testing::TestWithParam<TerminalOutputCase> {};

// What the unit sends while no reply is awaited goes to standard output as the terminal pane
// would show it: once, whichever link carried it.
TEST_P(TerminalOutputTest, TheUnitsAnswerToSCReachesStandardOutputOnce) {
    sim::TempDir dir;
    const std::string script = "_SC \"HELLO\"\n";
    std::vector<std::string> arguments{"--settings", dir.path("none.ini"), "--answer", "cancel"};
    arguments.insert(arguments.end(), GetParam().link_arguments.begin(),
                     GetParam().link_arguments.end());
    arguments.push_back(
        dir.file("hello.sld", std::vector<unsigned char>(script.begin(), script.end())));
    const ParsedOptions parsed = parse_options(arguments);
    // parsed.options is dereferenced further down, so a refused argument list has to end the test
    // here.
    ASSERT_TRUE(parsed.options) << parsed.error;

    Unwatched watcher;
    sim::VirtualUnits units;
    // COM1, where the probe looks first, by this system's name for it.
    units.serial_device = link::ComPortNames().device(1).value_or("");
    // With echo on, the serial unit also sends back the command it was given. The count looks for
    // the whole phrase "Unknown command: HELLO", so an echoed "HELLO" alone does not raise it.
    units.serial_unit.echo = true;
    units.network_unit.echo = false;
    RunHost host;
    host.make_devices = [&units, &watcher] {
        return std::make_unique<sim::VirtualPlatform>(watcher, units);
    };
    host.ipv4_of = [](const std::string&) {
        return std::optional<std::array<std::uint8_t, 4>>({127, 0, 0, 1});
    };

    std::ostringstream errors;
    // std::cerr borrows the buffer of a local stream here. It must get its own buffer back before
    // errors goes out of scope, or later writes would reach a destroyed object.
    std::streambuf* const console = std::cerr.rdbuf(errors.rdbuf());
    ::testing::internal::CaptureStdout();
    const int status = run_script(*parsed.options, host);
    // Ends the capture before the first expectation, so that a failure is reported on the real
    // standard output.
    const std::string shown = ::testing::internal::GetCapturedStdout();
    std::cerr.rdbuf(console);

    EXPECT_EQ(status, 0) << errors.str();
    EXPECT_EQ(occurrences(shown, "Unknown command: HELLO"), 1u) << shown;
}

INSTANTIATE_TEST_SUITE_P(Links, TerminalOutputTest,
                         ::testing::Values(TerminalOutputCase{"serial", {}},
                                           TerminalOutputCase{"ethernet",
                                                              {"--tcp", "127.0.0.1:3000"}}),
                         sim::CaseName{});

}  // namespace
}  // namespace quillon::cli
