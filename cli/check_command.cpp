/*
 * Reads a whole script into memory, has the script checker go through it and turns the findings
 * into output lines and an exit status. Findings go to `out`, while a read error or the all-clear
 * goes to `err`.
 */
#include "cli/check_command.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "script_engine/script_checker.h"

namespace quillon::cli {

int check_script_file(const std::string& script, std::ostream& out, std::ostream& err) {
    std::ifstream file(script, std::ios::binary);
    // Opening a directory for reading can succeed on Linux, hence the second test.
    if (!file.is_open() || std::filesystem::is_directory(script)) {
        err << "error: cannot read " << script << '\n';
        return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();  // an empty file leaves the text empty, which is no error
    const auto findings = script::check_script_text(text.str(), std::filesystem::current_path());
    for (const script::Finding& finding : findings) {
        out << script << ':' << finding.line << ": " << finding.reason << '\n';
    }
    if (findings.empty()) {
        err << script << ": nothing found\n";
    }
    return findings.empty() ? 0 : 1;
}

}  // namespace quillon::cli
