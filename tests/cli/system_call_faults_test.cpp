#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/exit_status.h"
#include "link/com_port_names.h"
#include "tests/support/faulty_platform.h"
#include "tests/support/system_fault.h"
#include "tests/support/temp_dir.h"

// A whole run of quillon-cli, with its report, in virtual time, while one of the PC's own
// calls fails once at one moment of a script that probes for the unit, brings it into its
// loader, queries it and loads a file: whatever fails, the run ends by itself, says why, and
// its exit status and report never claim what the unit did not get.
namespace quillon::cli {
namespace {

using sim::Failure;
using sim::PlatformCall;

// Moments of the script at which a fault is armed; it strikes at the next call it names.
enum class Moment { probe, bring_to_loader, query, header, mid_data, prompt_after_data, end };

// What happens to the files of the run instead of a failing call of the platform.
enum class FileFault {
    none,
    data_file_gone,        // removed before it is opened
    data_file_is_folder,   // a folder in its place
    data_file_cut_short,   // half of it is left to read
    report_folder_gone,    // nowhere to write the report
    report_path_is_folder  // the report cannot take its place
};

enum class LinkKind { serial, tcp };

struct FaultCase {
    std::string name;
    LinkKind link = LinkKind::serial;
    PlatformCall call = PlatformCall::open_port;
    Failure failure = Failure::error;
    FileFault file = FileFault::none;
    Moment moment = Moment::probe;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr std::size_t kFirmwareSize = 3000;
// No run of this script waits this long, even when every wait of the tool runs out.
constexpr std::int64_t kVirtualLimitMs = 10LL * 60 * 1000;

// The watched unit's side of the run: what it got, and the moments of the script as they
// come, told to `arm` once the case's moment has come.
class ScriptMoments : public sim::UnitWatcher {
  public:
    // Over TCP, the tool does not probe for the unit: the script's first line is the first
    // thing it hears.
    ScriptMoments(Moment moment, bool probed, std::function<void()> arm)
        : moment_(moment), arm_(std::move(arm)), probed_(!probed) {}

    void start() { reach(Moment::probe); }

    bool got_line(const std::string& line) const {
        return text_.find(line + "\r") != std::string::npos;
    }
    // Whether the unit stored exactly `bytes`, once, and found the announced checksum.
    bool stored_whole(std::span<const std::uint8_t> bytes) const {
        return stored_ok_ == 1 && std::ranges::equal(stored_data_, bytes);
    }
    std::size_t stored_count() const { return stored_; }
    std::int64_t last_event_ms() const { return last_ms_; }

    void unit_received(std::int64_t time_ms, std::span<const std::uint8_t> bytes,
                       bool file_data) override {
        last_ms_ = time_ms;
        if (file_data) {
            data_ += bytes.size();
            if (data_ >= kFirmwareSize / 2) {
                reach(Moment::mid_data);
            }
            return;
        }
        text_.append(bytes.begin(), bytes.end());
        // The probe's CR and the loader's prompt have come and gone: the script's first
        // line is what the unit hears next.
        if (probed_) {
            reach(Moment::bring_to_loader);
        }
        if (text_.find("VER") != std::string::npos) {
            reach(Moment::query);
        }
        if (text_.find("AFTER") != std::string::npos) {
            reach(Moment::end);
        }
    }
    void tool_received(std::int64_t time_ms, std::span<const std::uint8_t>) override {
        last_ms_ = time_ms;
        probed_ = true;
    }
    void file_announced(std::int64_t time_ms, const std::string&) override {
        last_ms_ = time_ms;
        reach(Moment::header);
    }
    void file_stored(std::int64_t time_ms, const sim::StoredFile& file) override {
        last_ms_ = time_ms;
        ++stored_;
        stored_ok_ += file.checksum_ok() ? 1 : 0;
        stored_data_ = file.data;
        reach(Moment::prompt_after_data);
    }
    void link_dropped(std::int64_t time_ms) override { last_ms_ = time_ms; }

  private:
    void reach(Moment moment) {
        if (moment == moment_ && !armed_) {
            armed_ = true;
            arm_();
        }
    }

    Moment moment_;
    std::function<void()> arm_;
    bool probed_;
    bool armed_ = false;
    std::string text_;
    std::size_t data_ = 0;
    std::size_t stored_ = 0;
    std::size_t stored_ok_ = 0;
    std::vector<std::uint8_t> stored_data_;
    std::int64_t last_ms_ = 0;
};

struct RunHung {};

class SystemCallFaultTest : public ::testing::TestWithParam<FaultCase> {
  protected:
    struct Outcome {
        int exit_status = -1;
        std::string errors;  // what the run said on standard error
        bool fault_fired = false;
    };

    SystemCallFaultTest() {
        firmware.resize(kFirmwareSize);
        for (std::size_t i = 0; i < firmware.size(); ++i) {
            firmware[i] = static_cast<unsigned char>((i * 7 + 3) & 0xFF);
        }
        firmware_path = dir.file("firmware.bin", firmware);
        std::filesystem::create_directories(dir.path("reports"));
        report_path = dir.path("reports/run.json");
        const std::string script = "_TC \"^M\"\n_QC \"VER\"\n_LF " + firmware_path +
                                   "\n_LA 1000\n_LV V2\n_LD\n_SC \"AFTER\"\n";
        script_path =
            dir.file("load.sld", std::vector<unsigned char>(script.begin(), script.end()));
    }

    // Whatever the system refuses is left as it was: Windows removes no file that the tool
    // holds open, so a file spoiled during the data may stay whole there.
    void spoil_files(FileFault fault) {
        std::error_code ignored;
        switch (fault) {
            case FileFault::none:
                return;
            case FileFault::data_file_gone:
                std::filesystem::remove(firmware_path, ignored);
                return;
            case FileFault::data_file_is_folder:
                std::filesystem::remove(firmware_path, ignored);
                std::filesystem::create_directories(firmware_path, ignored);
                return;
            case FileFault::data_file_cut_short:
                std::filesystem::resize_file(firmware_path, kFirmwareSize / 2, ignored);
                return;
            case FileFault::report_folder_gone:
                std::filesystem::remove_all(dir.path("reports"), ignored);
                return;
            case FileFault::report_path_is_folder:
                std::filesystem::create_directories(report_path + "/taken", ignored);
                return;
        }
    }

    Outcome run(const FaultCase& c) {
        sim::SystemFault fault(c.call, c.file == FileFault::none ? c.failure : Failure::error);
        moments = std::make_unique<ScriptMoments>(c.moment, c.link == LinkKind::serial,
                                                  [this, &fault, c] {
                                                      if (c.file == FileFault::none) {
                                                          fault.arm();
                                                      } else {
                                                          spoil_files(c.file);
                                                      }
                                                  });
        std::vector<std::string> arguments{"--settings", dir.path("none.ini"), "--answer",
                                           "cancel",     "--report",           report_path};
        if (c.link == LinkKind::tcp) {
            arguments.insert(arguments.end(), {"--tcp", "127.0.0.1:3000"});
        }
        arguments.push_back(script_path);
        const ParsedOptions parsed = parse_options(arguments);
        EXPECT_TRUE(parsed.options) << parsed.error;

        sim::VirtualUnits units;
        // COM1, where the probe looks first, by this system's name for it.
        units.serial_device = link::ComPortNames().device(1).value_or("");
        units.serial_unit.echo = true;
        units.network_unit.echo = false;
        RunHost host;
        host.make_devices = [this, &units, &fault] {
            auto made = std::make_unique<sim::FaultyPlatform>(*moments, units, fault);
            made->loop().at_world(kVirtualLimitMs, [] { throw RunHung{}; });
            return made;
        };
        host.ipv4_of = [](const std::string&) {
            return std::optional<std::array<std::uint8_t, 4>>({127, 0, 0, 1});
        };

        Outcome outcome;
        std::ostringstream errors;
        std::streambuf* const console = std::cerr.rdbuf(errors.rdbuf());
        ::testing::internal::CaptureStdout();
        moments->start();
        try {
            outcome.exit_status = run_script(*parsed.options, host);
        } catch (const RunHung&) {
            ADD_FAILURE() << "the run was still going after " << kVirtualLimitMs
                          << " ms of virtual time";
        }
        ::testing::internal::GetCapturedStdout();
        std::cerr.rdbuf(console);
        outcome.errors = errors.str();
        outcome.fault_fired = fault.fired();
        return outcome;
    }

    sim::TempDir dir;
    std::vector<unsigned char> firmware;
    std::string firmware_path;
    std::string script_path;
    std::string report_path;
    std::unique_ptr<ScriptMoments> moments;
};

TEST_P(SystemCallFaultTest, TheRunEndsWithTheTruthAboutTheUnit) {
    const FaultCase& c = GetParam();
    const Outcome outcome = run(c);
    SCOPED_TRACE(outcome.errors);

    // What the unit really got from a run that did all its work: the file as it was when
    // the tool announced it.
    const bool cut_before_header =
        c.file == FileFault::data_file_cut_short && c.moment < Moment::header;
    const bool loaded = moments->stored_whole(
        std::span(firmware).first(cut_before_header ? kFirmwareSize / 2 : kFirmwareSize));
    const bool whole_script = loaded && moments->got_line("VER") && moments->got_line("AFTER");
    if (outcome.exit_status == kExitSuccess) {
        EXPECT_TRUE(whole_script) << "a success the unit did not see";
    }
    if (c.file == FileFault::none && !outcome.fault_fired) {
        // The call was never made after the moment: the run is a plain one.
        EXPECT_EQ(outcome.exit_status, kExitSuccess);
    }
    if (outcome.exit_status == kExitNoLink) {
        EXPECT_FALSE(moments->got_line("VER")) << "no link, yet the script ran";
    }
    if (outcome.exit_status == kExitLoadFailed) {
        EXPECT_FALSE(loaded) << "a load said failed that the unit stored whole";
    }
    EXPECT_TRUE(outcome.exit_status == kExitSuccess || outcome.exit_status == kExitScriptFailed ||
                outcome.exit_status == kExitNoLink || outcome.exit_status == kExitLoadFailed)
        << outcome.exit_status;
    EXPECT_LE(moments->stored_count(), 1u) << "the file went to the unit twice";
    if (outcome.exit_status != kExitSuccess) {
        EXPECT_NE(outcome.errors, "") << "the run failed without a word";
    }

    std::ifstream report_file(report_path);
    if (!std::filesystem::is_regular_file(report_path) || !report_file.is_open()) {
        EXPECT_NE(outcome.errors.find("cannot write the report"), std::string::npos)
            << "no report, and not a word about it";
        return;
    }
    const nlohmann::json report = nlohmann::json::parse(report_file, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << "the report is no JSON";
    EXPECT_EQ(report["exit_status"], outcome.exit_status);
    EXPECT_EQ(report["result"] == "success", outcome.exit_status == kExitSuccess)
        << report["result"];
}

const char* name_of(Moment moment) {
    switch (moment) {
        case Moment::probe:
            return "probe";
        case Moment::bring_to_loader:
            return "bring_to_loader";
        case Moment::query:
            return "query";
        case Moment::header:
            return "header";
        case Moment::mid_data:
            return "mid_data";
        case Moment::prompt_after_data:
            return "prompt_after_data";
        case Moment::end:
            return "end";
    }
    return "";
}

constexpr std::array kMoments{Moment::probe,  Moment::bring_to_loader, Moment::query,
                              Moment::header, Moment::mid_data,        Moment::prompt_after_data,
                              Moment::end};

struct CallFailure {
    const char* name;
    LinkKind link;
    PlatformCall call;
    Failure failure;
};

// The failures that make a call behave differently; the others are the same to the tool (a
// serial write cannot be split: short, EAGAIN and an error are one refusal; EIO and a device
// gone both pull the device out).
constexpr std::array kCallFailures{
    CallFailure{"serial_open_refused", LinkKind::serial, PlatformCall::open_port, Failure::error},
    CallFailure{"serial_open_busy", LinkKind::serial, PlatformCall::open_port, Failure::again},
    CallFailure{"serial_open_eio", LinkKind::serial, PlatformCall::open_port, Failure::io_error},
    CallFailure{"serial_open_gone", LinkKind::serial, PlatformCall::open_port,
                Failure::device_gone},
    CallFailure{"serial_write_again", LinkKind::serial, PlatformCall::write_port, Failure::again},
    CallFailure{"serial_write_gone", LinkKind::serial, PlatformCall::write_port,
                Failure::device_gone},
    CallFailure{"serial_read_again", LinkKind::serial, PlatformCall::read_port, Failure::again},
    CallFailure{"serial_read_eio", LinkKind::serial, PlatformCall::read_port, Failure::io_error},
    CallFailure{"serial_queue_error", LinkKind::serial, PlatformCall::output_queue, Failure::error},
    CallFailure{"serial_queue_gone", LinkKind::serial, PlatformCall::output_queue,
                Failure::device_gone},
    CallFailure{"serial_modem_error", LinkKind::serial, PlatformCall::modem_lines, Failure::error},
    CallFailure{"serial_modem_gone", LinkKind::serial, PlatformCall::modem_lines,
                Failure::device_gone},
    CallFailure{"tcp_connect_refused", LinkKind::tcp, PlatformCall::connect, Failure::error},
    CallFailure{"tcp_connect_timeout", LinkKind::tcp, PlatformCall::connect, Failure::again},
    CallFailure{"tcp_connect_eio", LinkKind::tcp, PlatformCall::connect, Failure::io_error},
    CallFailure{"tcp_send_again", LinkKind::tcp, PlatformCall::send, Failure::again},
    CallFailure{"tcp_send_short", LinkKind::tcp, PlatformCall::send, Failure::short_write},
    CallFailure{"tcp_send_eio", LinkKind::tcp, PlatformCall::send, Failure::io_error},
    CallFailure{"tcp_read_again", LinkKind::tcp, PlatformCall::read_socket, Failure::again},
    CallFailure{"tcp_read_gone", LinkKind::tcp, PlatformCall::read_socket, Failure::device_gone},
};

struct FileFaultName {
    const char* name;
    FileFault fault;
};

constexpr std::array kFileFaults{
    FileFaultName{"data_file_gone", FileFault::data_file_gone},
    FileFaultName{"data_file_is_folder", FileFault::data_file_is_folder},
    FileFaultName{"data_file_cut_short", FileFault::data_file_cut_short},
    FileFaultName{"report_folder_gone", FileFault::report_folder_gone},
    FileFaultName{"report_path_is_folder", FileFault::report_path_is_folder},
};

std::vector<FaultCase> fault_table() {
    std::vector<FaultCase> cases;
    for (const Moment moment : kMoments) {
        for (const CallFailure& row : kCallFailures) {
            cases.push_back({std::string(row.name) + "_at_" + name_of(moment), row.link, row.call,
                             row.failure, FileFault::none, moment});
        }
        for (const FileFaultName& row : kFileFaults) {
            cases.push_back({std::string(row.name) + "_at_" + name_of(moment), LinkKind::serial,
                             PlatformCall::open_port, Failure::error, row.fault, moment});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, SystemCallFaultTest, ::testing::ValuesIn(fault_table()),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace quillon::cli
