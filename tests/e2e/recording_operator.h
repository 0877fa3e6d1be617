/*
 * Lets code that needs an operator run unattended, since each call returns at once and the texts
 * can be read afterwards in the order they came.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/operator.h"

namespace quillon::e2e {

// An operator who notes every box and answers every question with No.
class RecordingOperator : public platform::Operator {
  public:
    std::vector<std::string> messages;
    std::vector<std::string> questions;

    void message(const std::string& text) override { messages.push_back(text); }
    bool ask_ok_cancel(const std::string& title, const std::string& text) override {
        questions.push_back(title + ": " + text);
        return false;
    }
    bool ask_yes_no(const std::string& title, const std::string& text) override {
        questions.push_back(title + ": " + text);
        return false;
    }
    // A request for a file is not noted in either list; it ends with no file chosen.
    std::optional<std::string> choose_file(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

}  // namespace quillon::e2e
