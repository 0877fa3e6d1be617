#pragma once

#include <cstdint>
#include <ostream>

#include "app/presenters/main_window_presenter.h"
#include "cli/cli_options.h"
#include "cli/rehearsal/transcript.h"
#include "cli/rehearsal/transcript_operator.h"
#include "cli/rehearsal/transcript_window.h"
#include "cli/rehearsal/unit_activity.h"
#include "cli/run_report_operator.h"
#include "cli/run_report_session.h"
#include "sim/virtual/virtual_platform.h"
#include "tool/tool.h"

namespace quillon::cli {

// A script's rehearsal: the same tool as a real run, on the virtual platform, against the
// unit model with the --unit knobs, its transcript written to `out`. Two waits that a real
// run holds until the operator stops it are given up on, and the script is stopped as
// Ctrl-C would stop it: a unit that stays quiet for kQuietLimitMs of virtual time while the
// script waits on (_WP for a silent unit, a very long _DY), and a unit that floods the tool
// while the script waits: more than kPiledUpLimit bytes not taken in yet, which would fill
// the memory, or more than kFloodLimit bytes in all, which would take long to go through.
class Rehearsal {
  public:
    static constexpr std::int64_t kQuietLimitMs = 60LL * 60 * 1000;
    static constexpr std::size_t kPiledUpLimit = 16 * 1024 * 1024;
    static constexpr std::size_t kFloodLimit = 64 * 1024 * 1024;

    Rehearsal(const CliOptions& options, std::ostream& out);
    Rehearsal(const Rehearsal&) = delete;
    Rehearsal& operator=(const Rehearsal&) = delete;

    // The tool, for an observer to attach to before run().
    app::Tool& tool() { return tool_; }
    sim::VirtualPlatform& platform() { return platform_; }

    // Reads the settings, opens the simulated link, runs the script and ends the transcript;
    // answers the exit status as a real run does.
    int run();

  private:
    bool open_link();
    bool connect_over_network();
    void watch_the_unit();
    void stop_script(const std::string& why);

    CliOptions options_;
    Transcript transcript_;
    UnitActivity activity_;
    TranscriptOperator operator_;
    ReportingOperator reporting_operator_;
    TranscriptWindow window_;
    presenters::MainWindowPresenter presenter_;
    sim::VirtualPlatform platform_;
    app::Tool tool_;
    RunReportSession report_;
    bool stopped_ = false;  // by the rehearsal, in a wait without end
};

// Rehearses the script the options name; answers the exit status.
int rehearse_script(const CliOptions& options, std::ostream& out);

}  // namespace quillon::cli
