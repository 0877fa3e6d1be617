// quillon-cli's command line: arbitrary arguments, cut at each zero byte. Whatever is given,
// the parser answers options or an error, never both and never neither, and what it accepts
// keeps the rules its usage text states.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"

namespace {

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quillon::cli::CliOptions;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start <= text.size() && args.size() < 64) {
        const std::size_t end = text.find('\0', start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        args.emplace_back(text.substr(start, stop - start));
        start = stop + 1;
    }

    const quillon::cli::ParsedOptions parsed = quillon::cli::parse_options(args);
    require(parsed.options.has_value() == parsed.error.empty());
    if (!parsed.options) {
        return 0;
    }
    const CliOptions& options = *parsed.options;
    if (options.help) {
        require(!quillon::cli::usage_text().empty());
        return 0;
    }
    require(!options.script.empty());
    require(options.port >= 1 && options.port <= 65535);
    require(!options.baud || *options.baud > 0);
    require(options.link != CliOptions::Link::serial || !options.device.empty());
    require(options.link != CliOptions::Link::tcp || !options.host.empty());
    require(options.unit_knobs.empty() || options.mode == CliOptions::Mode::simulate);
    require(options.report_file.empty() || options.mode != CliOptions::Mode::check);
    // Several links make a gang, --station a station; each unit is named and reachable.
    require(options.mode != CliOptions::Mode::gang || options.units.size() > 1);
    require(options.mode != CliOptions::Mode::station || !options.units.empty());
    require(options.log_file.empty() || options.mode == CliOptions::Mode::station);
    require(options.report_file.empty() || options.mode != CliOptions::Mode::station);
    for (std::size_t i = 0; i < options.units.size(); ++i) {
        const quillon::cli::UnitLink& unit = options.units[i];
        require(!unit.name().empty() && unit.port >= 1 && unit.port <= 65535);
        for (std::size_t j = 0; j < i; ++j) {
            require(options.units[j].name() != unit.name());
        }
    }
    return 0;
}
