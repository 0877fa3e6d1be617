#pragma once

namespace quillon::cli {

// What a Ctrl-C on the console does (interrupt_signal.h), for a run whose gang or station
// passes the operator's Ctrl-C on: a run started by one has no console to receive it from.
// Safe from any thread.
void interrupt_as_from_console();

}  // namespace quillon::cli
