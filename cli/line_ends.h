#pragma once

#include <string>

namespace quillon::cli {

// The unit's and the tool's texts end their lines with CR, LF or CR LF; a log line shows each
// such end as one LF followed by `indent`, so a text of several lines stays readable there.
std::string continued_lines(const std::string& text, const std::string& indent);

}  // namespace quillon::cli
