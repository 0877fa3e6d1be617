// What one pass of a wait costs the processor: the waits for the unit are loops of pump()
// and sleep_ms(1) on the real event loop, about a thousand passes a second. Measured as the
// process's CPU time per pass, for the sleep alone (what the machine charges to wake a
// thread every millisecond), the pump alone, and the whole pass.
//   quillon-bench-poll-pass [benchmark options]
#include <benchmark/benchmark.h>

#include <QCoreApplication>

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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
