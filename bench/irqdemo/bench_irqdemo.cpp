// irqdemo under load, against the simulated card in real time:
// - BM_LogAppend/N: appending one log line and letting the window process
//   its events (the repaint included) with N lines in the log;
//   BM_LogAppendOnly/N: the append alone; BM_LogWorstAppend/N: the slowest
//   single append while the log fills to N lines; BM_LogMemory/N: resident
//   memory per line after N lines (run it alone for a clean figure);
//   the log keeps tens of bytes a line and its append cost does not grow
//   with its length, so BM_LogAppendOnly/1000000 should stay near /1000;
// - BM_CloseWhileInterruptsArrive/F: how long closing the window takes
//   while the timer interrupts at F Hz (0: no interrupts);
// - BM_TimerInterruptsLogged/S: S seconds of the timer at 1000 Hz: the share
//   of the raised interrupts that reach the log, and how late a 10 ms timer
//   of the window fires meanwhile.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LogMemo.h"
#include "MessageRecorder.h"
#include "ScriptedCard.h"
#include "TWait_IRQ_thread.h"
#include "exmaple_counter_form.h"

namespace {

using Clock = std::chrono::steady_clock;

// The process's resident memory in bytes (Linux).
double residentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stod(line.substr(6)) * 1024;
  }
  return 0;
}

void runEventLoopFor(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

// The window against a fresh card in real time, its error boxes recorded
// instead of shown.
struct Demo {
  ScriptedCard card{std::string(), ScriptedCard::ClockMode::Real};
  MessageRecorder boxes;
  std::unique_ptr<TExample> window = std::make_unique<TExample>();

  Demo() { window->show(); }

  LogMemo *memo() const {
    return window->findChild<LogMemo *>(QStringLiteral("Memo1"));
  }
  int logLines() const { return int(memo()->lineCount()); }
  // "Nastav" with the timer's interrupt at the given frequency.
  void startTimer(const QString &frequency) {
    window->findChild<QLineEdit *>(QStringLiteral("SFrequency"))
        ->setText(frequency);
    window->findChild<QCheckBox *>(QStringLiteral("Timer_allow"))
        ->setChecked(true);
    window->SetIRQClick();
  }
};

void fillLog(LogMemo *memo, int64_t lines) {
  for (int64_t i = 0; i < lines; ++i)
    memo->appendPlainText(
        TWait_IRQ_thread::irqLogLine(static_cast<uint32_t>(i), 0x2230));
}

void BM_LogAppend(benchmark::State &state) {
  Demo demo;
  LogMemo *memo = demo.memo();
  fillLog(memo, state.range(0));
  QCoreApplication::processEvents();
  uint32_t number = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    memo->appendPlainText(TWait_IRQ_thread::irqLogLine(number++, 0x2230));
    QCoreApplication::processEvents();
  }
  state.counters["lines"] = demo.logLines();
}
// A fixed number of appends, so that the log stays near its starting size.
BENCHMARK(BM_LogAppend)
    ->Arg(1000)
    ->Arg(1000000)
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

// The append alone, as the hand-over runs it; the window repaints later,
// once for many lines.
void BM_LogAppendOnly(benchmark::State &state) {
  Demo demo;
  LogMemo *memo = demo.memo();
  fillLog(memo, state.range(0));
  QCoreApplication::processEvents();
  uint32_t number = static_cast<uint32_t>(state.range(0));
  for (auto _ : state)
    memo->appendPlainText(TWait_IRQ_thread::irqLogLine(number++, 0x2230));
  state.counters["lines"] = demo.logLines();
}
BENCHMARK(BM_LogAppendOnly)
    ->Arg(1000)
    ->Arg(1000000)
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

// The slowest single append while the log fills from empty to N lines:
// the window's thread appends inside the hand-over and must keep
// answering, so no append may stall as the log grows.
void BM_LogWorstAppend(benchmark::State &state) {
  for (auto _ : state) {
    Demo demo;
    LogMemo *memo = demo.memo();
    QCoreApplication::processEvents();
    double worstMs = 0;
    for (int64_t i = 0; i < state.range(0); ++i) {
      const QString line =
          TWait_IRQ_thread::irqLogLine(static_cast<uint32_t>(i), 0x2230);
      QElapsedTimer took;
      took.start();
      memo->appendPlainText(line);
      worstMs = std::max(worstMs, took.nsecsElapsed() / 1e6);
    }
    state.counters["worst_append_ms"] = worstMs;
  }
}
BENCHMARK(BM_LogWorstAppend)
    ->Arg(3600000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_LogMemory(benchmark::State &state) {
  for (auto _ : state) {
    Demo demo;
    QCoreApplication::processEvents();
    const double before = residentBytes();
    fillLog(demo.memo(), state.range(0));
    QCoreApplication::processEvents();
    state.counters["bytes_per_line"] =
        (residentBytes() - before) / static_cast<double>(state.range(0));
  }
}
// A million lines, and an hour of interrupts at 1000 Hz.
BENCHMARK(BM_LogMemory)
    ->Arg(1000000)
    ->Arg(3600000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_CloseWhileInterruptsArrive(benchmark::State &state) {
  double longest = 0;
  for (auto _ : state) {
    Demo demo;
    if (state.range(0) > 0)
      demo.startTimer(QString::number(state.range(0)));
    runEventLoopFor(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    demo.window->close();
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    longest = std::max(longest, took.count() * 1000);
  }
  state.counters["longest_ms"] = longest;
}
// With the timer at 1000 Hz, and with no interrupts at all (the worker's
// wait then runs to its limit).
BENCHMARK(BM_CloseWhileInterruptsArrive)
    ->Arg(1000)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_TimerInterruptsLogged(benchmark::State &state) {
  for (auto _ : state) {
    Demo demo;
    // How late the window's own 10 ms timer fires while the log fills.
    std::vector<double> lateMs;
    QElapsedTimer sinceLast;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
      lateMs.push_back(sinceLast.nsecsElapsed() / 1e6 - 10);
      sinceLast.restart();
    });
    demo.startTimer(QStringLiteral("1000"));
    sinceLast.start();
    probe.start(10);
    runEventLoopFor(std::chrono::seconds(state.range(0)));
    probe.stop();

    const auto counts = mvsim::interruptCounts(DriverHandle);
    const int logged = demo.logLines();
    const auto start = Clock::now();
    demo.window->close();
    const std::chrono::duration<double, std::milli> closing =
        Clock::now() - start;

    std::sort(lateMs.begin(), lateMs.end());
    state.counters["raised"] = static_cast<double>(counts->raised);
    state.counters["merged"] = static_cast<double>(counts->merged);
    state.counters["logged"] = logged;
    state.counters["logged_pct"] = 100.0 * logged / counts->raised;
    state.counters["late_p99_ms"] = lateMs[lateMs.size() * 99 / 100];
    state.counters["late_max_ms"] = lateMs.back();
    state.counters["close_ms"] = closing.count();
    state.counters["boxes"] = static_cast<double>(demo.boxes.count());
  }
}
BENCHMARK(BM_TimerInterruptsLogged)
    ->Arg(5)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
