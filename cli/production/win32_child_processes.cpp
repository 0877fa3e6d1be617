#include "cli/production/win32_child_processes.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cwchar>

#include "cli/run_events/run_events.h"
#include "platform/win32/win32_text.h"

namespace quillon::cli::production {

namespace {

using platform::win32::system_error_text;
using platform::win32::to_wide;

// The status a run ended by its parent reports, as on Linux where SIGTERM ends it (128 + 15):
// the lines and the reports of a gang tell the same on both systems.
constexpr UINT kEndedByParentStatus = 143;
// A run that has closed its pipes has ended, or will within moments.
constexpr int kReapPollMs = 10;
constexpr DWORD kEndWaitMs = 2000;
constexpr DWORD kPipeBytes = 65536;

std::string failure(const char* what) {
    return std::string(what) + ": " + system_error_text(GetLastError());
}

// One argument as the C runtime of the run splits its command line again: in quotes when it
// has a blank or a quote, with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

std::wstring this_program() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring handle_text(HANDLE handle) {
    return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle));
}

bool names_variable(const std::wstring& entry, const char* name) {
    const std::wstring prefix = to_wide(name) + L"=";
    return entry.size() >= prefix.size() &&
           _wcsnicmp(entry.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// This program's environment for a run, with the handles it is given named in it; sorted by
// name without regard to case, as Windows keeps an environment.
std::wstring run_environment(HANDLE events, HANDLE parent, HANDLE stop) {
    std::vector<std::wstring> entries;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0';
         entry += std::wcslen(entry) + 1) {
        const std::wstring text(entry);
        if (!names_variable(text, kRunEventsVariable) &&
            !names_variable(text, kRunParentVariable) && !names_variable(text, kRunStopVariable)) {
            entries.push_back(text);
        }
    }
    FreeEnvironmentStringsW(block);
    entries.push_back(to_wide(kRunEventsVariable) + L"=" + handle_text(events));
    entries.push_back(to_wide(kRunParentVariable) + L"=" + handle_text(parent));
    entries.push_back(to_wide(kRunStopVariable) + L"=" + handle_text(stop));
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    });
    std::wstring environment;
    for (const std::wstring& entry : entries) {
        environment += entry;
        environment += L'\0';
    }
    return environment + L'\0';
}

// Handles made for one start; those left open when it ends are closed.
struct Handles {
    std::vector<HANDLE> owned;
    HANDLE keep(HANDLE handle) {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            owned.push_back(handle);
        }
        return handle;
    }
    HANDLE release(HANDLE handle) {
        std::erase(owned, handle);
        return handle;
    }
    ~Handles() {
        for (HANDLE handle : owned) {
            CloseHandle(handle);
        }
    }
};

// A run's standard error as a run on Linux writes it: the C runtime of the run ends each of
// its lines with CR LF, and the gang or station ends them again as it passes them on. A CR
// before an LF at the end of one read is held for the next.
std::string with_linux_line_ends(std::string_view bytes, bool& held_cr) {
    std::string text;
    text.reserve(bytes.size() + 1);
    for (const char c : bytes) {
        if (held_cr && c != '\n') {
            text += '\r';
        }
        held_cr = c == '\r';
        if (!held_cr) {
            text += c;
        }
    }
    return text;
}

}  // namespace

Win32ChildProcesses::Win32ChildProcesses() {
    job_ = CreateJobObjectW(nullptr, nullptr);
    if (job_ != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
}

Win32ChildProcesses::~Win32ChildProcesses() {
    for (auto& [id, child] : children_) {
        TerminateProcess(child.process, kEndedByParentStatus);
    }
    for (auto& [id, child] : children_) {
        WaitForSingleObject(child.process, kEndWaitMs);
        end_child(child);
    }
    if (job_ != nullptr) {
        CloseHandle(job_);
    }
}

ChildProcesses::Started Win32ChildProcesses::start(const std::vector<std::string>& arguments,
                                                   Handlers handlers) {
    Handles handles;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // The run's ends are inheritable, this program's ends are not: a later run must not hold
    // an earlier run's pipe open.
    std::array<HANDLE, 3> reads{};
    std::array<HANDLE, 3> writes{};
    for (std::size_t stream = 0; stream < 3; ++stream) {
        if (!CreatePipe(&reads[stream], &writes[stream], &inherited, kPipeBytes)) {
            return {-1, failure("cannot make a pipe")};
        }
        handles.keep(reads[stream]);
        handles.keep(writes[stream]);
        SetHandleInformation(reads[stream], HANDLE_FLAG_INHERIT, 0);
    }
    const HANDLE nothing_to_read =
        handles.keep(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, OPEN_EXISTING, 0, nullptr));
    const HANDLE stop = handles.keep(CreateEventW(&inherited, FALSE, FALSE, nullptr));
    HANDLE parent = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &parent,
                    SYNCHRONIZE, TRUE, 0);
    handles.keep(parent);
    if (nothing_to_read == INVALID_HANDLE_VALUE || stop == nullptr || parent == nullptr) {
        return {-1, failure("cannot make the handles of a run")};
    }

    // Only these handles go to the run, whatever else of this program's is inheritable.
    std::array<HANDLE, 6> given{nothing_to_read, writes[0], writes[1], writes[2], stop, parent};
    SIZE_T list_bytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_bytes);
    std::vector<char> list_memory(list_bytes);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    const bool listed = InitializeProcThreadAttributeList(list, 1, 0, &list_bytes) &&
                        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  given.data(), sizeof given, nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nothing_to_read;
    startup.StartupInfo.hStdOutput = writes[static_cast<int>(ChildStream::out)];
    startup.StartupInfo.hStdError = writes[static_cast<int>(ChildStream::err)];
    startup.lpAttributeList = listed ? list : nullptr;

    const std::wstring program = this_program();
    std::wstring command_line = quoted(program);
    for (const std::string& argument : arguments) {
        command_line += L" " + quoted(to_wide(argument));
    }
    std::wstring environment =
        run_environment(writes[static_cast<int>(ChildStream::events)], parent, stop);
    // No console: a Ctrl-C on the operator's console reaches this program alone, which passes
    // it on once; reaching the runs as well, it would count twice there and end them at once.
    // Suspended until it is in the job, so that not one instruction of it runs outside.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_SUSPENDED |
                        (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    PROCESS_INFORMATION process{};
    const BOOL created =
        CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                       environment.data(), nullptr, &startup.StartupInfo, &process);
    if (listed) {
        DeleteProcThreadAttributeList(list);
    }
    if (!created) {
        return {-1, failure("cannot start quillon-cli")};
    }
    if (job_ != nullptr) {
        AssignProcessToJobObject(job_, process.hProcess);
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    const Id id = next_id_++;
    Child& child = children_[id];
    child.process = process.hProcess;
    child.stop_event = handles.release(stop);
    child.handlers = std::move(handlers);
    for (std::size_t stream = 0; stream < 3; ++stream) {
        const HANDLE read = handles.release(reads[stream]);
        child.readers.emplace_back(
            [this, id, stream, read] { read_pipe(id, static_cast<ChildStream>(stream), read); });
    }
    return {id, {}};
}

void Win32ChildProcesses::read_pipe(Id id, ChildStream stream, void* pipe) {
    std::vector<char> block(kPipeBytes);
    bool held_cr = false;
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(pipe, block.data(), static_cast<DWORD>(block.size()), &count, nullptr) ||
            count == 0) {
            break;
        }
        const std::string_view bytes(block.data(), count);
        hand_over(
            {id, stream,
             stream == ChildStream::err ? with_linux_line_ends(bytes, held_cr) : std::string(bytes),
             false});
    }
    CloseHandle(pipe);
    if (held_cr) {
        hand_over({id, stream, "\r", false});
    }
    hand_over({id, stream, {}, true});
}

void Win32ChildProcesses::hand_over(const Arrival& arrival) {
    {
        const std::lock_guard lock(arrivals_lock_);
        arrivals_.push_back(arrival);
    }
    arrived_.notify_one();
}

void Win32ChildProcesses::interrupt(Id id) {
    if (const auto found = children_.find(id); found != children_.end()) {
        SetEvent(found->second.stop_event);
    }
}

void Win32ChildProcesses::terminate(Id id) {
    if (const auto found = children_.find(id); found != children_.end()) {
        TerminateProcess(found->second.process, kEndedByParentStatus);
    }
}

void Win32ChildProcesses::wait(int max_ms) {
    bool pipes_all_closed_somewhere = false;
    for (const auto& [id, child] : children_) {
        pipes_all_closed_somewhere =
            pipes_all_closed_somewhere || (!child.open[0] && !child.open[1] && !child.open[2]);
    }
    const int timeout = pipes_all_closed_somewhere ? std::min(max_ms, kReapPollMs) : max_ms;
    std::deque<Arrival> taken;
    {
        std::unique_lock lock(arrivals_lock_);
        arrived_.wait_for(lock, std::chrono::milliseconds(std::max(timeout, 0)),
                          [this] { return !arrivals_.empty(); });
        taken.swap(arrivals_);
    }
    for (const Arrival& arrival : taken) {
        const auto found = children_.find(arrival.id);
        if (found == children_.end()) {
            continue;
        }
        if (arrival.closed) {
            found->second.open[static_cast<int>(arrival.stream)] = false;
        } else {
            found->second.handlers.output(arrival.stream, arrival.bytes);
        }
    }
    reap_ended();
}

void Win32ChildProcesses::reap_ended() {
    std::vector<std::pair<Id, int>> ended;
    for (const auto& [id, child] : children_) {
        if (child.open[0] || child.open[1] || child.open[2]) {
            continue;
        }
        DWORD status = 0;
        if (WaitForSingleObject(child.process, 0) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(child.process, &status)) {
            ended.emplace_back(id, static_cast<int>(status));
        }
    }
    // Taken out before the handlers run: a handler may start the next run.
    for (const auto& [id, status] : ended) {
        Child& child = children_.at(id);
        end_child(child);
        Handlers handlers = std::move(child.handlers);
        children_.erase(id);
        handlers.ended(status);
    }
}

// Its readers have seen the pipes' ends (the run is gone), or will now that it is.
void Win32ChildProcesses::end_child(Child& child) {
    for (std::thread& reader : child.readers) {
        reader.join();
    }
    child.readers.clear();
    CloseHandle(child.process);
    CloseHandle(child.stop_event);
}

std::unique_ptr<ChildProcesses> system_child_processes() {
    return std::make_unique<Win32ChildProcesses>();
}

}  // namespace quillon::cli::production
