// Runs one program and prints what it cost, as the kernel counted it for the child:
//   wall_s=... cpu_s=... user_s=... system_s=... max_rss_kib=... status=...
// cpu_s is user + system time; max_rss_kib the peak resident memory.
//
// Usage: quillon-bench-measure [--output FILE] [--interrupt-after SECONDS] [--limit SECONDS]
//                              -- PROGRAM [ARGS...]
//   --output FILE            the program's standard output and error (default: discarded)
//   --interrupt-after S      send SIGINT once, S seconds after the start (Ctrl-C)
//   --limit S                kill the program S seconds after the start (default 900) and
//                            fail: a benchmark never waits for ever
#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "bench/child_process.h"

namespace {

std::optional<double> seconds_in(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < 0) {
        return std::nullopt;
    }
    return value;
}

int usage() {
    std::fprintf(stderr,
                 "usage: quillon-bench-measure [--output FILE] [--interrupt-after SECONDS] "
                 "[--limit SECONDS] -- PROGRAM [ARGS...]\n");
    return 2;
}

std::int64_t after(std::int64_t start_ns, double seconds) {
    return start_ns + static_cast<std::int64_t>(seconds * 1e9);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quillon::bench;
    const std::vector<std::string> args(argv + 1, argv + argc);
    ChildProcess::Output output;
    std::optional<double> interrupt_after;
    double limit = 900;
    std::size_t at = 0;
    for (; at < args.size() && args[at] != "--"; ++at) {
        const std::string& option = args[at];
        if (at + 1 == args.size()) {
            return usage();
        }
        const std::string& value = args[++at];
        if (option == "--output") {
            output.path = value;
        } else if (option == "--interrupt-after" && seconds_in(value)) {
            interrupt_after = seconds_in(value);
        } else if (option == "--limit" && seconds_in(value)) {
            limit = *seconds_in(value);
        } else {
            return usage();
        }
    }
    if (at + 1 >= args.size()) {
        return usage();
    }
    try {
        ChildProcess child({args.begin() + static_cast<long>(at) + 1, args.end()}, output);
        std::optional<ChildUsage> ended;
        if (interrupt_after && *interrupt_after < limit) {
            ended = child.wait_until(after(child.started_ns(), *interrupt_after));
            if (!ended) {
                child.signal(SIGINT);
            }
        }
        if (!ended) {
            ended = child.wait_until(after(child.started_ns(), limit));
        }
        if (!ended) {
            std::fprintf(stderr, "quillon-bench-measure: %s did not end within %g s\n",
                         args[at + 1].c_str(), limit);
            return 1;
        }
        std::printf("wall_s=%.3f cpu_s=%.3f user_s=%.3f system_s=%.3f max_rss_kib=%ld status=%d\n",
                    ended->wall_s, ended->user_s + ended->system_s, ended->user_s, ended->system_s,
                    ended->max_rss_kib, ended->status);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillon-bench-measure: %s\n", error.what());
        return 1;
    }
}
