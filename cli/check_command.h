#pragma once

#include <ostream>
#include <string>

namespace quillon::cli {

// quillon-cli --check: lists the script's doubtful lines; 0 when there are none, else 1.
int check_script_file(const std::string& script, std::ostream& out, std::ostream& err);

}  // namespace quillon::cli
