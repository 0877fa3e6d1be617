/*
 * Appends each box to one record in the order it is raised, then lets the test react to a message
 * or answers a question from what was queued beforehand. Yes/no answers and file choices wait in
 * separate queues, so the test may queue the two kinds in any relative order.
 */
#include "tests/support/recording_operator.h"

namespace quillon::sim {

std::vector<std::string> RecordingOperator::messages() const {
    std::vector<std::string> texts;
    for (const Box& box : boxes_) {
        if (box.kind == Box::Kind::message) {
            texts.push_back(box.text);
        }
    }
    return texts;
}

void RecordingOperator::message(const std::string& text) {
    boxes_.push_back({Box::Kind::message, {}, text});
    // The box is recorded first, so the callback already finds it in boxes(), and boxes raised
    // from inside it come after it.
    if (while_message_open) {
        while_message_open(text);
    }
}

bool RecordingOperator::ask_ok_cancel(const std::string& title, const std::string& text) {
    boxes_.push_back({Box::Kind::ok_cancel, title, text});
    return next_answer();
}

bool RecordingOperator::ask_yes_no(const std::string& title, const std::string& text) {
    boxes_.push_back({Box::Kind::yes_no, title, text});
    return next_answer();
}

std::optional<std::string> RecordingOperator::choose_file(const std::string& filter,
                                                          const std::string& initial_dir) {
    boxes_.push_back({Box::Kind::file, filter, initial_dir});
    // A queued nullopt is a cancelled choice and does not count as unanswered; an empty queue
    // does.
    if (files_.empty()) {
        ++unanswered_;
        return std::nullopt;
    }
    auto path = files_.front();
    files_.pop_front();
    return path;
}

bool RecordingOperator::next_answer() {
    if (answers_.empty()) {
        ++unanswered_;
        return false;
    }
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

}  // namespace quillon::sim
