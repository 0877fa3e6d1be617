#pragma once

#include <QTimer>
#include <functional>

namespace quillon::sim::server {

// Calls its handler once nothing has happened for the given time, so that a server that a
// test or a user forgot does not run for ever.
class IdleWatchdog {
  public:
    IdleWatchdog(int seconds, std::function<void()> on_idle);

    // Something happened: the count starts anew.
    void touch();

  private:
    QTimer timer_;
};

}  // namespace quillon::sim::server
