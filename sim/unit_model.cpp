/*
 * Plays the unit at the far end of the line: bytes come in through receive, answers go out through
 * the host. While data_remaining_ is above 0 the bytes belong to the upload that begin_upload
 * announced; otherwise take_command_byte gathers them into line_, and run_line acts on each
 * finished line. Drops, delays and floods set in the options act along this same path. Once
 * dropped_ is set, input is ignored until link_opened clears it, so the host has to report the new
 * link.
 */
#include "sim/unit_model.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace quillon::sim {

namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kBackspace = 8;
constexpr std::int64_t kFloodPiece = 1000;

// Splits "WORD ADDRESS SIZE CHECKSUM VERSION" at single blanks; the version is the rest.
bool split_header(const std::string& line, std::string fields[5]) {
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // Blanks are not merged: two in a row give an empty field. Only the first four split, so a
        // version such as "1.05 beta" keeps its blank.
        const std::size_t blank = line.find(' ', start);
        if (blank == std::string::npos) {
            return false;
        }
        fields[i] = line.substr(start, blank - start);
        start = blank + 1;
    }
    fields[4] = line.substr(start);
    return true;
}

template <typename Number>
bool parse_number(const std::string& text, Number& value, int base) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

UnitModel::UnitModel(UnitOptions options, UnitHost& host)
    : options_(std::move(options)),
      host_(host),
      in_loader_(options_.start_in_loader),
      drops_left_(options_.drop_times) {}

// start lets a sum go on from an earlier block. Only the low 16 bits count: start 0xFFFF and one
// byte 1 give 0x10000, which is cut to 0. Wrapping of the 32-bit sum does not disturb them.
std::uint32_t UnitModel::checksum16(std::span<const std::uint8_t> bytes, std::uint32_t start) {
    std::uint32_t sum = start;
    for (std::uint8_t byte : bytes) {
        sum += byte;
    }
    return sum & 0xFFFFu;
}

void UnitModel::link_opened() {
    if (!dropped_) {
        return;
    }
    dropped_ = false;
    // received_ keeps growing across links, so the count would still be reached and the new link
    // dropped at once; -1 turns this drop off. drops_left_ is kept, which lets --drop-times count
    // over several links.
    options_.drop_after_bytes = -1;
    line_.clear();
    last_byte_ = 0;
    data_remaining_ = 0;
    upload_ = StoredFile{};
}

void UnitModel::receive(std::string_view text) {
    receive(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void UnitModel::receive(std::span<const std::uint8_t> bytes) {
    if (dropped_) {
        return;
    }
    bool drop_after_these = false;
    if (options_.drop_after_bytes >= 0) {
        // With a limit of 10, 8 bytes received and 5 arriving, room is 2: two bytes are still
        // taken, then the link drops. Reaching the limit exactly drops it too.
        const auto room = options_.drop_after_bytes - static_cast<std::int64_t>(received_.size());
        if (static_cast<std::int64_t>(bytes.size()) >= room) {
            bytes = bytes.first(static_cast<std::size_t>(std::max<std::int64_t>(room, 0)));
            drop_after_these = true;
        }
    }
    // A line that drops the link ends the taking at once: what followed it never arrived.
    while (!bytes.empty() && !dropped_) {
        std::size_t used = 1;
        // One block may hold both kinds: with 5 data bytes outstanding and 8 arriving, 5 go to the
        // upload and the other 3 are read as command bytes.
        if (data_remaining_ > 0) {
            used = static_cast<std::size_t>(
                std::min<std::int64_t>(data_remaining_, static_cast<std::int64_t>(bytes.size())));
            take_data(bytes.first(used));
        } else {
            take_command_byte(bytes.front());
        }
        received_.insert(received_.end(), bytes.begin(), bytes.begin() + static_cast<long>(used));
        bytes = bytes.subspan(used);
    }
    if (drop_after_these) {
        // Set only after the loop, which would otherwise stop before it took the bytes that still
        // fit.
        dropped_ = true;
    }
    if (dropped_) {
        host_.drop_link();
    }
}

void UnitModel::take_data(std::span<const std::uint8_t> bytes) {
    upload_.data.insert(upload_.data.end(), bytes.begin(), bytes.end());
    data_remaining_ -= static_cast<std::int64_t>(bytes.size());
    if (options_.cts_low_ms > 0) {
        // The unit programs its flash and holds the tool back meanwhile.
        host_.set_cts(false);
        host_.after_ms(options_.cts_low_ms, [this] { host_.set_cts(true); });
    }
    if (data_remaining_ == 0) {
        finish_upload();
    }
}

void UnitModel::take_command_byte(std::uint8_t byte) {
    const std::uint8_t previous = last_byte_;
    last_byte_ = byte;
    // last_byte_ is a member, so the pair is recognised even when CR and LF arrive in separate
    // calls of receive.
    if (byte == kLf && previous == kCr) {
        return;  // CR LF ends one line, not two
    }
    if (byte == kCr || byte == kLf) {
        if (options_.echo && !quiet()) {
            host_.send_to_tool("\r\n");
        }
        std::string line;
        line.swap(line_);
        run_line(line);
        return;
    }
    if (byte == kBackspace) {
        if (!line_.empty()) {
            line_.pop_back();
            if (options_.echo && !quiet()) {
                host_.send_to_tool("\b \b");
            }
        }
        return;
    }
    line_.push_back(static_cast<char>(byte));
    // Compared after each byte, so for "VER" the link drops on the R, without waiting for a line
    // end and before that R is echoed.
    if (drops_left_ > 0 && !options_.drop_on.empty() && line_ == options_.drop_on) {
        --drops_left_;
        dropped_ = true;
        return;
    }
    if (options_.echo && !quiet()) {
        host_.send_to_tool(std::string_view(reinterpret_cast<const char*>(&byte), 1));
    }
}

char UnitModel::current_prompt() const {
    return in_loader_ ? options_.loader_prompt_char : options_.prompt_char;
}

void UnitModel::run_line(const std::string& line) {
    // The line is kept and reported before any decision about an answer, so a quiet unit still
    // shows what it was sent.
    lines_.push_back(line);
    if (on_line) {
        on_line(line);
    }
    if (quiet()) {
        return;
    }
    if (options_.flood_bytes > 0) {
        flood(options_.flood_bytes);
        return;
    }
    if (begin_upload(line)) {
        return;
    }
    std::string text;
    // With never_loader the word is still recognised, but text stays empty and only the prompt
    // goes out, not "Unknown command".
    if (line == options_.loader_word) {
        if (!options_.never_loader) {
            in_loader_ = true;
            text = "Loader ready\r\n";
        }
    } else if (line.starts_with("VER")) {
        text = version_answer();
    } else if (line.starts_with("OTPM?")) {
        text = "OTPM 0\r\n";
    } else if (!line.empty()) {
        text = "Unknown command: " + line + "\r\n";
    } else if (!options_.cr_answer.empty()) {
        text = options_.cr_answer + "\r\n";
    }
    answer(text + current_prompt());
}

bool UnitModel::begin_upload(const std::string& line) {
    std::string fields[5];
    // False hands the line back to run_line as an ordinary command. True means it was dealt with
    // here, also when the answer was an error.
    if (!split_header(line, fields) || fields[0] != options_.load_word) {
        return false;
    }
    if (!in_loader_) {
        answer("Error: not in loader mode\r\n" + std::string(1, current_prompt()));
        return true;
    }
    StoredFile file;
    if (!parse_number(fields[2], file.announced_size, 10) || file.announced_size < 0 ||
        !parse_number(fields[3], file.announced_checksum, 16)) {
        answer("Error: bad upload header\r\n" + std::string(1, current_prompt()));
        return true;
    }
    file.load_address = fields[1];
    file.version = fields[4];
    upload_ = std::move(file);
    data_remaining_ = upload_.announced_size;
    muted_ = options_.mute_after_header;
    // No data byte will follow to complete an empty file through take_data, so it is finished
    // here.
    if (data_remaining_ == 0) {
        finish_upload();
    }
    return true;
}

void UnitModel::finish_upload() {
    // The computed sum is stored beside the announced one and not compared with it: a file with a
    // wrong checksum is stored as well.
    upload_.checksum = checksum16(upload_.data);
    stored_.push_back(std::move(upload_));
    upload_ = StoredFile{};
    if (on_stored) {
        on_stored(stored_.back());
    }
}

std::string UnitModel::version_answer() const {
    std::string text = options_.version + "\r\n";
    const auto wanted =
        static_cast<std::size_t>(std::max<std::int64_t>(options_.long_reply_bytes, 0));
    if (wanted <= text.size()) {
        return text;
    }
    // Lines of letters, none of them a prompt character, so that only the prompt ends it.
    std::string filler(wanted - text.size(), ' ');
    for (std::size_t i = 0; i < filler.size(); ++i) {
        char c = static_cast<char>('a' + i % 26);
        if (c == options_.prompt_char || c == options_.loader_prompt_char) {
            c = ' ';
        }
        // Each 64 bytes make 62 letters and a line end. For version "1.05" and 100 bytes wanted,
        // text takes 6 and the filler 94, so the result is exactly 100; run_line adds the prompt
        // on top.
        filler[i] = i % 64 == 62 ? '\r' : i % 64 == 63 ? '\n' : c;
    }
    if (filler.size() >= 2) {
        filler.replace(filler.size() - 2, 2, "\r\n");  // the version on a line of its own
    }
    return filler + text;
}

void UnitModel::answer(std::string text) {
    if (options_.reply_latency_ms > 0) {
        host_.after_ms(options_.reply_latency_ms,
                       [this, text = std::move(text)] { host_.send_to_tool(text); });
    } else {
        host_.send_to_tool(text);
    }
}

void UnitModel::flood(std::int64_t remaining) {
    if (remaining <= 0 || dropped_) {
        return;
    }
    // 2500 bytes go out as 1000, 1000 and 500, each from a new timer call, and the call with 0
    // left ends the chain. Input is still taken between the pieces, and a drop stops the rest.
    const std::int64_t piece = std::min(remaining, kFloodPiece);
    std::string text(static_cast<std::size_t>(piece), 'x');
    for (std::size_t i = 63; i < text.size(); i += 64) {
        text[i] = '\n';
    }
    host_.send_to_tool(text);
    host_.after_ms(1, [this, rest = remaining - piece] { flood(rest); });
}

}  // namespace quillon::sim
