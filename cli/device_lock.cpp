/*
 * Holds a serial device with an exclusive flock on a descriptor kept in fd_, so closing that
 * descriptor gives the device up. Separately, it looks through /proc for the processes that have
 * the device open, to word the refusal. That search compares device numbers and ignores locks, so
 * it also finds programs that opened the device without locking it.
 */
#include "cli/device_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

namespace quillon::cli {

namespace {

bool all_digits(const char* text) {
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

std::string program_name(const std::string& pid) {
    std::string name;
    std::getline(std::ifstream("/proc/" + pid + "/comm"), name);
    return name.empty() ? "a program" : name;
}

// Compares st_rdev, the number of the device itself, so a descriptor opened through a link to it
// matches too.
bool holds_device(const std::string& pid, dev_t device) {
    const std::string folder = "/proc/" + pid + "/fd";
    DIR* fds = ::opendir(folder.c_str());
    if (fds == nullptr) {
        return false;  // another user's program: the system does not tell
    }
    bool holds = false;
    while (const dirent* entry = ::readdir(fds)) {
        struct stat status {};
        if (entry->d_name[0] != '.' &&
            ::stat((folder + "/" + entry->d_name).c_str(), &status) == 0 &&
            S_ISCHR(status.st_mode) && status.st_rdev == device) {
            holds = true;
            break;
        }
    }
    ::closedir(fds);
    return holds;
}

// The programs other than this one that have the device open.
std::vector<std::string> holders_of(const std::string& device) {
    std::vector<std::string> holders;
    struct stat wanted {};
    if (::stat(device.c_str(), &wanted) != 0 || !S_ISCHR(wanted.st_mode)) {
        return holders;
    }
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return holders;
    }
    const std::string self = std::to_string(::getpid());
    while (const dirent* entry = ::readdir(processes)) {
        if (all_digits(entry->d_name) && entry->d_name != self &&
            holds_device(entry->d_name, wanted.st_rdev)) {
            holders.push_back(program_name(entry->d_name) + ", process " + entry->d_name);
        }
    }
    ::closedir(processes);
    return holders;
}

}  // namespace

DeviceLock::~DeviceLock() {
    release();
}

bool DeviceLock::take(const std::string& device) {
    // Must come first: flock treats two opens of one device as rivals even within one process, so
    // taking the same device again would otherwise be refused.
    release();
    // Opened without becoming the controlling terminal and without waiting for a modem line.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    // A lock on the open device belongs to the device, whatever name opened it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept before close, which may change errno.
        const int error = errno;
        ::close(fd);
        // Only a lock held elsewhere refuses the device. After another failure the answer is true,
        // though fd_ stays -1 and nothing is held.
        return error != EWOULDBLOCK;
    }
    fd_ = fd;
    return true;
}

void DeviceLock::release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::string in_use_text(const std::string& device) {
    std::string text = kDeviceInUse;
    const std::vector<std::string> holders = holders_of(device);
    for (std::size_t i = 0; i < holders.size(); ++i) {
        // Two holders give " (minicom, process 12; screen, process 34)"; with none, no bracket is
        // opened or closed.
        text += (i == 0 ? " (" : "; ") + holders[i];
    }
    return holders.empty() ? text : text + ")";
}

}  // namespace quillon::cli
