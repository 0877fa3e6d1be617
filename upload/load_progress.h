#pragma once

#include <cstdint>

#include "upload/file_load.h"

namespace quillon::upload {

// What a load tells whoever shows its progress: the progress window, quillon-cli's progress
// line. The transfer tells no one when none is attached.
class LoadProgress {
  public:
    virtual ~LoadProgress() = default;

    // A load of `load` begins, in `whole_blocks` blocks of 2000 bytes and a shorter rest.
    virtual void load_started(const FileLoad& load, int whole_blocks, std::int64_t now_ms) = 0;
    // `count` bytes of a block were handed to the link.
    virtual void bytes_sent(std::int64_t count, std::int64_t now_ms) = 0;
    // One block is done with, whether it reached the link or not.
    virtual void block_done() = 0;
    // The unit holds CTS low, typically while it writes its flash.
    virtual void waiting_for_cts(bool waiting) = 0;
    virtual void load_ended() = 0;
};

// Where a load's progress goes while no one shows it.
class NoLoadProgress final : public LoadProgress {
  public:
    void load_started(const FileLoad&, int, std::int64_t) override {}
    void bytes_sent(std::int64_t, std::int64_t) override {}
    void block_done() override {}
    void waiting_for_cts(bool) override {}
    void load_ended() override {}
};

}  // namespace quillon::upload
