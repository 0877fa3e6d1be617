#pragma once

#include "tool/tool.h"

namespace quillon::cli {

// While it lives, Ctrl-C asks `tool`'s script to end after its current line; a second
// Ctrl-C ends the process at once (status 130), and so does a Ctrl-C before or after it
// lives: a signal must never reach a tool that is gone.
class StopScriptOnInterrupt {
  public:
    explicit StopScriptOnInterrupt(app::Tool& tool);
    ~StopScriptOnInterrupt();
    StopScriptOnInterrupt(const StopScriptOnInterrupt&) = delete;
    StopScriptOnInterrupt& operator=(const StopScriptOnInterrupt&) = delete;
};

}  // namespace quillon::cli
