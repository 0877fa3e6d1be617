#pragma once

#include "link/command_exchange.h"
#include "platform/qt/qt_platform.h"
#include "tests/support/recording_operator.h"

namespace quillon::e2e {

// The engine's command exchange on the real Qt platform, with an operator who records.
struct QtExchange {
    sim::RecordingOperator op;
    platform::qt::QtPlatform platform;
    link::CancelFlag cancel_flag;
    link::CommandExchange exchange{platform.loop(),       platform.serial(), platform.socket(), op,
                                   platform.make_timer(), cancel_flag};
};

}  // namespace quillon::e2e
