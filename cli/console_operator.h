#pragma once

#include <istream>
#include <ostream>

#include "cli/cli_options.h"
#include "platform/operator.h"

namespace quillon::cli {

// Message boxes and questions on a console: every box becomes a "message: " line on the
// error stream; a question is asked when a person is at the terminal, and otherwise answered
// as the command line said, the answer printed so the log shows it.
class ConsoleOperator : public platform::Operator {
  public:
    ConsoleOperator(std::ostream& out, std::istream& in, bool interactive,
                    CliOptions::Answer answer)
        : out_(out), in_(in), interactive_(interactive), answer_(answer) {}

    void message(const std::string& text) override;
    bool ask_ok_cancel(const std::string& title, const std::string& text) override;
    bool ask_yes_no(const std::string& title, const std::string& text) override;
    std::optional<std::string> choose_file(const std::string& filter,
                                           const std::string& initial_dir) override;

  private:
    bool ask(const std::string& title, const std::string& text, const char* yes, const char* no);

    std::ostream& out_;
    std::istream& in_;
    bool interactive_;
    CliOptions::Answer answer_;
};

}  // namespace quillon::cli
