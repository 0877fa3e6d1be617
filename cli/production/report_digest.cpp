/*
 * Turns the JSON text of a run report into a ReportDigest, or into nothing when the text does not
 * fit. digest_report() parses the text and checks its result, then fills the digest through the
 * helpers. They differ in strictness: text_of() lets a missing or mistyped value pass as nothing,
 * while value() with a typed default accepts a missing key but throws on a mistyped one. The
 * helpers must therefore run inside the try of digest_report(), which then drops the whole report.
 */
#include "cli/production/report_digest.h"

#include <nlohmann/json.hpp>

namespace quillon::cli::production {

namespace {

using Json = nlohmann::json;

std::optional<std::string> text_of(const Json& value) {
    return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
}

// Only the last entry counts: if it is no string the answer is empty, even with strings before it.
std::string last_text(const Json& texts) {
    return texts.is_array() && !texts.empty() && texts.back().is_string()
               ? texts.back().get<std::string>()
               : std::string();
}

std::optional<std::string> version_of(const Json& report) {
    std::optional<std::string> version;
    for (const Json& query : report.value("queries", Json::array())) {
        const auto asked = text_of(query.value("query", Json()));
        const auto reply = text_of(query.value("reply", Json()));
        // A VER query without a reply leaves an earlier one's reply standing.
        if (asked && asked->starts_with("VER") && reply) {
            version = reply;
        }
    }
    return version;
}

std::vector<QueryReply> queries_of(const Json& report) {
    std::vector<QueryReply> queries;
    for (const Json& query : report.value("queries", Json::array())) {
        queries.push_back({text_of(query.value("query", Json())).value_or(""),
                           text_of(query.value("reply", Json()))});
    }
    return queries;
}

std::vector<LoadedFile> files_of(const Json& report) {
    std::vector<LoadedFile> files;
    for (const Json& upload : report.value("uploads", Json::array())) {
        LoadedFile file;
        file.file = text_of(upload.value("file", Json())).value_or("");
        // A size such as 12.5 or a quoted number is left as nothing rather than converted.
        if (const Json size = upload.value("size", Json()); size.is_number_integer()) {
            file.size = size.get<std::int64_t>();
        }
        file.checksum = text_of(upload.value("checksum", Json()));
        file.sha256 = text_of(upload.value("sha256", Json()));
        if (const Json completed = upload.value("completed", Json()); completed.is_boolean()) {
            file.completed = completed.get<bool>();
        }
        files.push_back(std::move(file));
    }
    return files;
}

// The line that ended a run that stopped, was terminated or interrupted, with the last
// message it showed.
RunFailure failure_in_lines(const Json& report, const std::string& result) {
    RunFailure failure;
    const Json lines = report.value("lines", Json::array());
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const std::string outcome = line->value("outcome", "");
        // The search runs from the end: with outcomes done, stopped, skipped it takes the second
        // line. A line without an outcome is taken too.
        if (outcome == "done" || outcome == "skipped") {
            continue;
        }
        failure.line = line->value("line", std::int64_t{0});
        failure.text = line->value("text", "");
        failure.message = last_text(line->value("messages", Json::array()));
        break;
    }
    // The message falls back step by step: the line's last message, the report's last message,
    // then the status or fixed words. When no line was found, failure.line stays nothing and only
    // the message is filled.
    if (failure.message.empty()) {
        failure.message = last_text(report.value("messages", Json::array()));
    }
    if (failure.message.empty()) {
        const std::string status = report.value("status", "");
        // Checked before the status, so an interrupted run reads as such whatever its status says;
        // a status of blanks alone counts as none.
        failure.message = result == "interrupted" ? "interrupted (Ctrl-C)"
                          : status.find_first_not_of(' ') != std::string::npos
                              ? status
                              : "the script stopped";
    }
    return failure;
}

std::optional<RunFailure> failure_of(const Json& report, const std::string& result) {
    if (result == "success") {
        return std::nullopt;
    }
    if (result == "no_link") {
        const Json link = report.value("link", Json::object());
        return RunFailure{
            std::nullopt, {}, text_of(link.value("error", Json())).value_or("no link")};
    }
    if (result == "load_failed") {
        const Json failed = report.value("failed_loads", Json::array());
        // Of several failed loads the first is told. An empty list falls through to the search of
        // the lines.
        if (!failed.empty()) {
            return RunFailure{failed.front().value("line", std::int64_t{0}),
                              failed.front().value("text", ""), failed.front().value("reason", "")};
        }
    }
    return failure_in_lines(report, result);
}

}  // namespace

std::optional<ReportDigest> digest_report(std::string_view report_json) {
    // The false turns parse exceptions off: malformed text gives a discarded value, which is no
    // object and is refused by the next check.
    const Json report = Json::parse(report_json, nullptr, false);
    if (!report.is_object() || !report.contains("result") || !report["result"].is_string()) {
        return std::nullopt;
    }
    try {
        ReportDigest digest;
        digest.result = report["result"].get<std::string>();
        // A report without an exit_status counts as 1, a failure, not as the digest's initial 0.
        digest.exit_status = report.value("exit_status", 1);
        digest.started_at = report.value("started_at", "");
        digest.duration_ms = report.value("duration_ms", std::int64_t{0});
        digest.version = version_of(report);
        digest.script_sha256 = text_of(report.value("script_sha256", Json()));
        digest.queries = queries_of(report);
        digest.files = files_of(report);
        digest.failure = failure_of(report, digest.result);
        return digest;
    } catch (const Json::exception&) {
        return std::nullopt;  // a field of the wrong kind: not a report this program wrote
    }
}

}  // namespace quillon::cli::production
