#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillon::script {

// A load command of the current run that could not do its part: the unit did not get the file
// the script meant it to get.
struct FailedLoad {
    std::size_t line_number = 0;  // the script file's line, counted from 1
    std::string line;
    std::string reason;
};

// What the reader and the commands keep between lines, and (except the store's position and
// script_finished) between scripts: a later script sees the last reply, the last answer to a
// question and where the last load sequence stood.
struct ScriptState {
    // The line store. It grows with the script, so any number of lines of any length fits;
    // a slot is never read again once script_line has moved past it.
    std::vector<std::string> script_lines;
    // The slot being filled and executed.
    std::size_t script_line = 0;
    // How many characters of the current line have been stored in the slot.
    std::size_t script_col = 0;
    bool script_finished = false;
    // The script file's line being executed, counted from 1; 0 for a line not read from a file.
    std::size_t line_number = 0;

    // The last reply to _QC, without its line ends.
    std::string qc_reply;
    bool query_asked = false;
    bool query_ok = false;

    // The load sequence _LF, _LA, _LV, _LD: each step is admitted by the one before.
    bool file_found = false;
    bool checksum_done = false;
    bool header_ready = false;
    // The script goes on after a failed load, as it always has; a front end that must tell a
    // complete run from one that loaded less than it should looks here. Emptied when reading
    // starts.
    std::vector<FailedLoad> failed_loads;
};

}  // namespace quillon::script
