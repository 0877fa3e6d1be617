/*
 * Gathers what happens during a script run and renders it as one JSON document. The observer
 * methods append to lists as the run goes on, and open_line_ holds the index of the line in
 * progress, to which messages, queries and uploads are tied. finish records the result and the end
 * time, so it has to come before to_json, which only reads what was gathered.
 */
#include "cli/run_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <utility>

#include "cli/report_text.h"
#include "cli/sha256.h"

namespace quillon::cli {

namespace {

// Bumped when a field changes its meaning or goes; new fields do not bump it.
constexpr std::int64_t kReportFormat = 1;

// These words are written into the report, so changing one changes what its readers must look for.
// The return after the switch serves only a value that has no case.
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
    // A 32-bit value needs at most 8 hex digits, so to_chars cannot run out of room and its error
    // is not checked. It writes no terminating zero, hence the string is built up to `end`: 0x00A1
    // gives "a1", and 0 gives "0".
    std::array<char, 16> hex{};
    const auto end = std::to_chars(hex.data(), hex.data() + hex.size(), value, 16).ptr;
    return std::string(hex.data(), end);
}

using Json = nlohmann::ordered_json;

// Every text of the report goes through here: scripts, file names and the unit's bytes need
// not be UTF-8, and JSON must be.
Json text(const std::string& bytes) {
    return as_utf8(bytes);
}

// An empty text stands for "not known" or "none" and is written as null rather than "".
Json text_or_null(const std::string& bytes) {
    return bytes.empty() ? Json(nullptr) : text(bytes);
}

Json texts(const std::vector<std::string>& all) {
    // Starts as an array, since a default Json is null: with no texts the report then shows [] and
    // not null.
    Json array = Json::array();
    for (const std::string& one : all) {
        array.push_back(text(one));
    }
    return array;
}

// Only the fields of the link's own kind are written, while kind, opened and error are there for
// each link. The ordered JSON type keeps insertion order, so the order of the assignments is the
// order in the report.
Json link_json(const ReportLink& link) {
    Json json = Json::object();
    json["kind"] = name_of(link.kind);
    switch (link.kind) {
        case ReportLink::Kind::serial:
            json["device"] = text_or_null(link.device);
            json["baud"] = link.baud ? Json(*link.baud) : Json(nullptr);
            break;
        case ReportLink::Kind::tcp:
            json["host"] = text(link.host);
            json["port"] = link.port;
            break;
        case ReportLink::Kind::simulated:
            json["unit_options"] = text(link.unit_options);
            break;
    }
    json["opened"] = link.opened;
    json["error"] = text_or_null(link.error);
    return json;
}

Json upload_json(std::size_t line_number, const script::UploadRecord& upload,
                 const std::optional<std::string>& sha256) {
    // A raw send has no header: none of its fields are known.
    const auto with_header = [&upload](Json value) {
        return upload.with_header ? value : Json(nullptr);
    };
    Json json = Json::object();
    json["line"] = line_number;
    json["file"] = text(upload.file_path);
    json["sha256"] = sha256 ? Json(*sha256) : Json(nullptr);
    json["with_header"] = upload.with_header;
    json["size"] = with_header(upload.file_size);
    json["checksum"] = with_header(header_hex(upload.file_checksum));
    json["load_address"] = with_header(text(upload.load_address));
    json["version_text"] = with_header(text(upload.version_text));
    json["completed"] = with_header(upload.completed);
    // Three states: true, false, or null when the record holds no value. It does not go through
    // with_header, so a raw send can carry it too.
    json["prompt_returned"] =
        upload.prompt_returned ? Json(*upload.prompt_returned) : Json(nullptr);
    return json;
}

}  // namespace

// A script that could not be opened counts as stopped. no_link is never returned here, because no
// outcome of the engine maps to it.
RunResult result_of_run(script::RunOutcome outcome) {
    switch (outcome) {
        case script::RunOutcome::success:
            return RunResult::success;
        case script::RunOutcome::load_failed:
            return RunResult::load_failed;
        case script::RunOutcome::terminated:
            return RunResult::terminated;
        case script::RunOutcome::interrupted:
            return RunResult::interrupted;
        case script::RunOutcome::stopped:
        case script::RunOutcome::could_not_open:
            return RunResult::stopped;
    }
    return RunResult::stopped;
}

// Members are initialised in the order the class declares them, so clock_ must be declared before
// started_ms_, and that before ended_ms_. Until finish is called the end equals the start, which
// gives a duration of 0.
RunReport::RunReport(std::string mode, ReportClock clock)
    : mode_(std::move(mode)),
      clock_(std::move(clock)),
      started_ms_(clock_()),
      ended_ms_(started_ms_) {}

void RunReport::set_script(std::string path) {
    script_ = std::move(path);
    // Reads script_ because `path` has been moved from. The digest is taken now, so it describes
    // the file as it is at this call and not at the end of the run.
    script_sha256_ = sha256_of_file(script_);
}

void RunReport::set_settings_file(std::string path, bool read) {
    settings_file_ = std::move(path);
    settings_read_ = read;
}

void RunReport::note_message(const std::string& text) {
    // A message belongs to the line in progress; one that comes before the first line or between
    // lines goes to the run as a whole.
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
    // An index and not a pointer, because a later push_back may move the entries.
    open_line_ = lines_.size() - 1;
}

void RunReport::on_line_finished(script::LineOutcome outcome) {
    // With no line open there is no entry to complete, so the call is ignored.
    if (!open_line_) {
        return;
    }
    Line& entry = lines_[*open_line_];
    entry.outcome = outcome;
    // Held at 0 in case the clock has gone back: a start at 5000 and an end at 4200 give 0, not
    // -800.
    entry.duration_ms = std::max<std::int64_t>(clock_() - entry.started_ms, 0);
    open_line_.reset();
}

void RunReport::on_upload(const script::UploadRecord& upload) {
    // Line number 0 marks an upload that came while no line was open.
    const std::size_t line_number = open_line_ ? lines_[*open_line_].line_number : 0;
    // Read again just after the load: what the record names is what went out, unless the
    // file was changed during the load itself.
    uploads_.push_back({line_number, upload, sha256_of_file(upload.file_path)});
}

void RunReport::on_query(std::string_view query, std::string_view reply) {
    const std::size_t line_number = open_line_ ? lines_[*open_line_].line_number : 0;
    // Copied into strings, since the views need not outlive this call.
    queries_.push_back({line_number, std::string(query), std::string(reply)});
}

void RunReport::finish(RunResult result, std::string status, int exit_status) {
    ended_ms_ = clock_();
    result_ = result;
    status_ = std::move(status);
    exit_status_ = exit_status;
}

std::string RunReport::to_json() const {
    Json json = Json::object();
    json["report_format"] = kReportFormat;
    json["tool"] = {{"name", "quillon-cli"}, {"version", app::kToolVersion}};
    json["mode"] = mode_;
    json["result"] = name_of(result_);
    json["status"] = text(status_);
    json["exit_status"] = exit_status_;
    json["started_at"] = iso8601_utc(started_ms_);
    json["ended_at"] = iso8601_utc(ended_ms_);
    json["duration_ms"] = std::max<std::int64_t>(ended_ms_ - started_ms_, 0);
    json["script"] = text(script_);
    json["script_sha256"] = script_sha256_ ? Json(*script_sha256_) : Json(nullptr);
    json["working_directory"] = text(working_directory_);
    json["settings_file"] = {{"path", text(settings_file_)}, {"read", settings_read_}};
    json["link"] = link_json(link_);

    Json lines = Json::array();
    for (const Line& line : lines_) {
        Json entry = Json::object();
        entry["line"] = line.line_number;
        entry["depth"] = line.depth;
        // The key is the first three bytes. A shorter line gives what it has, so "AB" stays "AB"
        // and an empty line gives "". If the cut splits a character, text() still makes valid
        // UTF-8 of it.
        entry["key"] = text(line.text.substr(0, 3));
        entry["text"] = text(line.text);
        entry["outcome"] = name_of(line.outcome);
        // Counted from the start of the run: a line started at 10,250 in a run started at 10,000
        // gives 250.
        entry["started_after_ms"] = std::max<std::int64_t>(line.started_ms - started_ms_, 0);
        entry["duration_ms"] = line.duration_ms;
        entry["messages"] = texts(line.messages);
        lines.push_back(std::move(entry));
    }
    json["lines"] = std::move(lines);

    Json queries = Json::array();
    for (const Query& query : queries_) {
        // A braced list whose items are all pairs that begin with a string becomes an object, so
        // each query is one object in the array. An empty reply is written as null.
        queries.push_back({{"line", query.line_number},
                           {"query", text(query.query)},
                           {"reply", text_or_null(query.reply)}});
    }
    json["queries"] = std::move(queries);

    Json uploads = Json::array();
    for (const Upload& upload : uploads_) {
        uploads.push_back(upload_json(upload.line_number, upload.record, upload.sha256));
    }
    json["uploads"] = std::move(uploads);

    Json failed_loads = Json::array();
    for (const script::FailedLoad& failed : failed_loads_) {
        failed_loads.push_back({{"line", failed.line_number},
                                {"text", text(failed.line)},
                                {"reason", text(failed.reason)}});
    }
    json["failed_loads"] = std::move(failed_loads);

    // Only the messages noted while no line was open; the others stand with their lines above.
    json["messages"] = texts(run_messages_);
    // Kept readable: non-ASCII characters stay as they are, and the file ends with a line end.
    return json.dump(2, ' ', false) + "\n";
}

}  // namespace quillon::cli
