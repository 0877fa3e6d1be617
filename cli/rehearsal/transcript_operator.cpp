/*
 * Stands in for a person at the boxes of a rehearsal, writing each to the transcript and replying
 * from the answer fixed at construction.
 */
#include "cli/rehearsal/transcript_operator.h"

namespace quillon::cli {

std::optional<std::string> TranscriptOperator::choose_file(const std::string& filter,
                                                           const std::string&) {
    transcript_.note("a file chooser (" + filter + ") opens and is cancelled");
    return std::nullopt;
}

bool TranscriptOperator::ask(const std::string& title, const std::string& text, const char* yes,
                             const char* no) {
    transcript_.question(title, text);
    // Any answer other than ok counts as a refusal, for both kinds of question.
    const bool answer = answer_ == CliOptions::Answer::ok;
    transcript_.answer(answer ? yes : no);
    return answer;
}

}  // namespace quillon::cli
