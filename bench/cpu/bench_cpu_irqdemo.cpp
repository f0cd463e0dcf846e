// irqdemo's cost in CPU, against the simulated card in real time:
// - BM_IrqdemoIdle/S: S seconds with no interrupt;
// - BM_IrqdemoTimer/S: S seconds of the interrupt timer at 1000 Hz: CPU of
//   the whole process and of the window's thread, and CPU microseconds per
//   interrupt logged;
// - BM_IrqdemoComparators/S: comparator 0 of counters 0, 1 and 2 at
//   10,000 Hz each (counters at 1,000,000 pulses/s, range 99, comparator
//   50) for S seconds: the share of the raised interrupts that reach the
//   log, and how long the window's thread takes to run a call posted to it
//   from another thread (every 10 ms).
//
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24'
//   build/default/bin/bench_cpu_irqdemo
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "LogMemo.h"
#include "MessageRecorder.h"
#include "ProcessCpu.h"
#include "ScriptedCard.h"
#include "exmaple_counter_form.h"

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
  simcard::control::InterruptCounts counts() const {
    return simcard::control::interruptCounts(DriverHandle)
        .value_or(simcard::control::InterruptCounts{});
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
BENCHMARK(BM_IrqdemoIdle)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

void BM_IrqdemoTimer(benchmark::State &state) {
  for (auto _ : state) {
    Demo demo;
    demo.type(QStringLiteral("SFrequency"), QStringLiteral("1000"));
    demo.tick(QStringLiteral("Timer_allow"));
    demo.click(QStringLiteral("SetIRQ"));
    const qsizetype linesBefore = demo.logLines();
    const auto share =
        cpubench::measureCpu(std::chrono::seconds(state.range(0)));
    const double lines = double(demo.logLines() - linesBefore);
    cpubench::report(state, share);
    state.counters["lines"] = lines;
    state.counters["cpu_us_per_interrupt"] =
        share.processUsPerS * share.seconds / lines;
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
    const auto before = demo.counts();
    const qsizetype linesBefore = demo.logLines();
    auto probe = std::make_unique<ResponseProbe>(demo.window.get());
    const auto share =
        cpubench::measureCpu(std::chrono::seconds(state.range(0)));
    probe->stop();
    // The interrupts raised up to now that the log will hold: the worker
    // still hands over what it took; the pending ones are not counted.
    const auto after = demo.counts();
    cpubench::runEventLoopFor(std::chrono::milliseconds(200));
    const auto latencies = probe->latencies();
    const double raised = double(after.raised - before.raised);
    const double lines = double(demo.logLines() - linesBefore);
    cpubench::report(state, share);
    state.counters["raised"] = raised;
    state.counters["merged"] = double(after.merged - before.merged);
    state.counters["logged"] = lines;
    state.counters["logged_pct"] = 100.0 * std::min(lines, raised) / raised;
    state.counters["lines_per_s"] = lines / share.seconds;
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
