// irqdemo with its interrupt timer at 1000 Hz for a whole simulated hour:
// 3.6 million interrupts, each handed over to the window and logged. Card
// time runs on as fast as the worker and the window keep up. Reports the
// real time it took, the heap and the resident memory each log line costs,
// and whether every interrupt reached the log.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <benchmark/benchmark.h>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <unistd.h>

#include "InterruptClock.h"
#include "LogMemo.h"
#include "MessageRecorder.h"
#include "ScriptedCard.h"
#include "exmaple_counter_form.h"

namespace {

constexpr int64_t kFrequency = 1000;

size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

template <class T> T *child(QWidget *window, const char *name) {
  return window->findChild<T *>(QString::fromLatin1(name));
}

// state.range(0): simulated seconds.
void BM_TimerInterruptLog(benchmark::State &state) {
  const int64_t seconds = state.range(0);
  for (auto _ : state) {
    // Scripting keeps the card's journal in memory for the tests that read
    // it; a program keeps none, and neither does the card measured here.
    ScriptedCard card("[card]\nmemory_journal = 0\n");
    MessageRecorder boxes;
    auto window = std::make_unique<TExample>();
    child<QLineEdit>(window.get(), "SFrequency")->setText("1000");
    child<QCheckBox>(window.get(), "Timer_allow")->setChecked(true);
    child<QPushButton>(window.get(), "SetIRQ")->click();

    const size_t heapBefore = heapInUse();
    const size_t residentBefore = residentBytes();
    InterruptClock clock(DriverHandle);
    const bool complete =
        clock.runUntil(seconds * 1000, uint64_t(seconds * kFrequency), 3600000);
    const double lines =
        double(child<LogMemo>(window.get(), "Memo1")->lineCount());
    state.counters["lines"] = lines;
    state.counters["complete"] = complete ? 1 : 0;
    state.counters["merged"] =
        double(mvsim::interruptCounts(DriverHandle)->merged);
    state.counters["heap_bytes_per_line"] =
        double(heapInUse() - heapBefore) / lines;
    state.counters["rss_bytes_per_line"] =
        double(residentBytes() - residentBefore) / lines;
    state.counters["lines_per_s"] = lines / clock.elapsedSeconds();
    state.counters["boxes"] = double(boxes.count());
    InterruptClock::closeWhileRunning(*window);
  }
}
BENCHMARK(BM_TimerInterruptLog)
    ->Arg(60)
    ->Arg(3600)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
