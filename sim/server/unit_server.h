#pragma once

#include <memory>
#include <optional>

#include "sim/server/byte_recorder.h"
#include "sim/server/file_store.h"
#include "sim/server/idle_watchdog.h"
#include "sim/server/server_options.h"
#include "sim/server/termination_signals.h"
#include "sim/server/transport.h"
#include "sim/unit_model.h"

namespace quillon::sim::server {

// One unit served on one transport, with its store, its recording and its ways to end.
// Needs a QCoreApplication.
class UnitServer {
  public:
    // Throws std::runtime_error when the store or the recording cannot be set up.
    explicit UnitServer(const ServerOptions& options);

    // Starts the transport, prints its first line, and serves until a signal, idleness or
    // the end of the link. Answers the exit status.
    int run();

  private:
    void take_from_tool(std::span<const std::uint8_t> bytes);
    void report_stored(const StoredFile& file);

    int idle_exit_seconds_;
    std::unique_ptr<Transport> transport_;
    std::optional<FileStore> store_;
    std::optional<ByteRecorder> recorder_;
    IdleWatchdog watchdog_;
    UnitModel model_;
    TerminationSignals termination_;
};

}  // namespace quillon::sim::server
