#pragma once

namespace quillon::app {

// The tool's version, as the main window shows it and every report of a run records it.
inline constexpr const char* kToolVersion = "2.05";

}  // namespace quillon::app
