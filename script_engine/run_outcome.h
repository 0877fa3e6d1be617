#pragma once

namespace quillon::script {

// How a script run ended, as the engine knows it. The front ends, the report and the exit
// status go by this, never by the text the status line shows.
enum class RunOutcome {
    success,         // read to its end (or to _FI), every load it asked for done
    load_failed,     // read to its end, but a load it asked for failed (ScriptState::failed_loads)
    stopped,         // a command stopped it, or the link it began on was lost
    terminated,      // cancel_flag ended it after a line: a failed upload, a time-out, a lost link
    interrupted,     // the front end asked it to stop (request_stop)
    could_not_open,  // the script file could not be opened or read to its end
};

}  // namespace quillon::script
