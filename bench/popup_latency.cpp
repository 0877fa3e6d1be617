// How long a click takes to open a popup (a menu) on an X display, seen by the X server
// itself: the click is real input (xdotool, through the XTEST extension), and the popup's
// appearance is the MapNotify the server sends to whoever listens on the root window, so the
// figure has no polling in it. What is left is the start of the click program, measured here
// too and printed beside the clicks.
//
// Usage: quillon-bench-popup WINDOW X Y [COUNT]
//   clicks COUNT times (default 5) at X, Y of the window, closes each popup with Escape, and
//   prints one line: the median milliseconds from the click program's start to the popup's
//   map, then the median milliseconds the click program needs to start and end alone.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Starts xdotool with `arguments`, its output thrown away; answers its process id, or -1.
pid_t start_xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, "xdotool", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    return failed == 0 ? pid : -1;
}

bool run_xdotool(const std::vector<std::string>& arguments) {
    const pid_t pid = start_xdotool(arguments);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Waits up to `limit_ms` for the server to map (`mapped`) or unmap an override-redirect
// window, as a menu's popup is; true when it did.
bool await_popup(Display* display, bool mapped, int limit_ms) {
    const Clock::time_point start = Clock::now();
    while (ms_since(start) < limit_ms) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (mapped && event.type == MapNotify && event.xmap.override_redirect) {
                return true;
            }
            if (!mapped && event.type == UnmapNotify) {
                return true;
            }
        }
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        poll(&wait, 1, 10);
    }
    return false;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: quillon-bench-popup WINDOW X Y [COUNT]\n");
        return 2;
    }
    const std::string window = argv[1];
    const std::string x = argv[2];
    const std::string y = argv[3];
    const int count = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "quillon-bench-popup: cannot open the display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    std::vector<double> clicks;
    std::vector<double> starts;
    for (int i = 0; i < count; ++i) {
        if (!run_xdotool({"mousemove", "--window", window, x, y})) {
            std::fprintf(stderr, "quillon-bench-popup: xdotool cannot move the mouse\n");
            return 1;
        }
        XSync(display, True);  // what happened before this click is not its popup
        const Clock::time_point clicked = Clock::now();
        const pid_t click = start_xdotool({"click", "1"});
        const bool opened = await_popup(display, true, 5000);
        const double took = ms_since(clicked);
        waitpid(click, nullptr, 0);
        if (!opened) {
            std::fprintf(stderr, "quillon-bench-popup: no popup within 5 s of the click\n");
            return 1;
        }
        clicks.push_back(took);
        run_xdotool({"key", "Escape"});
        await_popup(display, false, 2000);
        usleep(300 * 1000);

        const Clock::time_point alone = Clock::now();
        run_xdotool({"getmouselocation"});
        starts.push_back(ms_since(alone));
    }
    XCloseDisplay(display);
    std::printf("%.1f %.1f\n", median(clicks), median(starts));
    return 0;
}
