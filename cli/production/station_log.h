#pragma once

#include <optional>
#include <string>

#include "cli/production/unit_outcome.h"

namespace quillon::cli::production {

// The station's line for one unit (docs/station-log.schema.json): JSON on one line, with its
// line end. What happened in the run comes from the run's report; `origin` tells the script
// and the host.
std::string station_log_line(const UnitOutcome& outcome, const RunOrigin& origin);

// The station's log: lines appended whole, each on the disk before the next unit, each to
// the file that bears the log's name at that moment.
class StationLogFile {
  public:
    // Tries `path` for appending, made when missing; answers why it cannot, or nothing.
    std::optional<std::string> open(const std::string& path);
    // Answers why the line could not be written, or nothing.
    std::optional<std::string> append(const std::string& line);

  private:
    std::string path_;
};

}  // namespace quillon::cli::production
