#pragma once

#include "script/script_engine.h"

namespace quillon::cli {

// Ctrl-C asks the running script to end after its current line; a second Ctrl-C ends the
// process at once.
void stop_script_on_interrupt(script::ScriptEngine& engine);

}  // namespace quillon::cli
