#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quillon::cli {

// Milliseconds since 1970-01-01 00:00 UTC. A real run reads the wall clock; a rehearsal in
// virtual time gives its own.
using ReportClock = std::function<std::int64_t()>;

// The wall clock at the call, advanced from then on by the steady clock: a clock set back or
// forth during a run cannot give a line a negative or a made-up duration.
ReportClock wall_clock();

// ISO 8601 in UTC with milliseconds, for example "2004-03-07T09:05:08.123Z".
std::string iso8601_utc(std::int64_t ms_since_epoch);

}  // namespace quillon::cli
