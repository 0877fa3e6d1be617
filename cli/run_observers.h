#pragma once

#include <vector>

#include "script_engine/run_observer.h"

namespace quillon::cli {

// Several observers of one run, each told everything in the order they were added: the
// report of the run and the events for the gang or station that started it.
class RunObservers : public script::RunObserver {
  public:
    // Null is left out, for an observer that was not asked for.
    void add(script::RunObserver* observer) {
        if (observer != nullptr) {
            observers_.push_back(observer);
        }
    }

    void on_line_started(std::size_t line_number, std::string_view line,
                         std::size_t depth) override {
        for (script::RunObserver* observer : observers_) {
            observer->on_line_started(line_number, line, depth);
        }
    }
    void on_line_finished(script::LineOutcome outcome) override {
        for (script::RunObserver* observer : observers_) {
            observer->on_line_finished(outcome);
        }
    }
    void on_upload(const script::UploadRecord& upload) override {
        for (script::RunObserver* observer : observers_) {
            observer->on_upload(upload);
        }
    }
    void on_query(std::string_view query, std::string_view reply) override {
        for (script::RunObserver* observer : observers_) {
            observer->on_query(query, reply);
        }
    }

  private:
    std::vector<script::RunObserver*> observers_;
};

}  // namespace quillon::cli
