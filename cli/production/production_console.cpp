/*
 * Keeps a block of live lines at the bottom of a terminal while ordinary lines scroll above it.
 * show_live() only stores the block, and draw() puts it on the screen when due; an ordinary line
 * on that terminal first erases the block, which the next draw() restores at once. drawn_ ties
 * these together: it must equal the rows from the block's top to the cursor, since erasing and
 * redrawing both move up by it.
 */
#include "cli/production/production_console.h"

namespace quillon::cli::production {

namespace {

// VT100 sequences, which every terminal in use understands.
constexpr const char* kClearToLineEnd = "\x1b[K";
constexpr const char* kClearToScreenEnd = "\x1b[J";

// UTF-8 bytes after a character's first have the form 10xxxxxx: of C3 A9 only C3 counts as a
// column.
bool continues_a_character(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string fit_to_columns(std::string_view text, int columns) {
    std::string fitted;
    int used = 0;
    for (const char byte : text) {
        if (!continues_a_character(byte)) {
            if (used == columns) {
                break;
            }
            ++used;
        }
        const auto value = static_cast<unsigned char>(byte);
        // A tab or an escape left in the text could move the cursor, and the count of columns
        // would no longer hold.
        fitted += value < 0x20 || value == 0x7F ? ' ' : byte;
    }
    return fitted;
}

std::string visible_text(std::string_view text) {
    if (text.ends_with('\r')) {
        text.remove_suffix(1);
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // C2 is held back because it may open a C1 control: C2 9B becomes <U+009B>, while C2 A9
        // comes out unchanged, its C2 by the last branch and its A9 by this one.
        if (byte == '\t' || (byte >= 0x20 && byte != 0x7F && byte != 0xC2)) {
            shown += static_cast<char>(byte);
        } else if (byte == 0x7F) {
            shown += "^?";
        } else if (byte < 0x20) {
            shown += '^';
            shown += static_cast<char>(byte + 0x40);
        } else if (const auto next =
                       i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
                   next >= 0x80 && next <= 0x9F) {
            // U+0080 to U+009F: CSI (U+009B) acts as ESC [ on many terminals.
            shown += std::string("<U+00") + kHex[next >> 4] + kHex[next & 0xF] + ">";
            ++i;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

void ProductionConsole::unit_out_line(std::string_view prefix, std::string_view text) {
    std::string line(prefix);
    line += terminal_.out_is_terminal ? visible_text(text) : std::string(text);
    out_line(line);
}

void ProductionConsole::unit_err_line(std::string_view prefix, std::string_view text) {
    std::string line(prefix);
    line += terminal_.live ? visible_text(text) : std::string(text);
    err_line(line);
}

void ProductionConsole::out_line(std::string_view line) {
    // With standard output redirected to a file the block can stay, as nothing is written over it.
    if (terminal_.live && terminal_.out_shares_it) {
        erase();
    }
    out_ << line << '\n' << std::flush;
}

void ProductionConsole::err_line(std::string_view line) {
    if (terminal_.live) {
        erase();
    }
    err_ << line << '\n' << std::flush;
}

void ProductionConsole::show_live(std::vector<std::string> lines) {
    if (lines != live_lines_) {
        live_lines_ = std::move(lines);
        changed_ = true;
    }
}

void ProductionConsole::draw(std::int64_t now_ms) {
    if (!terminal_.live) {
        return;
    }
    // Either an ordinary line erased the block or it was not drawn yet, so kRedrawMs is not waited
    // for.
    const bool pushed_away = drawn_ == 0 && !live_lines_.empty();
    if (pushed_away || (changed_ && now_ms - last_draw_ms_ >= kRedrawMs)) {
        last_draw_ms_ = now_ms;
        redraw();
    }
}

void ProductionConsole::settle() {
    if (!terminal_.live) {
        return;
    }
    redraw();
    // Forgetting the rows keeps the next err_line() from erasing them; a draw() after this would
    // put a second copy below.
    drawn_ = 0;
}

void ProductionConsole::erase() {
    if (drawn_ > 0) {
        err_ << "\x1b[" << drawn_ << "A\r" << kClearToScreenEnd << std::flush;
        drawn_ = 0;
    }
}

void ProductionConsole::redraw() {
    // Over the old lines rather than after erasing them: the table does not flicker.
    if (drawn_ > 0) {
        err_ << "\x1b[" << drawn_ << "A\r";
    }
    // One column short of the width: a full line would wrap on some terminals and move the
    // table down by a line at each redraw.
    const int columns = terminal_.columns() - 1;
    for (const std::string& line : live_lines_) {
        err_ << fit_to_columns(line, columns) << kClearToLineEnd << '\n';
    }
    // When the block shrinks, say from 5 rows to 3, this removes the 2 left over.
    err_ << kClearToScreenEnd << std::flush;
    drawn_ = static_cast<int>(live_lines_.size());
    changed_ = false;
}

}  // namespace quillon::cli::production
