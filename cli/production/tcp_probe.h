#pragma once

#include <string>

#include "cli/production/unit_probe.h"
#include "platform/client_socket.h"
#include "platform/event_loop.h"

namespace quillon::cli::production {

// A station's look at a unit over TCP: a connection of the probe's own socket, a CR LF as
// the tool sends it on this link, and the prompt in the answer. A connection refused, reset
// or closed by the unit is a failure.
class TcpProbe : public UnitProbe {
  public:
    TcpProbe(platform::ClientSocket& socket, const platform::EventLoop& loop, std::string host,
             int port, PromptChars prompts);
    ~TcpProbe() override;
    TcpProbe(const TcpProbe&) = delete;
    TcpProbe& operator=(const TcpProbe&) = delete;

    void open() override;
    void close() override;
    State state() const override { return state_; }
    std::string why() const override { return why_; }
    bool busy() const override { return false; }
    void send_carriage_return() override;
    std::int64_t last_prompt_ms() const override { return last_prompt_ms_; }

  private:
    void read_answer();

    platform::ClientSocket& socket_;
    const platform::EventLoop& loop_;
    std::string host_;
    int port_;
    PromptChars prompts_;
    State state_ = State::closed;
    std::string why_;
    std::int64_t last_prompt_ms_ = -1;
};

}  // namespace quillon::cli::production
