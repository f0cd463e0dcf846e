// gendemo's CPU in continuous mode against the simulated card in real time:
// BM_GendemoContinuous/S/W for S seconds with input (W = 1), output (W = 2)
// or both (W = 3), and BM_GendemoIdle/S with nothing started.
//
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24'
//   build/default/bin/bench_cpu_gendemo
#include <QCheckBox>
#include <QPushButton>
#include <memory>

#include "MessageRecorder.h"
#include "ProcessCpu.h"
#include "ScriptedCard.h"
#include "example_dll.h"

namespace {

// Bits of the W argument, so 1 | 2 = 3 asks for both ways.
constexpr int64_t kInput = 1;
constexpr int64_t kOutput = 2;

// Members are built in the order card, boxes, window and destroyed in reverse, so the card and the
// recorder outlive the window that runs against them.
struct Demo {
  Demo() {
    window->show();
    // Lets the window's start-up work pass before anything is measured.
    cpubench::runEventLoopFor(std::chrono::milliseconds(500));
  }
  ScriptedCard card{cpubench::AsAProgramHasIt, ScriptedCard::ClockMode::Real};
  MessageRecorder boxes;
  std::unique_ptr<TExample> window = std::make_unique<TExample>();

  // Gives null unless both name and type match; callers use the result unchecked, so the names
  // must be the window's own.
  template <class T> T *child(const char *name) const {
    return window->findChild<T *>(QString::fromLatin1(name));
  }
};

void BM_GendemoIdle(benchmark::State &state) {
  for (auto _ : state) {
    Demo demo;
    cpubench::report(
        state, cpubench::measureCpu(std::chrono::seconds(state.range(0))));
    demo.window->close();
  }
}
BENCHMARK(BM_GendemoIdle)
    ->Arg(10)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_GendemoContinuous(benchmark::State &state) {
  const int64_t ways = state.range(1);
  for (auto _ : state) {
    Demo demo;
    // The boxes are set before the click that starts the run; W = 2 gives 2 & 1 = 0, so input is
    // off.
    demo.child<QCheckBox>("ChMeasure_wanted")->setChecked(ways & kInput);
    demo.child<QCheckBox>("ChGenerate_wanted")->setChecked(ways & kOutput);
    demo.child<QPushButton>("GenerateMeasureContinual")->click();
    cpubench::report(
        state, cpubench::measureCpu(std::chrono::seconds(state.range(0))));
    // Read before the stop, so only boxes from the start and the run count.
    state.counters["boxes"] = double(demo.boxes.count());
    demo.child<QPushButton>("StopContinual")->click();
    demo.window->close();
  }
}
// One iteration already lasts S seconds; the result is in the counters, not the iteration time.
BENCHMARK(BM_GendemoContinuous)
    ->Args({10, kInput | kOutput})
    ->Args({60, kInput})
    ->Args({60, kOutput})
    ->Args({60, kInput | kOutput})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
