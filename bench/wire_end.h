#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillon::bench {

// The unit's end of a link, held by the benchmark instead of a unit: it only notes when the
// first byte arrives. Throws std::runtime_error when the end cannot be made.
class WireEnd {
  public:
    enum class Kind { pty, tcp };

    explicit WireEnd(Kind kind);
    ~WireEnd();
    WireEnd(const WireEnd&) = delete;
    WireEnd& operator=(const WireEnd&) = delete;

    // What the tool is given to reach this end: the pseudo-terminal's device, or the port on
    // 127.0.0.1.
    const std::string& address() const { return address_; }
    // When (monotonic ns) the first byte arrived; nothing when none came before the deadline
    // or before `give_up_fd` became readable (the tool ended).
    std::optional<std::int64_t> first_byte_ns(std::int64_t deadline_ns, int give_up_fd);

  private:
    bool wait_readable(int fd, std::int64_t deadline_ns, int give_up_fd) const;

    Kind kind_;
    int fd_ = -1;
    // The benchmark keeps the terminal side open too, so that the master does not report a
    // hang-up before the tool has opened its side.
    int keep_open_fd_ = -1;
    std::string address_;
};

}  // namespace quillon::bench
