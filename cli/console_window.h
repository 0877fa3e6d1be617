#pragma once

#include <ostream>
#include <string>

#include "app/presenters/status_line_only.h"

namespace quillon::cli {

// The main window's status line on a console: every status text is a "status: " line.
class ConsoleWindow : public presenters::StatusLineOnly {
  public:
    explicit ConsoleWindow(std::ostream& out) : out_(out) {}

  private:
    void show_status(const std::string& text) override {
        out_ << "status: " << text << '\n' << std::flush;
    }

    std::ostream& out_;
};

}  // namespace quillon::cli
