/*
 * Paces updates with a single-shot timer that runs for one frame after each draw. While it runs,
 * request() only sets pending_, and frame_ended() turns however many requests came into one update
 * and starts the next frame.
 */
#include "app/terminal_widget/paced_redraw.h"

#include <QScreen>
#include <algorithm>
#include <cmath>

namespace quillon::app {

namespace {

// A display that says nothing of its rate is taken to show 60 frames a second.
constexpr double kDefaultRefreshHz = 60.0;

}  // namespace

PacedRedraw::PacedRedraw(QWidget& widget) : widget_(widget) {
    frame_.setSingleShot(true);
    connect(&frame_, &QTimer::timeout, this, [this] { frame_ended(); });
}

void PacedRedraw::request() {
    if (frame_.isActive()) {
        pending_ = true;
        return;
    }
    widget_.update();
    frame_.start(frame_ms());
}

void PacedRedraw::frame_ended() {
    if (!pending_) {
        return;
    }
    pending_ = false;
    widget_.update();
    frame_.start(frame_ms());
}

int PacedRedraw::frame_ms() const {
    const QScreen* screen = widget_.screen();
    const double hz = screen != nullptr && screen->refreshRate() >= 1.0 ? screen->refreshRate()
                                                                        : kDefaultRefreshHz;
    // 60 Hz gives 1000 / 60 = 16.67, rounded to 17 ms; the minimum of 1 matters above 2000 Hz.
    return std::max(1, static_cast<int>(std::lround(1000.0 / hz)));
}

}  // namespace quillon::app
