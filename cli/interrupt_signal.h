#pragma once

#include "script_engine/script_engine.h"

namespace quillon::cli {

// While it lives, Ctrl-C asks `engine`'s script to end after its current line; a second
// Ctrl-C ends the process at once (status 130), and so does a Ctrl-C before or after it
// lives: a signal must never reach an engine that is gone.
class StopScriptOnInterrupt {
  public:
    explicit StopScriptOnInterrupt(script::ScriptEngine& engine);
    ~StopScriptOnInterrupt();
    StopScriptOnInterrupt(const StopScriptOnInterrupt&) = delete;
    StopScriptOnInterrupt& operator=(const StopScriptOnInterrupt&) = delete;
};

}  // namespace quillon::cli
