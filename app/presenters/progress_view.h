#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/branding.h"

namespace quillon::presenters {

// What the progress window shows, for whichever front end draws it.
struct ProgressView {
    bool visible = false;
    // The branding may replace it.
    std::string caption = app::kDesignedProgressCaption;

    std::string BlockNameLabel;
    std::string FileSizeLabel;
    std::string ChecksumLabel;
    std::string LoadAddressLabel;
    std::string DateModifiedLabel;

    // FileProgressBar: one step per block handed to the link, minimum 0.
    int bar_position = 0;
    int bar_maximum = 100;

    // Finer than the bar: the bytes themselves, and what they say about the time left.
    std::int64_t bytes_sent = 0;
    std::int64_t bytes_total = 0;
    // Over the last few seconds; nothing until time has passed.
    std::optional<double> bytes_per_second;
    std::optional<std::int64_t> ms_left;
    // The unit holds CTS low, typically while it writes its flash.
    bool waiting_for_cts = false;
};

}  // namespace quillon::presenters
