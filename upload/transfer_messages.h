#pragma once

#include <string>

namespace quillon::upload {

// What the transfer tells the operator and shows in the status line.
inline constexpr const char* kOutputBufferOverflow =
    "Error! Communications Port Output Buffer Overflow. Cancel upload.";
inline constexpr const char* kOutputNeverEmpties =
    "Error! Output Buffer never empties. Check RS232 connection. Cancel upload.";
inline constexpr const char* kCtsNotSet =
    "Error! CTS line not set. Check RS232 connection. Cancel upload.";
inline constexpr const char* kNoPromptAfterUpload =
    "Error! Unable to receive prompt after upload. Upload unsuccessful. Exiting script.";
inline constexpr const char* kCommunicationsLost = "Error! Communications lost.";
// A connected socket that never takes another byte would otherwise hold the upload forever.
inline constexpr const char* kSocketTakesNothing =
    "Error! The Ethernet connection takes no more data. Check Ethernet connection. Cancel "
    "upload.";

inline constexpr const char* kTransferBusy =
    "Error! A file is being sent to the unit. Wait until it has been sent.";

inline constexpr const char* kWaitingForPrompt1 = "Waiting for prompt..";
inline constexpr const char* kWaitingForPrompt2 = "Waiting for prompt....";
inline constexpr const char* kWaitingForPrompt3 = "Waiting for prompt......";
inline constexpr const char* kWaitingForPrompt4 = "Waiting for prompt........";

// The file chooser's filter, for the file to send and for the script to run alike.
inline constexpr const char* kScriptFileFilter = "Script files (*.sld)|*.sld|All files (*.*)|*.*";

inline std::string error_opening(const std::string& path) {
    return "Error opening " + path + ".\r";
}

inline std::string upload_incomplete(const std::string& path) {
    return "Upload cancelled/incomplete!!! Upload for " + path + " section was incomplete.";
}

// The file changed or failed between the checksum and the upload: what is left of it must not
// go to the unit as if it were the whole file the header announced.
inline std::string error_reading(const std::string& path, long long position) {
    return "Error reading " + path + " at byte " + std::to_string(position) +
           ": the file is shorter than announced or cannot be read. Cancel upload.";
}

// The file path field holds 299 characters; a longer path is refused, never cut to another.
inline std::string path_too_long(const std::string& path) {
    return "Error! The file path " + path + " has " + std::to_string(path.size()) +
           " characters, more than the 299 that fit. Cannot upload file.";
}

}  // namespace quillon::upload
