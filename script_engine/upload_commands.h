#pragma once

#include <string_view>

#include "script_engine/command_table.h"
#include "script_engine/script_state.h"

namespace quillon::script {

// The load commands _LF _LA _LV _LD _LC _LP _LT, performed by the file upload. The
// interpreter routes every line with one of these keys here.
class UploadCommands {
  public:
    virtual ~UploadCommands() = default;

    // `command` is one of the load commands of the command table; `line` is the whole
    // command line, its key included; `state` holds file_found, checksum_done and
    // header_ready. Answers 1 when the script goes on, 0 when it stops (after the operator
    // has been told why).
    virtual int run_upload_command(Command command, std::string_view line, ScriptState& state) = 0;
};

}  // namespace quillon::script
