// get_file_checksum on a large file that sits in the page cache, so that what is measured
// is the reading loop and the summing, not the disk. Usage:
//   quillon-bench-checksum --file=PATH [benchmark options]
// PATH should be a file of a few hundred MiB read once beforehand (run-checksum.sh makes
// one of 512 MiB). Beside it: the summing alone, on one read block in the cache, and the
// same sum over the file mapped into memory instead of read, which copies nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/operator.h"
#include "upload/file_checksum.h"
#include "upload/file_sum.h"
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

void BM_sum_of_bytes_in_cache(benchmark::State& state) {
    std::vector<unsigned char> block(quillon::upload::kFileReadBlockSize);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<unsigned char>(i * 131);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillon::upload::sum_of_bytes(block));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_sum_of_bytes_in_cache);

// Not the tool's way: a mapped file that shrinks or fails to read while it is summed ends
// the process with SIGBUS. It shows what not copying the file would gain.
void BM_sum_of_mapped_file(benchmark::State& state) {
    const int fd = open(file_path().c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0 || status.st_size == 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    std::uint64_t checksum = 0;
    for (auto _ : state) {
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (mapped == MAP_FAILED) {
            state.SkipWithError("cannot map the file");
            break;
        }
        checksum =
            quillon::upload::sum_of_bytes({static_cast<const unsigned char*>(mapped), size}) %
            65536;
        munmap(mapped, size);
    }
    close(fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_sum_of_mapped_file)->Unit(benchmark::kMillisecond)->UseRealTime();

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
