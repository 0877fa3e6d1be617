#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/windows/pump_observing_devices.h"

namespace quillon::app {

// What a long wait of the tool is waiting for, followed from the event loop's steps: a fixed
// pause (one sleep, or a run of sleeps with nothing handled between them) or a wait for the
// unit's prompt. Waits of 2 s or less are not worth a word.
class WaitWatch {
  public:
    static constexpr std::int64_t kLongMs = 2000;

    void step(LoopStep step, std::int64_t now);
    // The script line being executed; empty when no script runs.
    void set_line(std::string line) { line_ = std::move(line); }
    // What the operator is told at `now`; empty when no long wait runs. `awaited` is the
    // prompt character the tool waits for, nothing while it awaits no reply (the wait for the
    // unit to take a block of a load, for one).
    std::string text(std::int64_t now, std::optional<char> awaited) const;

  private:
    std::optional<std::int64_t> pause_start_;
    // Known while the pause is one sleep, or sleeps that all end within the first or within an
    // announced pause.
    std::optional<std::int64_t> pause_end_;
    bool pause_announced_ = false;
    std::optional<std::int64_t> wait_start_;
    std::optional<std::int64_t> wait_end_;
    std::string line_;
};

// The line in the upper panel that says what a long wait waits for and how long it has left.
// It works its text out when it is drawn, so that the drawing during a fixed pause, which
// handles nothing else, shows the time left.
class WaitNote : public QWidget {
    Q_OBJECT

  public:
    WaitNote(const WaitWatch& watch, std::function<std::int64_t()> now,
             std::function<std::optional<char>()> awaited, QWidget* parent = nullptr);

    QString text() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const WaitWatch& watch_;
    std::function<std::int64_t()> now_;
    std::function<std::optional<char>()> awaited_;
};

}  // namespace quillon::app
