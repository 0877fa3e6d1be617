#pragma once

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "link/cancel_flag.h"
#include "link/command_exchange.h"
#include "link/engine_events.h"
#include "platform/event_loop.h"
#include "platform/operator.h"
#include "script_engine/command_table.h"
#include "script_engine/keep_alive_control.h"
#include "script_engine/link_restart.h"
#include "script_engine/run_observer.h"
#include "script_engine/run_outcome.h"
#include "script_engine/script_state.h"
#include "script_engine/upload_commands.h"

namespace quillon::script {

// Reads a script file and executes each command line as soon as it has been read: the
// reader (choose_and_run_script, run_file), the interpreter (run_script) and the commands that
// talk to the unit, branch on its replies and ask the operator.
class ScriptEngine {
  public:
    // `cancel_flag` is the run's stop, which the tool owns: raised by a command time-out, a
    // socket error that gives up or a failed upload, it ends reading after the current line.
    // The exchange's waits end at a stop asked for here.
    ScriptEngine(platform::EventLoop& loop, platform::Operator& op, link::CommandExchange& exchange,
                 link::EngineEvents& events, link::CancelFlag& cancel_flag);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Collaborators that come with later subsystems; each may be absent (nullptr).
    void set_keep_alive(KeepAliveControl* keep_alive) { keep_alive_ = keep_alive; }
    void set_upload_commands(UploadCommands* upload) { upload_ = upload; }
    void set_link_restart(LinkRestart* restart) { link_restart_ = restart; }
    // Told of every command line executed; nullptr (the default) for none.
    void set_run_observer(RunObserver* observer) { observer_ = observer; }

    ScriptState& state() { return state_; }
    const ScriptState& state() const { return state_; }

    // The folder the script chooser starts in; empty for the working folder.
    void set_script_folder(std::string folder) { script_folder_ = std::move(folder); }
    // Asks the operator for a script (the window's "Open script file to read and upload")
    // and runs it; nothing happens when the operator cancels the choice.
    void choose_and_run_script();
    // Reads and executes the script file at `path`. 1 when reading came to an end (end of
    // file, _FI, or cancel_flag), 0 when the file cannot be opened, a command stopped the
    // script or the Ethernet link was lost.
    int run_file(const std::string& path);
    // How the last run_file ended.
    RunOutcome outcome() const { return outcome_; }
    void clear_script();
    // The process's working directory as an absolute path. Where there are no drive letters
    // (Linux, macOS) it is the plain path from the root, for example "/home/tech/scripts".
    static std::string current_dir();

    // Executes the command line held in slot script_line. 1 = go on, 0 = stop the script.
    int run_script();
    // Stores `line` in slot script_line and executes it, as the reader does with a line it
    // has read.
    int execute_line(std::string_view line);

    // Asks a running script to end: whichever wait is under way ends at its next check (a
    // prompt wait, a pause, a _DY, the waits of a load), cancel_flag is raised and reading
    // stops after the current line; the run ends as interrupted. Safe to call from a signal
    // handler or another thread; the next choose_and_run_script clears it.
    void request_stop() noexcept { stop_requested_.store(true); }
    bool stop_requested() const noexcept { return stop_requested_.load(); }

  private:
    // What a command tells the interpreter: go on or stop, and maybe a conditional line to
    // execute next in place of the line that carried the condition.
    struct Outcome {
        bool go_on = true;
        std::optional<std::string> then_line;
    };
    static Outcome go_on() { return {}; }
    static Outcome stop() { return {false, std::nullopt}; }

    Outcome perform(std::string_view key, std::string_view line);
    Outcome perform_command(Command command, std::string_view line);
    // The links open when the script began; one that goes away ends the script.
    struct LinksAtStart {
        bool ethernet = false;
        bool serial = false;
    };
    int finish_line(std::FILE* file, LinksAtStart links, bool& reading_ended);
    // Ends a reading that did not come to its end: `message` (if any) is shown, the status
    // line blanked, the buttons enabled. Answers run_file's 0.
    int end_reading(std::FILE* file, RunOutcome outcome, const std::string& message);
    void store_char(char c);
    // Raises cancel_flag when the front end asked to stop; true when the script must end.
    bool must_end();
    LineOutcome outcome_of(std::string_view key, const Outcome& outcome) const;

    // Unit commands.
    Outcome send_command(std::string_view line);
    Outcome test_for_loader(std::string_view line);
    Outcome wait_for_prompt(std::string_view line);
    Outcome set_loader_prompt(std::string_view line);
    Outcome query_unit(std::string_view line);
    Outcome delay(std::string_view line);
    Outcome restart_unit(std::string_view line);

    // Conditions, dialogs and flow.
    Outcome major_at_least(std::string_view line);
    Outcome major_less(std::string_view line);
    Outcome minor_at_least(std::string_view line);
    Outcome minor_less(std::string_view line);
    Outcome reply_equals(std::string_view line);
    Outcome reply_contains(std::string_view line);
    Outcome reply_lacks(std::string_view line);
    Outcome show_message(std::string_view line);
    Outcome ask_question(std::string_view line);
    Outcome if_ok(std::string_view line);
    Outcome if_cancel(std::string_view line);
    Outcome finish(std::string_view line);

    enum class VersionPart { major, minor };
    enum class Compare { at_least, less };
    Outcome version_condition(std::string_view line, VersionPart part, Compare compare);
    enum class TextTest { equals, contains, lacks };
    Outcome text_condition(std::string_view line, TextTest test);
    Outcome answer_condition(std::string_view line, bool wanted_ok, const char* missing_line);
    Outcome conditional_line(std::string line, const char* missing_line);

    platform::EventLoop& loop_;
    platform::Operator& operator_;
    link::CommandExchange& exchange_;
    link::EngineEvents& events_;
    link::CancelFlag& cancel_flag_;
    KeepAliveControl* keep_alive_ = nullptr;
    UploadCommands* upload_ = nullptr;
    LinkRestart* link_restart_ = nullptr;
    RunObserver* observer_ = nullptr;
    std::atomic<bool> stop_requested_{false};
    std::string script_folder_;
    RunOutcome outcome_ = RunOutcome::stopped;
    ScriptState state_;
};

}  // namespace quillon::script
