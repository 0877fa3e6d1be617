/*
 * Turns a byte stream into a fixed grid of rows with scroll-back. Each write ends in put(), which
 * stores the character or moves the cursor, and the change callback runs once after a whole block.
 * All rows share one deque whose last kRows entries are the visible ones.
 */
#include "terminal/terminal_screen.h"

#include <algorithm>

namespace quillon::app {

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kFirstPrintable = 32;

std::string blank_line() {
    return std::string(TerminalScreen::kColumns, ' ');
}

}  // namespace

TerminalScreen::TerminalScreen() : lines_(kRows, blank_line()) {}

void TerminalScreen::write_bytes(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        put(byte);
    }
    changed();
}

void TerminalScreen::WriteChar(char c) {
    put(static_cast<std::uint8_t>(c));
    changed();
}

void TerminalScreen::WriteString(std::string_view text) {
    write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void TerminalScreen::clear() {
    lines_.assign(kRows, blank_line());
    cursor_row_ = 0;
    cursor_column_ = 0;
    wrap_pending_ = false;
    changed();
}

const std::string& TerminalScreen::row(int visible_row) const {
    return lines_[scrollback_count() + static_cast<std::size_t>(visible_row)];
}

void TerminalScreen::put(std::uint8_t byte) {
    if (byte >= kFirstPrintable) {
        if (wrap_pending_) {
            wrap_pending_ = false;
            cursor_column_ = 0;
            line_feed();
        }
        cursor_line()[static_cast<std::size_t>(cursor_column_)] = static_cast<char>(byte);
        // The 80th character is stored in column 79 and the cursor stays there; the 81st first
        // feeds a line and then lands in column 0.
        if (cursor_column_ == kColumns - 1) {
            wrap_pending_ = true;
        } else {
            ++cursor_column_;
        }
        return;
    }
    switch (byte) {
        case kBell:
            ++bells_;
            break;
        case kBackspace:
            // With a wrap pending the cursor still stands on the last column's character.
            if (wrap_pending_) {
                wrap_pending_ = false;
            } else if (cursor_column_ > 0) {
                --cursor_column_;
            }
            break;
        case kTab:
            if (!wrap_pending_) {
                // Goes to the next multiple of 8, capped at the last column: 0 and 7 both give 8,
                // 8 gives 16, and 75 gives 79 because 80 is off the row.
                cursor_column_ =
                    std::min((cursor_column_ / kTabWidth + 1) * kTabWidth, kColumns - 1);
            }
            wrap_pending_ = false;
            break;
        case kLineFeed:
            wrap_pending_ = false;
            line_feed();
            break;
        case kCarriageReturn:
            wrap_pending_ = false;
            cursor_column_ = 0;
            break;
        default:
            break;
    }
}

void TerminalScreen::line_feed() {
    if (cursor_row_ < kRows - 1) {
        ++cursor_row_;
        return;
    }
    // On the bottom row the cursor stays and the window moves: the added row becomes the bottom
    // one and the old top row joins the scroll-back. Past 116 rows the oldest is dropped.
    lines_.push_back(blank_line());
    if (lines_.size() > kRows + kScrollbackRows) {
        lines_.pop_front();
    }
}

void TerminalScreen::changed() {
    if (on_change_) {
        on_change_();
    }
}

}  // namespace quillon::app
