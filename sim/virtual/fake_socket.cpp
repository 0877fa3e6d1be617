/*
 * Simulates a client socket whose connects, transfers and errors happen as tasks on the
 * virtual-time loop. Sent bytes reach the peer's unit model after the transit time, and its
 * replies return through the Wire into input_, where a read event tells the owner to fetch them.
 * Each close() advances session_, and the tasks for connecting, sending, replying and reporting
 * errors compare the number they captured with it, so what belongs to an ended connection has no
 * effect on the next.
 */
#include "sim/virtual/fake_socket.h"

#include <algorithm>

namespace quillon::sim {

// The far end of the connection as the unit model sees it.
class FakeSocket::Wire : public UnitHost {
  public:
    explicit Wire(FakeSocket& socket) : socket_(socket) {}

    void send_to_tool(std::string_view bytes) override {
        const std::uint64_t session = socket_.session_;
        Peer* peer = socket_.peer();
        const int transit = peer != nullptr ? peer->transit_ms : 1;
        // The bytes are copied for the trip, as the caller's view may not last until they arrive.
        socket_.loop_.at_world(socket_.loop_.now_ms() + transit,
                               [this, session, text = std::string(bytes)] {
                                   if (socket_.session_ == session && socket_.connected_) {
                                       socket_.arrive(text);
                                   }
                               });
    }
    void set_cts(bool) override {}
    void drop_link() override { socket_.drop(); }
    void after_ms(int ms, std::function<void()> action) override {
        socket_.loop_.at_world(socket_.loop_.now_ms() + ms, std::move(action));
    }

  private:
    FakeSocket& socket_;
};

FakeSocket::FakeSocket(SimEventLoop& loop) : loop_(loop), wire_(std::make_unique<Wire>(*this)) {}

FakeSocket::~FakeSocket() {
    loop_.cancel(read_event_);
}

void FakeSocket::add_peer(const std::string& host, int port, PeerKind kind,
                          const UnitOptions* unit) {
    Peer& peer = peers_[{host, port}];
    peer.kind = kind;
    if (unit != nullptr) {
        peer.unit = std::make_unique<UnitModel>(*unit, *wire_);
    }
}

UnitModel* FakeSocket::unit(const std::string& host, int port) {
    const auto found = peers_.find({host, port});
    return found == peers_.end() ? nullptr : found->second.unit.get();
}

FakeSocket::Peer* FakeSocket::peer() {
    const auto found = peers_.find(target_);
    return found == peers_.end() ? nullptr : &found->second;
}

void FakeSocket::connect_to(const std::string& host, int port) {
    close();
    ++connect_attempts_;
    target_ = {host, port};
    // Taken after close() has advanced the number, so it identifies this attempt; a later close or
    // connect makes it stale.
    const std::uint64_t session = session_;
    Peer* target = peer();
    if (target == nullptr) {
        post_error(platform::SocketError::host_not_found, 11001);
        return;
    }
    // No event follows at all, so giving up on the attempt is left to the caller.
    if (target->kind == PeerKind::never_answers) {
        return;
    }
    const bool accepts = target->kind == PeerKind::accepts;
    loop_.at_world(loop_.now_ms() + target->connect_latency_ms, [this, session, accepts] {
        if (session_ != session) {
            return;
        }
        if (!accepts) {
            post_error(platform::SocketError::refused, 10061);
            return;
        }
        connected_ = true;
        // The unit starts listening before the owner hears of the connection, so it is ready for
        // the first bytes sent.
        if (Peer* reached = peer(); reached != nullptr && reached->unit) {
            reached->unit->link_opened();
        }
        loop_.post(loop_.now_ms(), [this, session] {
            // Checked once more, since the connection may have ended between the two tasks.
            if (session_ == session && connected_handler_) {
                connected_handler_();
            }
        });
    });
}

void FakeSocket::close() {
    ++session_;
    connected_ = false;
    input_.clear();
    loop_.cancel(read_event_);
    read_event_ = 0;
}

long FakeSocket::send(std::span<const std::uint8_t> bytes) {
    if (!connected_) {
        return -1;
    }
    ++sends_;
    // Refused calls count too: with busy_every_ at 3, calls 3, 6 and 9 return -1 while the
    // connection stays up.
    if (busy_every_ > 0 && sends_ % busy_every_ == 0) {
        return -1;
    }
    // A limit of 0 means none. With a limit of 64, a send of 100 bytes returns 64 and the caller
    // has to send the other 36 again.
    const std::size_t taken = send_limit_ == 0 ? bytes.size() : std::min(bytes.size(), send_limit_);
    const std::string text(bytes.begin(), bytes.begin() + static_cast<long>(taken));
    sent_ += text;
    const std::uint64_t session = session_;
    Peer* target = peer();
    if (target != nullptr && target->unit) {
        UnitModel* model = target->unit.get();
        loop_.at_world(loop_.now_ms() + target->transit_ms, [this, session, model, text] {
            if (session_ == session && connected_) {
                model->receive(text);
            }
        });
    }
    return static_cast<long>(taken);
}

std::size_t FakeSocket::read(std::span<std::uint8_t> into) {
    const std::size_t count = std::min(into.size(), input_.size());
    std::copy_n(input_.begin(), count, into.begin());
    // What did not fit stays for the next read, but no new read event is posted for it; that takes
    // a further arrival.
    input_.erase(input_.begin(), input_.begin() + static_cast<long>(count));
    return count;
}

void FakeSocket::drop() {
    if (!connected_) {
        return;
    }
    // The order matters: close() advances the session and post_error() captures the new number.
    // The other way round, the error would count as stale and never be reported.
    close();
    post_error(platform::SocketError::remote_closed, 10054);
}

void FakeSocket::inject(std::string_view bytes) {
    arrive(bytes);
}

void FakeSocket::arrive(std::string_view bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    // A read event already pending will find these bytes as well.
    if (read_event_ != 0) {
        return;
    }
    read_event_ = loop_.post(loop_.now_ms(), [this] {
        read_event_ = 0;
        // The owner may have read everything before the event ran, in which case there is nothing
        // to announce.
        if (!input_.empty() && read_handler_) {
            read_handler_();
        }
    });
}

// An error of a connection or attempt that was closed meanwhile never reaches the handler.
void FakeSocket::post_error(platform::SocketError kind, int code) {
    loop_.post(loop_.now_ms(), [this, kind, code, session = session_] {
        if (session_ == session && error_handler_) {
            error_handler_(kind, code);
        }
    });
}

}  // namespace quillon::sim
