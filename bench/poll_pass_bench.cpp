// What the passes of a wait cost the processor on the real event loop, as the process's CPU
// time per pass: a wait that polled every millisecond (the sleep alone, what the machine
// charges to wake a thread every millisecond; the pump alone; pump and sleep), and the passes
// as the waits for the unit take them now, sleeping until an event or their time is up.
//   quillon-bench-poll-pass [benchmark options]
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "link/stop_check.h"
#include "platform/qt/qt_event_loop.h"

namespace {

quillon::platform::qt::QtEventLoop& loop() {
    static quillon::platform::qt::QtEventLoop the_loop;
    return the_loop;
}

void BM_sleep_1ms(benchmark::State& state) {
    for (auto _ : state) {
        loop().sleep_ms(1);
    }
}
BENCHMARK(BM_sleep_1ms)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_pump(benchmark::State& state) {
    for (auto _ : state) {
        loop().pump();
    }
}
BENCHMARK(BM_pump)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_pump_and_sleep_1ms(benchmark::State& state) {
    for (auto _ : state) {
        loop().pump();
        loop().sleep_ms(1);
    }
}
BENCHMARK(BM_pump_and_sleep_1ms)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// An idle wait: no event comes, so each call sleeps as long as a wait's pass may last.
void BM_pump_and_pass_until_event(benchmark::State& state) {
    for (auto _ : state) {
        loop().pump();
        benchmark::DoNotOptimize(quillon::link::pass_until_stop_check(loop(), 1000));
    }
}
BENCHMARK(BM_pump_and_pass_until_event)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
