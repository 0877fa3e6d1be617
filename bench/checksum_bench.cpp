// get_file_checksum on a large file that sits in the page cache, so that what is measured
// is the reading loop and the summing, not the disk. Usage:
//   quillon-bench-checksum --file=PATH [benchmark options]
// PATH should be a file of a few hundred MiB read once beforehand (run-checksum.sh makes
// one of 512 MiB).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/operator.h"
#include "upload/file_checksum.h"
#include "upload/upload_parameters.h"

namespace {

// A message means the measurement is void: say why and stop.
class FailingOperator : public quillon::platform::Operator {
  public:
    void message(const std::string& text) override {
        std::fprintf(stderr, "quillon-bench-checksum: %s\n", text.c_str());
        std::exit(1);
    }
    bool ask_ok_cancel(const std::string&, const std::string&) override { return false; }
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> choose_file(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

std::string& file_path() {
    static std::string path;
    return path;
}

void BM_get_file_checksum(benchmark::State& state) {
    FailingOperator op;
    quillon::upload::UploadParameters parameters;
    parameters.file_path = file_path();
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillon::upload::get_file_checksum(parameters, op));
        benchmark::DoNotOptimize(parameters.file_checksum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * parameters.file_size);
    state.counters["file_size"] = static_cast<double>(parameters.file_size);
    state.counters["checksum"] = static_cast<double>(parameters.file_checksum);
}
BENCHMARK(BM_get_file_checksum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    constexpr std::string_view kFileOption = "--file=";
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with(kFileOption)) {
            file_path() = std::string(argument.substr(kFileOption.size()));
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (file_path().empty()) {
        std::fprintf(stderr, "usage: %s --file=PATH [benchmark options]\n", argv[0]);
        return 2;
    }
    int rest_count = static_cast<int>(rest.size());
    benchmark::Initialize(&rest_count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
