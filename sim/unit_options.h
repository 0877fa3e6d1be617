#pragma once

#include <cstdint>
#include <string>

namespace quillon::sim {

// How the simulated unit behaves, including the ways it can misbehave.
struct UnitOptions {
    char prompt_char = '#';         // the command-line prompt
    char loader_prompt_char = '>';  // the prompt in loader mode
    std::string version = "1.05";   // the answer to VER
    std::string loader_word = "LOADR";
    std::string load_word = "LF";
    bool start_in_loader = false;
    bool echo = true;
    bool silent = false;                 // answers nothing at all
    bool never_loader = false;           // answers only with prompt_char, even to the loader word
    int reply_latency_ms = 0;            // before each answer (not before the echo)
    std::int64_t drop_after_bytes = -1;  // drops the link once it has received this many; -1 never
    // Drops the link as soon as a line it receives begins with this text, before the line's
    // end has come, at most drop_times times in all (over every link); empty never.
    std::string drop_on;
    int drop_times = 1;
    int cts_low_ms = 0;            // holds CTS low this long after each piece of upload data
    std::int64_t flood_bytes = 0;  // answers a line end with this much text and no prompt
    // Takes an upload header and its data, and from then on answers nothing at all.
    bool mute_after_header = false;
    // The answer to VER grows to this many bytes (the version last), sent with the prompt in
    // one piece; 0 for the short answer.
    std::int64_t long_reply_bytes = 0;
    // Answers an empty line (a bare CR) with this text and a line end before the prompt;
    // empty for the prompt alone.
    std::string cr_answer;
};

}  // namespace quillon::sim
