#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::script {

// How an executed command line ended, as far as the script is concerned.
enum class LineOutcome {
    done,         // performed; the script goes on
    skipped,      // its key names no command, so nothing was done
    stopped,      // the command stopped the script (after telling the operator why)
    cancelled,    // cancel_flag was raised meanwhile: reading ends after this line
    interrupted,  // the front end asked the script to end meanwhile (request_stop)
};

// One file that _LD sent to the unit.
struct UploadRecord {
    std::string file_path;
    // False when _LD came without a complete _LF, _LA, _LV sequence and sent the file raw:
    // no header, no prompt wait, and none of the fields below.
    bool with_header = true;
    std::int32_t file_size = 0;
    std::uint32_t file_checksum = 0;
    std::string load_address;
    std::string version_text;
    // Every byte went out and, when it was awaited, the prompt came back.
    bool completed = false;
    // Nothing when the prompt was not awaited after the data (no link left, raw send).
    std::optional<bool> prompt_returned;
};

// Follows a script as it runs, for a record of the run. Every command line executed gets
// on_line_started and then on_line_finished; a conditional line gets its own pair after
// those of the line that carried it. Uploads are told between the pair of their _LD line.
class RunObserver {
  public:
    virtual ~RunObserver() = default;

    // `line_number` counts the script file's lines from 1; 0 when the line was not read from
    // a file. `depth` is 0 for a line of the file, 1 for the conditional line it carried, 2
    // for a conditional line carried by that one, and so on.
    virtual void on_line_started(std::size_t line_number, std::string_view line,
                                 std::size_t depth) = 0;
    virtual void on_line_finished(LineOutcome outcome) = 0;
    virtual void on_upload(const UploadRecord& upload) = 0;
    // A query that _QC sent, and the unit's reply without its line ends (empty when none
    // came); told between the pair of its line. Most observers need only the lines.
    virtual void on_query(std::string_view query, std::string_view reply) {
        static_cast<void>(query);
        static_cast<void>(reply);
    }
};

}  // namespace quillon::script
