/*
 * Carries a run's optional report from the check of its path to the written file. The calls go in
 * order: can_write before the run, start once there is a clock and a tool, then one of the two
 * forms of end. Whether a report was asked for is decided in start; without one, end just hands
 * the exit status back.
 */
#include "cli/run_report_session.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "cli/run_report_file.h"
#include "script_engine/script_engine.h"

namespace quillon::cli {

namespace {

// The settings reader passes over a file it cannot open without a word; the report says so.
bool settings_file_opens(const std::string& path) {
    std::error_code ignored;
    // Opening a folder for reading can succeed on Linux, so a folder is ruled out separately. The
    // error_code form keeps that check from throwing.
    return std::ifstream(path, std::ios::binary).is_open() &&
           !std::filesystem::is_directory(path, ignored);
}

void cannot_write(std::ostream& errors, const std::string& path, const std::string& why) {
    errors << "error: cannot write the report " << path << ": " << why << '\n' << std::flush;
}

}  // namespace

bool RunReportSession::can_write(const CliOptions& options, std::ostream& errors) {
    if (options.report_file.empty()) {
        return true;
    }
    if (const auto problem = report_path_problem(options.report_file)) {
        cannot_write(errors, options.report_file, *problem);
        return false;
    }
    return true;
}

void RunReportSession::start(const CliOptions& options, std::string mode, ReportClock clock,
                             app::Tool& tool) {
    if (options.report_file.empty()) {
        return;
    }
    path_ = options.report_file;
    report_.emplace(std::move(mode), std::move(clock));
    report_->set_script(options.script);
    report_->set_working_directory(script::ScriptEngine::current_dir());
    report_->set_settings_file(options.settings_file, settings_file_opens(options.settings_file));
    // The tool gets a pointer into this session, so the session must stay alive and in place for
    // as long as the tool may report to it.
    tool.set_run_observer(&*report_);
}

int RunReportSession::end(RunResult result, const std::string& status, int exit_status,
                          std::ostream& errors) {
    if (report_) {
        report_->finish(result, status, exit_status);
        if (const auto problem = write_file_atomically(path_, report_->to_json())) {
            cannot_write(errors, path_, *problem);
        }
    }
    return exit_status;
}

int RunReportSession::end(const RunEnd& end, const std::string& status, std::ostream& errors) {
    if (report_) {
        // Has to come before the other end(), which writes the file. The parameter hides the
        // method's name, hence this-> below.
        report_->set_failed_loads(end.failed_loads);
    }
    return this->end(end.result, status, end.exit_status, errors);
}

}  // namespace quillon::cli
