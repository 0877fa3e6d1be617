/*
 * A line that lies whole within one feed goes to the handler as a view of the caller's bytes; one
 * split across feeds is gathered in partial_ first.
 */
#include "cli/production/line_splitter.h"

namespace quillon::cli::production {

void LineSplitter::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            partial_.append(bytes);
            if (partial_.size() >= kLongest) {
                finish();
            }
            return;
        }
        if (partial_.empty()) {
            handler_(bytes.substr(0, end));
        } else {
            partial_.append(bytes.substr(0, end));
            // Taken out before the handler runs, so that a handler feeding this splitter again
            // starts with an empty partial_.
            const std::string line = std::move(partial_);
            partial_.clear();
            handler_(line);
        }
        bytes.remove_prefix(end + 1);
    }
}

void LineSplitter::finish() {
    if (!partial_.empty()) {
        const std::string line = std::move(partial_);
        partial_.clear();
        handler_(line);
    }
}

}  // namespace quillon::cli::production
