#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::cli::production {

// A file that _LD sent, as the run's report tells it.
struct LoadedFile {
    std::string file;
    std::optional<std::int64_t> size;     // nothing for a raw send
    std::optional<std::string> checksum;  // as the upload header carried it
    std::optional<bool> completed;
    std::optional<std::string> sha256;  // of the file's bytes, as the run read them
};

// A _QC query of the run and the unit's reply (nothing when it gave none).
struct QueryReply {
    std::string query;
    std::optional<std::string> reply;
};

// Where and why a run failed.
struct RunFailure {
    std::optional<std::int64_t> line;  // the script line, when a line failed
    std::string text;                  // that command line; empty when none
    std::string message;               // what the operator was told
};

// What a gang or a station takes from a unit's run report (docs/run-report.md).
struct ReportDigest {
    std::string result;  // "success", "stopped", ... as the report says
    int exit_status = 0;
    std::string started_at;
    std::int64_t duration_ms = 0;
    // The unit's reply to the last version query (a _QC query beginning with VER) that got
    // one.
    std::optional<std::string> version;
    std::optional<std::string> script_sha256;
    std::vector<QueryReply> queries;  // in the order asked
    std::vector<LoadedFile> files;
    std::optional<RunFailure> failure;  // nothing when the run succeeded
};

// Nothing when the text is no run report.
std::optional<ReportDigest> digest_report(std::string_view report_json);

}  // namespace quillon::cli::production
