/*
 * Runs one unit's load as a child process and gathers what it tells into a table row and an
 * outcome. start launches the child with two callbacks: output bytes go to the line splitter of
 * their stream, and the exit status goes to on_end. Event lines feed the row's script line and
 * upload progress, standard error its status and the last error or message. on_end reads the
 * report, works out the reason of a failure and then calls the owner's callback.
 */
#include "cli/production/unit_run.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "cli/progress_format.h"
#include "cli/run_events/run_events.h"

namespace quillon::cli::production {

namespace {

// What a run says on standard error that the live table shows in its stead.
constexpr std::string_view kStatus = "status: ";
constexpr std::string_view kUpload = "upload: ";
// What a run says of a failure, for a run that ends without a report.
constexpr std::string_view kSaidPrefixes[] = {"error: ", "message: "};

// A read that fails (a disk error) ends the text where it failed, which no report parses as:
// the stream's insertion takes the error into its state, where an iterator over the file's
// buffer would throw it out of the station.
std::string read_whole(const std::string& path) {
    // A missing file gives an empty text, since nothing is inserted from a file that did not open.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The percentage is whole and rounded down: 999 of 1000 bytes gives 99%, and a total of 0 gives
// 100% instead of a division by zero.
std::string load_text(const RunEvent& event) {
    const std::int64_t percent =
        event.bytes_total > 0 ? event.bytes_sent * 100 / event.bytes_total : 100;
    std::string text = std::to_string(percent) + "%";
    if (event.bytes_per_second) {
        text += " " + rate_text(*event.bytes_per_second);
    }
    if (event.ms_left) {
        text += " " + duration_text(*event.ms_left) + " left";
    }
    if (event.waiting_for_cts) {
        text += " waiting for CTS";
    }
    return text;
}

}  // namespace

std::vector<std::string> single_run_arguments(const CliOptions& options, const UnitLink& unit,
                                              const std::string& report_path) {
    std::vector<std::string> arguments = unit.arguments();
    arguments.insert(arguments.end(), {"--settings", options.settings_file});
    if (options.baud) {
        arguments.insert(arguments.end(), {"--baud", std::to_string(*options.baud)});
    }
    arguments.insert(arguments.end(),
                     {"--answer", options.answer == CliOptions::Answer::ok ? "ok" : "cancel",
                      "--report", report_path, options.script});
    return arguments;
}

void UnitRun::start(const std::vector<std::string>& arguments, std::string report_path,
                    std::function<void()> ended) {
    report_path_ = std::move(report_path);
    ended_ = std::move(ended);
    ran_ = true;
    started_ms_ = setup_.now_ms();
    interrupted_ = false;
    ended_at_once_ = false;
    outcome_ = {};
    outcome_.name = name_;
    outcome_.started_at_ms = setup_.wall_ms();
    const ChildProcesses::Started started = setup_.children.start(
        arguments,
        {[this](ChildStream stream, std::string_view bytes) { on_output(stream, bytes); },
         [this](int exit_status) { on_end(exit_status); }});
    // A child that could not start takes the same path to its end as any other, with exit status 1
    // and the error as the last thing said. The owner's callback therefore runs before start
    // returns.
    if (!started.error.empty()) {
        setup_.console.err_line(prefix_ + "error: " + started.error);
        last_said_ = started.error;
        on_end(1);
        return;
    }
    id_ = started.id;
}

// Passed on at most once per run, because a run takes a second Ctrl-C as an order to end at once.
void UnitRun::interrupt() {
    if (id_ && !interrupted_) {
        interrupted_ = true;
        setup_.children.interrupt(*id_);
    }
}

void UnitRun::terminate() {
    if (id_) {
        // Makes failure_reason name this end instead of the child's last words, unless the report
        // holds a failure.
        ended_at_once_ = true;
        setup_.children.terminate(*id_);
    }
}

UnitRow UnitRun::row() const {
    UnitRow row{name_, line_, load_, {}};
    if (running()) {
        row.state = interrupted_ ? "stopping after this line" : "running";
        // A status of a single blank counts as none, so nothing is added to the state.
        if (!status_.empty() && status_ != " ") {
            row.state += ": " + status_;
        }
    } else if (ran_) {
        row.state = outcome_.succeeded() ? "ok in " + seconds_text(outcome_.duration_ms)
                                         : "failed (exit " + std::to_string(outcome_.exit_status) +
                                               "): " + outcome_.reason;
    }
    return row;
}

void UnitRun::on_output(ChildStream stream, std::string_view bytes) {
    switch (stream) {
        case ChildStream::out:
            out_lines_.feed(bytes);
            break;
        case ChildStream::err:
            err_lines_.feed(bytes);
            break;
        case ChildStream::events:
            event_lines_.feed(bytes);
            break;
    }
}

void UnitRun::on_err_line(std::string_view line) {
    // A run starts what it says after a Ctrl-C on a line of its own, for its own terminal.
    if (line.empty()) {
        return;
    }
    // A later match overwrites an earlier one: "error: no answer" leaves "no answer" until the
    // next error or message.
    for (const std::string_view said : kSaidPrefixes) {
        if (line.starts_with(said)) {
            last_said_ = std::string(line.substr(said.size()));
        }
    }
    if (setup_.console.live()) {
        if (line.starts_with(kStatus)) {
            status_ = std::string(line.substr(kStatus.size()));
            return;
        }
        // Dropped, since the live table shows the upload from the event stream through load_.
        if (line.starts_with(kUpload)) {
            return;
        }
    }
    setup_.console.unit_err_line(prefix_, line);
}

void UnitRun::on_event_line(std::string_view line) {
    const std::optional<RunEvent> event = decode_event(line);
    if (!event) {
        return;
    }
    switch (event->kind) {
        case RunEvent::Kind::line:
            line_ = std::to_string(event->line_number) + " " + event->text;
            break;
        case RunEvent::Kind::upload:
            load_ = load_text(*event);
            break;
        case RunEvent::Kind::upload_end:
            load_.clear();
            break;
    }
}

void UnitRun::on_end(int exit_status) {
    // With no id left, interrupt and terminate do nothing from here on.
    id_.reset();
    // The splitters finish before the reason is worked out, because a last line handed on here can
    // still set last_said_.
    out_lines_.finish();
    err_lines_.finish();
    event_lines_.finish();
    load_.clear();
    outcome_.exit_status = exit_status;
    outcome_.duration_ms = setup_.now_ms() - started_ms_;
    if (!report_path_.empty()) {
        outcome_.report_json = read_whole(report_path_);
        // An error in removing the report is neither thrown nor told, so a leftover file does not
        // change the outcome.
        std::error_code ignored;
        std::filesystem::remove(report_path_, ignored);
    }
    outcome_.digest = digest_report(outcome_.report_json);
    if (!outcome_.succeeded()) {
        outcome_.reason = failure_reason(outcome_.digest, exit_status, last_said_, ended_at_once_);
    }
    // Called last, so that the owner finds the outcome complete.
    if (ended_) {
        ended_();
    }
}

}  // namespace quillon::cli::production
