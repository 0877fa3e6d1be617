/*
 * Wires the simulated unit to its transport and runs the event loop. Bytes from the tool go from
 * the transport through take_from_tool to the model, which answers through the same transport as
 * its host. A signal, the watchdog or the transport's finished handler ends the loop by quitting
 * the application.
 */
#include "sim/server/unit_server.h"

#include <QCoreApplication>
#include <iostream>

#include "sim/server/pty_transport.h"
#include "sim/server/tcp_transport.h"

namespace quillon::sim::server {

namespace {

std::unique_ptr<Transport> make_transport(const ServerOptions& options) {
    if (options.transport == TransportKind::tcp) {
        return std::make_unique<TcpTransport>(options.tcp_port, options.end_after_drop);
    }
    return std::make_unique<PtyTransport>(options.line_rate);
}

}  // namespace

// Members are built in the order of their declaration, not of this list: transport_ must stay
// declared before model_, which is given a reference to it, and is then also destroyed after it.
UnitServer::UnitServer(const ServerOptions& options)
    : idle_exit_seconds_(options.idle_exit_seconds),
      transport_(make_transport(options)),
      watchdog_(options.idle_exit_seconds,
                [this] {
                    std::cerr << "no traffic for " << idle_exit_seconds_ << " s: ending\n";
                    QCoreApplication::quit();
                }),
      model_(options.unit, *transport_),
      termination_([] { QCoreApplication::quit(); }) {
    if (!options.store_dir.empty()) {
        store_.emplace(options.store_dir);
    }
    if (!options.record_path.empty()) {
        recorder_.emplace(options.record_path);
    }
    transport_->on_received([this](std::span<const std::uint8_t> bytes) { take_from_tool(bytes); });
    transport_->on_activity([this] { watchdog_.touch(); });
    transport_->on_finished([] { QCoreApplication::quit(); });
    transport_->on_link_opened([this] { model_.link_opened(); });
    model_.on_line = [](const std::string& line) { std::cerr << "line: " << line << "\n"; };
    model_.on_stored = [this](const StoredFile& file) { report_stored(file); };
}

int UnitServer::run() {
    // std::endl flushes, so a script that reads the first line through a pipe gets it before the
    // loop starts.
    std::cout << transport_->start() << std::endl;
    return QCoreApplication::exec();
}

void UnitServer::take_from_tool(std::span<const std::uint8_t> bytes) {
    // Recorded before the model sees them, so the recording also holds bytes that the model
    // ignores once it has dropped the link.
    if (recorder_) {
        recorder_->append(bytes);
    }
    model_.receive(bytes);
}

void UnitServer::report_stored(const StoredFile& file) {
    if (store_) {
        std::cerr << store_->store(file) << "\n";
    } else {
        std::cerr << "upload " << FileStore::describe(file) << "\n";
    }
}

}  // namespace quillon::sim::server
