#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "platform/operator.h"
#include "upload/upload_parameters.h"

namespace quillon::upload {

// The date text of a local time, month/day/year_hour:minutes:seconds as in
// 3/7/2004_9:05:08, at the two-second resolution of DOS file times: an odd second is shown
// as the even second below it.
//
// DOS file times hold only the years 1980 to 2107; reduced to them, a file stamped 1970 by
// an archiver would come out as some other, plausible-looking date. The unit takes the text
// as an opaque version stamp, so the true date is written in the same layout for every year
// of four digits (1000 to 9999), which keeps the text within 19 characters. Any other year
// can only come from a broken time stamp and gives nothing.
std::optional<std::string> date_text(const std::tm& local_time);

// The date text of a moment, in the local time zone; nothing when the moment has no local
// time or lies outside the years above.
std::optional<std::string> local_date_text(std::time_t moment);

// Replaces version_text with the date text of file_path's last write. 1 on success. 0 when
// the file cannot be opened or its time has no date text: the operator is told why (the text
// is left in message_text) and version_text keeps its value.
int get_date(UploadParameters& parameters, platform::Operator& op);

}  // namespace quillon::upload
