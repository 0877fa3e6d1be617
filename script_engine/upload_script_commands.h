#pragma once

#include <string_view>

#include "link/command_exchange.h"
#include "platform/event_loop.h"
#include "platform/operator.h"
#include "script_engine/run_observer.h"
#include "script_engine/script_state.h"
#include "script_engine/upload_commands.h"
#include "upload/transfer.h"
#include "upload/upload_parameters.h"

namespace quillon::script {

// The load commands of a script. A load is _LF (the file), _LA (the load address; size and
// checksum are computed), _LV (the version text or the file's date) and _LD (the header and
// the upload); each step is admitted only by the success of the one before and uses it up,
// so every load needs its own complete sequence. _LC, _LP and _LT set lasting options.
class UploadScriptCommands : public UploadCommands {
  public:
    UploadScriptCommands(platform::EventLoop& loop, platform::Operator& op,
                         link::CommandExchange& exchange, upload::Transfer& transfer,
                         upload::UploadParameters& parameters);

    int run_upload_command(Command command, std::string_view line, ScriptState& state) override;
    // Told of every file _LD sends; nullptr (the default) for none.
    void set_run_observer(RunObserver* observer) { observer_ = observer; }

  private:
    int name_file(std::string_view line, ScriptState& state);
    int set_load_address(std::string_view line, ScriptState& state);
    int set_version(std::string_view line, ScriptState& state);
    int load(std::string_view line, ScriptState& state);
    int set_load_command(std::string_view line);
    int set_pause(std::string_view line);
    int set_terminal(std::string_view line);
    // Tells the operator that a value does not fit its field; the script stops.
    int refuse(std::string text);
    // The script goes on, but the load this line belongs to will not happen as written.
    static void note_failed_load(ScriptState& state, std::string_view line, std::string reason);

    platform::EventLoop& loop_;
    platform::Operator& operator_;
    link::CommandExchange& exchange_;
    upload::Transfer& transfer_;
    upload::UploadParameters& parameters_;
    RunObserver* observer_ = nullptr;
};

}  // namespace quillon::script
