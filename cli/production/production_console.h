#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/production/terminal.h"

namespace quillon::cli::production {

// Where a gang or a station writes. Lines go to standard output or error whole; on a terminal
// a live area (the table of units) sits below them on standard error and is redrawn in
// place, the other lines scrolling above it.
class ProductionConsole {
  public:
    // Changes of the live area are drawn at most this often; lines that push it away are
    // followed by a redraw at once.
    static constexpr std::int64_t kRedrawMs = 200;

    ProductionConsole(std::ostream& out, std::ostream& err, Terminal terminal)
        : out_(out), err_(err), terminal_(std::move(terminal)) {}

    bool live() const { return terminal_.live; }
    int columns() const { return terminal_.columns(); }
    int rows() const { return terminal_.rows(); }

    // The program's own lines.
    void out_line(std::string_view line);
    void err_line(std::string_view line);
    // A unit's line after its prefix: on a terminal its control characters are shown, not
    // acted on (a unit's "ESC [2J" would clear the operator's screen).
    void unit_out_line(std::string_view prefix, std::string_view text);
    void unit_err_line(std::string_view prefix, std::string_view text);

    // What the live area shows from now on; nothing is drawn off a terminal.
    void show_live(std::vector<std::string> lines);
    void draw(std::int64_t now_ms);
    // Draws the live area a last time and leaves it on the screen: what follows goes below.
    void settle();

  private:
    void erase();
    void redraw();

    std::ostream& out_;
    std::ostream& err_;
    Terminal terminal_;
    std::vector<std::string> live_lines_;
    int drawn_ = 0;  // lines of the live area on the screen now
    bool changed_ = false;
    std::int64_t last_draw_ms_ = 0;
};

// `text` cut to at most `columns` characters of UTF-8; control characters become blanks.
std::string fit_to_columns(std::string_view text, int columns);

// `text` with its control characters other than tab in a visible form: C0 controls and DEL in
// caret notation (ESC as ^[, DEL as ^?), C1 controls as <U+0080> to <U+009F>. The CR of a
// CR LF line end is a line end, and goes.
std::string visible_text(std::string_view text);

}  // namespace quillon::cli::production
