#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quillon::cli::production {

// Cuts a stream of bytes into lines at each LF, which the line handed on leaves out (a CR
// before it stays). Bytes that never see an LF are handed on as a line of their own once they
// reach kLongest, so that a unit flooding its line cannot fill the memory.
class LineSplitter {
  public:
    static constexpr std::size_t kLongest = 64 * 1024;

    explicit LineSplitter(std::function<void(std::string_view line)> handler)
        : handler_(std::move(handler)) {}

    void feed(std::string_view bytes);
    // The bytes after the last LF, when the stream has ended.
    void finish();

  private:
    std::function<void(std::string_view)> handler_;
    std::string partial_;
};

}  // namespace quillon::cli::production
