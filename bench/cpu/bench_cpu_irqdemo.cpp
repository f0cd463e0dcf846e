// irqdemo's cost in CPU, against the simulated card in real time:
// - BM_IrqdemoIdle/S: S seconds with no interrupt;
// - BM_IrqdemoTimer/S: S seconds of the interrupt timer at 1000 Hz: CPU of
//   the whole process and of the window's thread, CPU microseconds and
//   thread switches (voluntary: a thread went to sleep, involuntary: it was
//   preempted) per interrupt logged; compare with bench_cpu_roundtrip's
//   BM_PacedRoundTrip, the same three wake-ups between two plain threads,
//   and BM_PacedEventLoopRoundTrip, where one of them sleeps in a Qt event
//   loop as the window's thread does;
// - BM_IrqdemoComparators/S: comparator 0 of counters 0, 1 and 2 at
//   10,000 Hz each (counters at 1,000,000 pulses/s, range 99, comparator
//   50) for S seconds, after which the interrupts are disabled and the log
//   catches up: the share of the interrupts the card raised meanwhile that
//   got a log line of their own (those the card's full queue merged into
//   another entry did not; the queue holds irq_queue entries, 4096 unless
//   configured), how long the log took to catch up, and how long the
//   window's thread takes to run a call posted to it from another thread
//   (every 10 ms).
//
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24 -noreset'
//   build/default/bin/bench_cpu_irqdemo
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "ContextSwitches.h"
#include "LogMemo.h"
#include "MessageRecorder.h"
#include "ProcessCpu.h"
#include "ProcessState.h"
#include "ScriptedCard.h"
#include "exmaple_counter_form.h"
#include "morvik_vez01.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class T> T *child(QWidget *window, const QString &name) {
  return window->findChild<T *>(name);
}

// The window shown against a fresh card in real time, its error boxes
// recorded instead of shown.
struct Demo {
  explicit Demo(const std::string &toml = {})
      : card(cpubench::AsAProgramHasIt + toml, ScriptedCard::ClockMode::Real) {
    window->show();
    cpubench::runEventLoopFor(std::chrono::milliseconds(500));
  }
  ScriptedCard card;
  MessageRecorder boxes;
  std::unique_ptr<TExample> window = std::make_unique<TExample>();

  qsizetype logLines() const {
    return child<LogMemo>(window.get(), QStringLiteral("Memo1"))->lineCount();
  }
  void type(const QString &field, const QString &text) {
    child<QLineEdit>(window.get(), field)->setText(text);
  }
  void tick(const QString &box) {
    child<QCheckBox>(window.get(), box)->setChecked(true);
  }
  void click(const QString &button) {
    child<QPushButton>(window.get(), button)->click();
  }
  mvsim::InterruptCounts counts() const {
    return mvsim::interruptCounts(DriverHandle)
        .value_or(mvsim::InterruptCounts{});
  }
  // Once no interrupt comes any more: lets the log take in every interrupt
  // the card took or still holds (up to 30 s); returns how many
  // milliseconds that took.
  double catchUp() {
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(30)) {
      const auto now = counts();
      const bool pending = now.raised - now.taken - now.merged > 0;
      if (!pending && uint64_t(logLines()) >= now.taken)
        break;
      cpubench::runEventLoopFor(std::chrono::milliseconds(5));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start)
        .count();
  }
};

void BM_IrqdemoIdle(benchmark::State &state) {
  for (auto _ : state) {
    Demo demo;
    cpubench::report(
        state, cpubench::measureCpu(std::chrono::seconds(state.range(0))));
    demo.window->close();
  }
}
BENCHMARK(BM_IrqdemoIdle)
    ->Arg(10)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_IrqdemoTimer(benchmark::State &state) {
  for (auto _ : state) {
    Demo demo;
    demo.type(QStringLiteral("SFrequency"), QStringLiteral("1000"));
    demo.tick(QStringLiteral("Timer_allow"));
    demo.click(QStringLiteral("SetIRQ"));
    const qsizetype linesBefore = demo.logLines();
    const auto switchesBefore = cpubench::contextSwitches();
    const auto share =
        cpubench::measureCpu(std::chrono::seconds(state.range(0)));
    const auto switchesAfter = cpubench::contextSwitches();
    const double lines = double(demo.logLines() - linesBefore);
    cpubench::report(state, share);
    state.counters["lines"] = lines;
    state.counters["cpu_us_per_interrupt"] =
        share.processUsPerS * share.seconds / lines;
    state.counters["voluntary_switches_per_interrupt"] =
        (switchesAfter.voluntary - switchesBefore.voluntary) / lines;
    state.counters["involuntary_switches_per_interrupt"] =
        (switchesAfter.involuntary - switchesBefore.involuntary) / lines;
    state.counters["raised"] = double(demo.counts().raised);
    state.counters["merged"] = double(demo.counts().merged);
    state.counters["boxes"] = double(demo.boxes.count());
    demo.window->close();
  }
}
BENCHMARK(BM_IrqdemoTimer)
    ->Arg(10)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The value below which the given share of the values lie; -1 for none.
double percentile(std::vector<double> values, double share) {
  if (values.empty())
    return -1;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<size_t>(share * double(values.size() - 1));
  return values[at];
}

// Posts a call to the window's thread every 10 ms and records how long each
// took to run there.
class ResponseProbe {
public:
  explicit ResponseProbe(QObject *window) : window_(window) {
    thread_ = std::thread([this] { run(); });
  }
  ~ResponseProbe() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }
  // Milliseconds; calls that had not run by the end count up to the end.
  std::vector<double> latencies() {
    std::lock_guard lock(mutex_);
    return latencies_;
  }

private:
  void run() {
    while (!stop_) {
      const auto posted = Clock::now();
      QMetaObject::invokeMethod(
          window_,
          [this, posted] {
            const std::chrono::duration<double, std::milli> took =
                Clock::now() - posted;
            std::lock_guard lock(mutex_);
            latencies_.push_back(took.count());
          },
          Qt::QueuedConnection);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  QObject *window_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<double> latencies_;
  std::thread thread_;
};

void BM_IrqdemoComparators(benchmark::State &state) {
  for (auto _ : state) {
    Demo demo("[[device]]\nname = \"EXAM_COUNTER\"\ntype = \"MV-CT24\"\n"
              "counter_rates = [1000000, 1000000, 1000000]\n");
    for (int n = 0; n < 3; ++n) {
      demo.type(QStringLiteral("CNT%1_Range").arg(n), QStringLiteral("99"));
      demo.type(QStringLiteral("CMP0%1_SetReg").arg(n), QStringLiteral("50"));
      demo.tick(QStringLiteral("CMP0%1_IRQAllow").arg(n));
      demo.click(QStringLiteral("Set%1").arg(n));
    }
    const qsizetype linesBefore = demo.logLines();
    auto probe = std::make_unique<ResponseProbe>(demo.window.get());
    const auto share =
        cpubench::measureCpu(std::chrono::seconds(state.range(0)));
    probe->stop();
    const qsizetype linesAtEnd = demo.logLines();
    // No further interrupt; every one raised so far is either pending in
    // the card's queue, on its way to the log, or merged.
    Mv_Config_Ability_Generate_IRQ(DriverHandle, 0, 0);
    const auto raisedBy = demo.counts();
    const double catchUpMs = demo.catchUp();
    const auto latencies = probe->latencies();
    // Since the device opened: the log has no other lines.
    const double raised = double(raisedBy.raised);
    const double lines = double(demo.logLines());
    cpubench::report(state, share);
    state.counters["raised"] = raised;
    state.counters["merged"] = double(raisedBy.merged);
    state.counters["logged"] = lines;
    state.counters["logged_pct"] = 100.0 * lines / raised;
    state.counters["catch_up_ms"] = catchUpMs;
    state.counters["lines_per_s"] =
        double(linesAtEnd - linesBefore) / share.seconds;
    state.counters["answer_max_ms"] = percentile(latencies, 1.0);
    state.counters["answer_p99_ms"] = percentile(latencies, 0.99);
    state.counters["answers_over_50ms"] = double(std::count_if(
        latencies.begin(), latencies.end(), [](double ms) { return ms > 50; }));
    state.counters["boxes"] = double(demo.boxes.count());
    demo.window->close();
  }
}
BENCHMARK(BM_IrqdemoComparators)
    ->Arg(10)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
