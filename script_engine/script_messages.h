/*
 * Holds the fixed texts for the status line and the operator, and builds the two messages that
 * must quote a script line or a key. run_file shows the reading text first, then at a normal end
 * the blank and one of the two closing texts.
 */
#pragma once

#include <string>
#include <string_view>

namespace quillon::script {

// Status texts of the reader.
inline constexpr const char* kStatusReading = "Reading script file. Please wait....";
// Shown whenever cancel_flag is down at the end, even when failed_loads has entries; only
// outcome() tells those runs apart.
inline constexpr const char* kStatusSuccess = "SUCCESS. Reading script file complete";
inline constexpr const char* kStatusTerminated = "Script file reading terminated by user/error(s).";
inline constexpr const char* kStatusBlank = " ";

// Shown by finish_line when an Ethernet link that was up at the start of the script is down after
// a line.
inline constexpr const char* kLinkLost = "Exiting script";

// Unit commands.
inline constexpr const char* kNotInLoaderMode = "Error! Unit not in Loader Mode! Exiting script";
inline constexpr const char* kNoResponseTc =
    "Error! Unable to get response from unit(_TC)! Exiting script";
inline constexpr const char* kNoResponseQc = "Error! No response detected with _QC command";
inline constexpr const char* kNoLinkWp =
    "Error! No connection to the unit while waiting for its prompt (_WP)! Exiting script";
inline constexpr const char* kUnableToConnect = "Error! Unable to connect to unit! Exiting script";
inline constexpr const char* kRestartUnavailable =
    "Error! _ST cannot restart the link in this build. Exiting script";

// Conditions and dialogs.
inline constexpr const char* kNoVersionInfo = "Prev _QC does not have version info.";
inline constexpr const char* kNoLineAfterCsCn = "Error! No line found after successful _CS/_CN";
inline constexpr const char* kNoLineAfterCe = "Error! No line found after successful _CE";
inline constexpr const char* kNoLineAfterDo = "Error! No line found after successful _DO";
inline constexpr const char* kNoLineAfterDc = "Error! No line found after successful _DC";
inline constexpr const char* kQueryTitle = "Quillon - Query";

// The whole line is copied into the message, so `line` need not outlive the call.
inline std::string unclosed_condition(std::string_view line) {
    return "Error! No closing double quote after the condition in the script line: " +
           std::string(line);
}

// A script that loads files must not report success when this build cannot load them.
inline std::string upload_unavailable(std::string_view key) {
    // The view must become a std::string before it can be joined; the key "_LD" gives "Error! _LD
    // cannot load files: ...".
    return "Error! " + std::string(key) + " cannot load files: this build has no file upload. " +
           "Exiting script";
}

}  // namespace quillon::script
