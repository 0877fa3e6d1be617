// How long a program takes from its start (just before the fork) to a first sign of life:
//   --window   until it prints the line "shown NANOSECONDS" (CLOCK_MONOTONIC) on standard
//              output, as quillon-bench-window-shown does when the main window is on screen
//   --pty      until the first byte arrives on a pseudo-terminal; "{device}" in the arguments
//              names its device
//   --tcp      until the first byte arrives on a connection to 127.0.0.1; "{port}" in the
//              arguments names the port
// Prints "start_ms=..." and, for --window, the peak resident memory of the program.
//
// Usage: quillon-bench-startup (--window | --pty | --tcp) [--output FILE] -- PROGRAM [ARGS...]
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/wire_end.h"

namespace {

using quillon::bench::ChildProcess;
using quillon::bench::monotonic_ns;

constexpr std::int64_t kGiveUpAfterNs = 30'000'000'000;

int usage() {
    std::fprintf(stderr,
                 "usage: quillon-bench-startup (--window | --pty | --tcp) [--output FILE] "
                 "-- PROGRAM [ARGS...]\n");
    return 2;
}

std::string with_address(std::string arg, const std::string& placeholder,
                         const std::string& address) {
    for (auto at = arg.find(placeholder); at != std::string::npos;
         at = arg.find(placeholder, at + address.size())) {
        arg.replace(at, placeholder.size(), address);
    }
    return arg;
}

// The monotonic time the program printed as "shown NANOSECONDS"; nothing when it ended or
// the deadline passed first.
std::optional<std::int64_t> shown_ns(int fd, std::int64_t deadline_ns) {
    std::string text;
    char piece[256];
    for (;;) {
        const std::int64_t left_ms = (deadline_ns - monotonic_ns()) / 1'000'000;
        pollfd readable{fd, POLLIN, 0};
        if (left_ms <= 0 || poll(&readable, 1, static_cast<int>(left_ms)) <= 0) {
            return std::nullopt;
        }
        const ssize_t got = read(fd, piece, sizeof piece);
        if (got <= 0) {
            return std::nullopt;
        }
        text.append(piece, static_cast<std::size_t>(got));
        for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n')) {
            const std::string line = text.substr(0, end);
            text.erase(0, end + 1);
            long long ns = 0;
            if (std::sscanf(line.c_str(), "shown %lld", &ns) == 1) {
                return ns;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return usage();
    }
    const std::string mode = args[0];
    if (mode != "--window" && mode != "--pty" && mode != "--tcp") {
        return usage();
    }
    ChildProcess::Output output;
    std::size_t at = 1;
    if (at + 1 < args.size() && args[at] == "--output") {
        output.path = args[at + 1];
        at += 2;
    }
    if (at + 1 >= args.size() || args[at] != "--") {
        return usage();
    }
    std::vector<std::string> program(args.begin() + static_cast<long>(at) + 1, args.end());
    try {
        using quillon::bench::WireEnd;
        std::optional<WireEnd> wire;
        if (mode != "--window") {
            wire.emplace(mode == "--pty" ? WireEnd::Kind::pty : WireEnd::Kind::tcp);
            for (std::string& arg : program) {
                arg = with_address(arg, mode == "--pty" ? "{device}" : "{port}", wire->address());
            }
        }
        output.pipe_stdout = !wire;
        ChildProcess child(program, output);
        const std::int64_t deadline = child.started_ns() + kGiveUpAfterNs;
        const std::optional<std::int64_t> sign_of_life =
            wire ? wire->first_byte_ns(deadline, child.ended_fd())
                 : shown_ns(child.read_fd(), deadline);
        if (!sign_of_life) {
            std::fprintf(stderr, "quillon-bench-startup: %s gave no sign of life\n",
                         program[0].c_str());
            return 1;
        }
        const double start_ms = static_cast<double>(*sign_of_life - child.started_ns()) / 1e6;
        if (wire) {
            // Nothing after the first byte is measured: the program need not finish its script.
            child.signal(SIGKILL);
            child.wait_until(deadline);
            std::printf("start_ms=%.1f\n", start_ms);
            return 0;
        }
        const auto ended = child.wait_until(deadline);
        if (!ended) {
            std::fprintf(stderr, "quillon-bench-startup: %s did not end after showing\n",
                         program[0].c_str());
            return 1;
        }
        std::printf("start_ms=%.1f max_rss_kib=%ld status=%d\n", start_ms, ended->max_rss_kib,
                    ended->status);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillon-bench-startup: %s\n", error.what());
        return 1;
    }
}
