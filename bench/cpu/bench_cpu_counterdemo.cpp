// counterdemo's CPU against the simulated card in real time, idle for S
// seconds after its start (BM_CounterdemoIdle/S).
//
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24'
//   build/default/bin/bench_cpu_counterdemo
#include <memory>

#include "MessageRecorder.h"
#include "ProcessCpu.h"
#include "ScriptedCard.h"
#include "exmaple_counter_form.h"

namespace {

void BM_CounterdemoIdle(benchmark::State &state) {
  for (auto _ : state) {
    ScriptedCard card{cpubench::AsAProgramHasIt, ScriptedCard::ClockMode::Real};
    MessageRecorder boxes;
    auto window = std::make_unique<TExample>();
    window->show();
    cpubench::runEventLoopFor(std::chrono::milliseconds(500));
    cpubench::report(
        state, cpubench::measureCpu(std::chrono::seconds(state.range(0))));
    window->close();
  }
}
BENCHMARK(BM_CounterdemoIdle)
    ->Arg(10)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
