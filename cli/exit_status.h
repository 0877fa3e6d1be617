#pragma once

namespace quillon::cli {

// What quillon-cli's exit status says; production lines act on it.
inline constexpr int kExitSuccess = 0;
// The script stopped, was terminated or could not be opened.
inline constexpr int kExitScriptFailed = 1;
inline constexpr int kExitNoLink = 2;
inline constexpr int kExitUsage = 2;
// The script ran to its end, but a load failed: the unit lacks a file the script meant it to
// get.
inline constexpr int kExitLoadFailed = 3;

}  // namespace quillon::cli
