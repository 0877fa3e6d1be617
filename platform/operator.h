#pragma once

#include <optional>
#include <string>

namespace quillon::platform {

// The person at the bench. Each call is modal: it returns when the operator has answered.
class Operator {
  public:
    virtual ~Operator() = default;

    // A message box with an OK button.
    virtual void message(const std::string& text) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool ask_ok_cancel(const std::string& title, const std::string& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool ask_yes_no(const std::string& title, const std::string& text) = 0;
    // A file chooser; nothing when the operator cancels.
    virtual std::optional<std::string> choose_file(const std::string& filter,
                                                   const std::string& initial_dir) = 0;
};

}  // namespace quillon::platform
