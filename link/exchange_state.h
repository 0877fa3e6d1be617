#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon::link {

// What the command exchange keeps between calls. The names are the ones the scripts'
// commands, the probes and the upload use when they talk about the exchange.
struct ExchangeState {
    static constexpr std::size_t kReplyBufferSize = 1000;
    // The unit's commands are lines of a few dozen characters; 399 is what the stored
    // command has always held, and a longer text is refused rather than cut.
    static constexpr std::size_t kCommandTextMax = 399;
    // The prompt wait the exchange starts with, in ticks.
    static constexpr int kUsualPromptWaitTicks = 400;

    std::string command_text;
    // Position 999 is never written, so a reply text always ends at a zero byte.
    std::array<std::uint8_t, kReplyBufferSize> reply_buffer{};
    int reply_len = 0;
    bool awaiting_reply = false;
    bool reply_failed = false;
    int prompt_min_pos = 0;
    char prompt_end_char = 0;
    char PromptChar1 = '#';
    char PromptChar2 = '>';
    // How long the prompt waits that give no length of their own last, in ticks (_WP, the
    // serial timing test, a new link's prompt check): the usual wait, or after a load the
    // wait that load gave the unit, until the next loader check or load.
    int prompt_wait_ticks = kUsualPromptWaitTicks;
    bool probing = false;
    bool TryEnetAgainFlag = false;
    std::string LoaderModeCommand = "LOADR\r\n";
    std::string load_command = "LF";
};

}  // namespace quillon::link
