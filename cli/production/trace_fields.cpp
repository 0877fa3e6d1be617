/*
 * Adds to a JSON record the fields that trace a unit's run. Values come from the outcome, the
 * origin and the report's digest. Without a digest the script's hash is null and the two lists are
 * empty arrays, so the same keys are present either way.
 */
#include "cli/production/trace_fields.h"

#include "cli/report_text.h"
#include "tool/version.h"

namespace quillon::cli::production {

namespace {

using Json = nlohmann::ordered_json;

Json text_or_null(const std::optional<std::string>& text) {
    return text ? Json(as_utf8(*text)) : Json(nullptr);
}

Json files_json(const std::optional<ReportDigest>& digest) {
    Json files = Json::array();
    if (!digest) {
        return files;
    }
    for (const LoadedFile& file : digest->files) {
        // The tests below are for presence, not value: a size of 0 stays 0 and a completed of
        // false stays false, while an absent one becomes null.
        files.push_back({{"file", as_utf8(file.file)},
                         {"size", file.size ? Json(*file.size) : Json(nullptr)},
                         {"checksum", text_or_null(file.checksum)},
                         {"completed", file.completed ? Json(*file.completed) : Json(nullptr)},
                         {"sha256", text_or_null(file.sha256)}});
    }
    return files;
}

Json queries_json(const std::optional<ReportDigest>& digest) {
    Json queries = Json::array();
    if (!digest) {
        return queries;
    }
    for (const QueryReply& query : digest->queries) {
        // Pairs that each begin with a string make nlohmann build an object here, not a nested
        // array.
        queries.push_back({{"query", as_utf8(query.query)}, {"reply", text_or_null(query.reply)}});
    }
    return queries;
}

}  // namespace

void add_trace_fields(Json& json, const UnitOutcome& outcome, const RunOrigin& origin) {
    json["label"] = outcome.label.empty() ? Json(nullptr) : Json(as_utf8(outcome.label));
    json["script"] = as_utf8(origin.script);
    json["script_sha256"] =
        outcome.digest ? text_or_null(outcome.digest->script_sha256) : Json(nullptr);
    json["tool_version"] = app::kToolVersion;
    json["host"] = as_utf8(origin.host);
    json["files"] = files_json(outcome.digest);
    json["queries"] = queries_json(outcome.digest);
}

}  // namespace quillon::cli::production
