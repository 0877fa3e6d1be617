#pragma once

#include <string>

#include "link/command_exchange.h"
#include "platform/client_socket.h"
#include "platform/event_loop.h"

namespace quillon::cli {

// The unit over TCP for the headless runner: connects with a bounded wait, and after a
// first command time-out reconnects once and sends the stored command again.
class TcpLink : public link::EthernetControl {
  public:
    static constexpr int kConnectPolls = 5000;

    TcpLink(platform::EventLoop& loop, platform::ClientSocket& socket,
            link::CommandExchange& exchange, bool& cancel_flag, std::string host, int port);

    // True when the connection is up within the wait.
    bool connect();
    const std::string& last_error() const { return last_error_; }

    void ConnectButtonClick() override { connect(); }
    void SetTryEnetAgainFlag(bool value) override { exchange_.state().TryEnetAgainFlag = value; }
    int ClientSocketTryAgain(bool clear_flag_after_success) override;

  private:
    platform::EventLoop& loop_;
    platform::ClientSocket& socket_;
    link::CommandExchange& exchange_;
    bool& cancel_flag_;
    std::string host_;
    int port_;
    bool failed_ = false;
    std::string last_error_;
};

}  // namespace quillon::cli
