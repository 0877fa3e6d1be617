#include "app/windows/wait_note.h"

#include <QPainter>
#include <cctype>
#include <cstdio>

namespace quillon::app {

namespace {

// A wait's own passes count the milliseconds that passed; a pass that ends this close to where
// the last one said the wait ends belongs to the same wait.
constexpr std::int64_t kSameWaitMs = 100;

std::string seconds(std::int64_t ms, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<double>(ms) / 1000.0);
    return text;
}

}  // namespace

void WaitWatch::step(LoopStep step, std::int64_t now) {
    switch (step.kind) {
        case LoopStep::Kind::pump:
            pause_start_.reset();
            pause_end_.reset();
            pause_announced_ = false;
            break;
        case LoopStep::Kind::pause:
            wait_start_.reset();
            wait_end_.reset();
            pause_start_ = now;
            pause_end_ = now + step.ms;
            pause_announced_ = true;
            break;
        case LoopStep::Kind::sleep:
            wait_start_.reset();
            wait_end_.reset();
            if (!pause_start_) {
                pause_start_ = now;
                pause_end_ = now + step.ms;
            } else if (pause_end_ && now + step.ms > *pause_end_ && !pause_announced_) {
                // Sleeps beyond the first one's end, of a length nobody announced. An announced
                // pause keeps its end although real sleeps overrun it a little.
                pause_end_.reset();
            }
            break;
        case LoopStep::Kind::pass:
            pause_start_.reset();
            pause_end_.reset();
            pause_announced_ = false;
            if (wait_end_ && now + step.ms >= *wait_end_ - kSameWaitMs &&
                now + step.ms <= *wait_end_ + kSameWaitMs) {
                wait_end_ = now + step.ms;
            } else if (step.ms > kLongMs) {
                wait_start_ = now;
                wait_end_ = now + step.ms;
            } else {
                wait_start_.reset();
                wait_end_.reset();
            }
            break;
    }
}

std::string WaitWatch::text(std::int64_t now, std::optional<char> awaited) const {
    std::string what;
    if (pause_start_) {
        if (pause_end_ && *pause_end_ - *pause_start_ > kLongMs && *pause_end_ > now) {
            what = seconds(*pause_end_ - now, "pause, %.1f s left");
        } else if (!pause_end_ && now - *pause_start_ > kLongMs) {
            // Sleeps in pieces that no announced pause holds: how long they last is not known.
            what = seconds(now - *pause_start_, "pause, %.1f s so far");
        }
    } else if (wait_end_ && *wait_end_ > now && *wait_end_ - *wait_start_ > kLongMs) {
        // The wait ends as soon as the unit answers: what is known is how long it may last.
        const std::string awaited_text =
            awaited ? "the prompt \"" + std::string(1, *awaited) + "\"" : std::string("the unit");
        what =
            "waiting for " + awaited_text + ", " + seconds(*wait_end_ - now, "at most %.0f s left");
    }
    if (what.empty()) {
        return what;
    }
    if (line_.empty()) {
        what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
        return what;
    }
    return line_ + ": " + what;
}

WaitNote::WaitNote(const WaitWatch& watch, std::function<std::int64_t()> now,
                   std::function<std::optional<char>()> awaited, QWidget* parent)
    : QWidget(parent), watch_(watch), now_(std::move(now)), awaited_(std::move(awaited)) {
    setObjectName(QStringLiteral("WaitNote"));
}

QString WaitNote::text() const {
    return QString::fromStdString(watch_.text(now_(), awaited_()));
}

void WaitNote::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, width() * 2);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shown);
}

}  // namespace quillon::app
