// The terminal pane's teletype fed arbitrary bytes in arbitrary blocks. After every block
// the cursor lies inside the 16 x 80 screen, every row kept is 80 characters wide, and no
// more than 100 rows of scroll-back are kept.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "terminal/terminal_screen.h"

namespace {

using quillon::app::TerminalScreen;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "terminal invariant broken: %s\n", what);
        std::abort();
    }
}

void check(const TerminalScreen& screen) {
    require(screen.cursor_row() >= 0 && screen.cursor_row() < TerminalScreen::kRows,
            "cursor row inside the screen");
    require(screen.cursor_column() >= 0 && screen.cursor_column() < TerminalScreen::kColumns,
            "cursor column inside the screen");
    require(screen.line_count() >= static_cast<std::size_t>(TerminalScreen::kRows),
            "all visible rows kept");
    require(screen.scrollback_count() <= TerminalScreen::kScrollbackRows,
            "scroll-back of at most 100 rows");
    for (std::size_t i = 0; i < screen.line_count(); ++i) {
        require(screen.line(i).size() == static_cast<std::size_t>(TerminalScreen::kColumns),
                "rows of 80 characters");
    }
    for (int row = 0; row < TerminalScreen::kRows; ++row) {
        require(screen.row(row).size() == static_cast<std::size_t>(TerminalScreen::kColumns),
                "visible rows of 80 characters");
    }
}

}  // namespace

// Each block is led by one byte giving its length (0 to 255); the bytes after the last
// complete block form one more block.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TerminalScreen screen;
    int changes = 0;
    screen.set_on_change([&changes] { ++changes; });
    std::span<const std::uint8_t> input(data, size);
    int blocks = 0;
    while (!input.empty()) {
        const std::size_t length = std::min<std::size_t>(input[0], input.size() - 1);
        const auto block = input.subspan(1, length);
        input = input.subspan(1 + length);
        screen.write_bytes(block);
        ++blocks;
        require(changes == blocks, "observers hear of each block once");
        check(screen);
    }
    return 0;
}
