#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/operator.h"

namespace quillon::sim {

// An operator who reads every box into a record and answers questions from a queue.
// A question asked with the queue empty is recorded as unanswered and answered No/Cancel.
class RecordingOperator : public platform::Operator {
  public:
    struct Box {
        enum class Kind { message, ok_cancel, yes_no, file } kind;
        std::string title;
        std::string text;
    };

    void answer(bool yes) { answers_.push_back(yes); }
    void answer_file(std::optional<std::string> path) { files_.push_back(std::move(path)); }

    const std::vector<Box>& boxes() const { return boxes_; }
    std::vector<std::string> messages() const;
    int unanswered() const { return unanswered_; }

    // Runs while a message box is open, as the nested loop of a modal box would.
    std::function<void(const std::string&)> while_message_open;

    void message(const std::string& text) override;
    bool ask_ok_cancel(const std::string& title, const std::string& text) override;
    bool ask_yes_no(const std::string& title, const std::string& text) override;
    std::optional<std::string> choose_file(const std::string& filter,
                                           const std::string& initial_dir) override;

  private:
    bool next_answer();

    std::vector<Box> boxes_;
    std::deque<bool> answers_;
    std::deque<std::optional<std::string>> files_;
    int unanswered_ = 0;
};

}  // namespace quillon::sim
