#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "link/terminal_sink.h"

namespace quillon::app {

// What the terminal pane shows: a plain teletype of 16 rows of 80 columns with 100 rows of
// scroll-back above them. Printable bytes (32 and above) are written at the cursor; bell,
// backspace, tab, line feed and carriage return move the cursor as on a teletype; every other
// control byte is ignored, and there are no escape sequences. Rows hold the received bytes
// unchanged; a blank cell is a space.
//
// A byte written into the last column leaves the cursor there with a wrap pending: the next
// printable byte starts a new line, while CR, LF, backspace and tab cancel the wrap. So a line
// of exactly 80 characters followed by CR LF leaves no empty row behind it, and the rub-out
// "\b \b" after the last column erases that column.
class TerminalScreen : public link::TerminalSink {
  public:
    static constexpr int kRows = 16;
    static constexpr int kColumns = 80;
    static constexpr std::size_t kScrollbackRows = 100;
    static constexpr int kTabWidth = 8;

    TerminalScreen();

    // One block of received or echoed data; observers hear of it once, when it is all shown.
    void write_bytes(std::span<const std::uint8_t> bytes) override;
    void WriteChar(char c);
    void WriteString(std::string_view text);
    // Erases the visible rows and the scroll-back; the cursor goes to the top left.
    void clear();

    // A visible row, 0 at the top, always kColumns characters.
    const std::string& row(int visible_row) const;
    // Every row kept, the oldest scroll-back row first and the bottom visible row last.
    std::size_t line_count() const { return lines_.size(); }
    const std::string& line(std::size_t index) const { return lines_[index]; }
    std::size_t scrollback_count() const { return lines_.size() - kRows; }

    int cursor_row() const { return cursor_row_; }
    int cursor_column() const { return cursor_column_; }
    // How many bells have been received; the window sounds them, the model only counts.
    int bells() const { return bells_; }

    void set_on_change(std::function<void()> on_change) { on_change_ = std::move(on_change); }

  private:
    void put(std::uint8_t byte);
    void line_feed();
    std::string& cursor_line() { return lines_[scrollback_count() + cursor_row_]; }
    void changed();

    std::deque<std::string> lines_;
    int cursor_row_ = 0;
    int cursor_column_ = 0;
    bool wrap_pending_ = false;
    int bells_ = 0;
    std::function<void()> on_change_;
};

}  // namespace quillon::app
