/*
 * Makes a millisecond clock and turns readings of that kind into UTC text; the two functions share
 * nothing but the unit, milliseconds since 1970.
 */
#include "cli/run_report_clock.h"

#include <chrono>
#include <cstdio>

namespace quillon::cli {

ReportClock wall_clock() {
    using namespace std::chrono;
    const std::int64_t wall_at_start =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const steady_clock::time_point steady_at_start = steady_clock::now();
    // Both starting points are copied into the function, so it stays valid after this call returns
    // and each copy of it counts from the same origin.
    return [wall_at_start, steady_at_start] {
        return wall_at_start +
               duration_cast<milliseconds>(steady_clock::now() - steady_at_start).count();
    };
}

std::string iso8601_utc(std::int64_t ms_since_epoch) {
    using namespace std::chrono;
    const sys_time<milliseconds> time{milliseconds(ms_since_epoch)};
    // Rounds down, not towards zero, so the time of day is never negative before 1970: -1 falls on
    // 1969-12-31, at 23:59:59.999.
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss<milliseconds> clock(time - day);
    char text[96];  // room for every value the fields can hold, not only real dates
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

}  // namespace quillon::cli
