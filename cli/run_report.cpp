#include "cli/run_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "cli/run_report_json.h"
#include "script/script_messages.h"

namespace quillon::cli {

namespace {

// Bumped when a field changes its meaning or goes; new fields do not bump it.
constexpr std::int64_t kReportFormat = 1;

const char* name_of(script::LineOutcome outcome) {
    switch (outcome) {
        case script::LineOutcome::done:
            return "done";
        case script::LineOutcome::skipped:
            return "skipped";
        case script::LineOutcome::stopped:
            return "stopped";
        case script::LineOutcome::cancelled:
            return "cancelled";
        case script::LineOutcome::interrupted:
            return "interrupted";
    }
    return "done";
}

const char* name_of(RunResult result) {
    switch (result) {
        case RunResult::success:
            return "success";
        case RunResult::stopped:
            return "stopped";
        case RunResult::terminated:
            return "terminated";
        case RunResult::interrupted:
            return "interrupted";
        case RunResult::no_link:
            return "no_link";
        case RunResult::load_failed:
            return "load_failed";
    }
    return "stopped";
}

const char* name_of(ReportLink::Kind kind) {
    switch (kind) {
        case ReportLink::Kind::serial:
            return "serial";
        case ReportLink::Kind::tcp:
            return "tcp";
        case ReportLink::Kind::simulated:
            return "simulated";
    }
    return "serial";
}

// As the upload header carries it: lower-case hexadecimal without leading zeros.
std::string header_hex(std::uint32_t value) {
    std::array<char, 16> hex{};
    const auto end = std::to_chars(hex.data(), hex.data() + hex.size(), value, 16).ptr;
    return std::string(hex.data(), end);
}

void string_or_null(JsonWriter& json, const std::string& text) {
    if (text.empty()) {
        json.null();
    } else {
        json.string(text);
    }
}

void write_strings(JsonWriter& json, const std::vector<std::string>& texts) {
    json.begin_array();
    for (const std::string& text : texts) {
        json.string(text);
    }
    json.end_array();
}

void write_link(JsonWriter& json, const ReportLink& link) {
    json.begin_object();
    json.key("kind");
    json.string(name_of(link.kind));
    switch (link.kind) {
        case ReportLink::Kind::serial:
            json.key("device");
            string_or_null(json, link.device);
            json.key("baud");
            if (link.baud) {
                json.number(*link.baud);
            } else {
                json.null();
            }
            break;
        case ReportLink::Kind::tcp:
            json.key("host");
            json.string(link.host);
            json.key("port");
            json.number(link.port);
            break;
        case ReportLink::Kind::simulated:
            json.key("unit_options");
            json.string(link.unit_options);
            break;
    }
    json.key("opened");
    json.boolean(link.opened);
    json.key("error");
    string_or_null(json, link.error);
    json.end_object();
}

void write_upload(JsonWriter& json, std::size_t line_number, const script::UploadRecord& upload) {
    json.begin_object();
    json.key("line");
    json.number(static_cast<std::int64_t>(line_number));
    json.key("file");
    json.string(upload.file_path);
    json.key("with_header");
    json.boolean(upload.with_header);
    json.key("size");
    upload.with_header ? json.number(upload.file_size) : json.null();
    json.key("checksum");
    upload.with_header ? json.string(header_hex(upload.file_checksum)) : json.null();
    json.key("load_address");
    upload.with_header ? json.string(upload.load_address) : json.null();
    json.key("version_text");
    upload.with_header ? json.string(upload.version_text) : json.null();
    json.key("completed");
    upload.with_header ? json.boolean(upload.completed) : json.null();
    json.key("prompt_returned");
    upload.prompt_returned ? json.boolean(*upload.prompt_returned) : json.null();
    json.end_object();
}

}  // namespace

RunResult result_of_run(const std::string& last_status, bool stop_requested) {
    if (last_status == script::kStatusSuccess) {
        return RunResult::success;
    }
    if (stop_requested) {
        return RunResult::interrupted;
    }
    if (last_status == script::kStatusTerminated) {
        return RunResult::terminated;
    }
    return RunResult::stopped;
}

RunReport::RunReport(std::string mode, ReportClock clock)
    : mode_(std::move(mode)),
      clock_(std::move(clock)),
      started_ms_(clock_()),
      ended_ms_(started_ms_) {}

void RunReport::set_settings_file(std::string path, bool read) {
    settings_file_ = std::move(path);
    settings_read_ = read;
}

void RunReport::note_message(const std::string& text) {
    if (open_line_) {
        lines_[*open_line_].messages.push_back(text);
    } else {
        run_messages_.push_back(text);
    }
}

void RunReport::on_line_started(std::size_t line_number, std::string_view line, std::size_t depth) {
    Line entry;
    entry.line_number = line_number;
    entry.depth = depth;
    entry.text = std::string(line);
    entry.started_ms = clock_();
    lines_.push_back(std::move(entry));
    open_line_ = lines_.size() - 1;
}

void RunReport::on_line_finished(script::LineOutcome outcome) {
    if (!open_line_) {
        return;
    }
    Line& entry = lines_[*open_line_];
    entry.outcome = outcome;
    entry.duration_ms = std::max<std::int64_t>(clock_() - entry.started_ms, 0);
    open_line_.reset();
}

void RunReport::on_upload(const script::UploadRecord& upload) {
    const std::size_t line_number = open_line_ ? lines_[*open_line_].line_number : 0;
    uploads_.push_back({line_number, upload});
}

void RunReport::finish(RunResult result, std::string status, int exit_status) {
    ended_ms_ = clock_();
    result_ = result;
    status_ = std::move(status);
    exit_status_ = exit_status;
}

std::string RunReport::to_json() const {
    JsonWriter json;
    json.begin_object();
    json.key("report_format");
    json.number(kReportFormat);
    json.key("tool");
    json.begin_object();
    json.key("name");
    json.string("quillon-cli");
    json.key("version");
    json.string(app::kToolVersion);
    json.end_object();
    json.key("mode");
    json.string(mode_);

    json.key("result");
    json.string(name_of(result_));
    json.key("status");
    json.string(status_);
    json.key("exit_status");
    json.number(exit_status_);

    json.key("started_at");
    json.string(iso8601_utc(started_ms_));
    json.key("ended_at");
    json.string(iso8601_utc(ended_ms_));
    json.key("duration_ms");
    json.number(std::max<std::int64_t>(ended_ms_ - started_ms_, 0));

    json.key("script");
    json.string(script_);
    json.key("working_directory");
    json.string(working_directory_);
    json.key("settings_file");
    json.begin_object();
    json.key("path");
    json.string(settings_file_);
    json.key("read");
    json.boolean(settings_read_);
    json.end_object();
    json.key("link");
    write_link(json, link_);

    json.key("lines");
    json.begin_array();
    for (const Line& line : lines_) {
        json.begin_object();
        json.key("line");
        json.number(static_cast<std::int64_t>(line.line_number));
        json.key("depth");
        json.number(static_cast<std::int64_t>(line.depth));
        json.key("key");
        json.string(std::string_view(line.text).substr(0, 3));
        json.key("text");
        json.string(line.text);
        json.key("outcome");
        json.string(name_of(line.outcome));
        json.key("started_after_ms");
        json.number(std::max<std::int64_t>(line.started_ms - started_ms_, 0));
        json.key("duration_ms");
        json.number(line.duration_ms);
        json.key("messages");
        write_strings(json, line.messages);
        json.end_object();
    }
    json.end_array();

    json.key("uploads");
    json.begin_array();
    for (const Upload& upload : uploads_) {
        write_upload(json, upload.line_number, upload.record);
    }
    json.end_array();

    json.key("failed_loads");
    json.begin_array();
    for (const script::FailedLoad& failed : failed_loads_) {
        json.begin_object();
        json.key("line");
        json.number(static_cast<std::int64_t>(failed.line_number));
        json.key("text");
        json.string(failed.line);
        json.key("reason");
        json.string(failed.reason);
        json.end_object();
    }
    json.end_array();

    json.key("messages");
    write_strings(json, run_messages_);
    json.end_object();
    return json.text();
}

}  // namespace quillon::cli
