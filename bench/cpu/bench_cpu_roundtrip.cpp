// The floor under irqdemo's hand-over: two plain threads that hand a turn
// to each other with std::mutex and std::condition_variable, nothing else.
// - BM_PacedRoundTrip: one thread sleeps 1 ms (as the worker waits for the
//   next timer interrupt), then hands the turn over and waits for it back:
//   three thread wake-ups per round, as each interrupt at 1000 Hz costs.
//   Reports the process CPU and the thread switches per round (voluntary:
//   a thread went to sleep, involuntary: it was preempted).
// - BM_RoundTrip: rounds back to back: the most hand-overs a second that
//   two threads can make on this machine.
// - BM_PacedEventLoopRoundTrip: the same paced round, but the turn reaches
//   the other thread as a call queued to its Qt event loop, where it sleeps
//   between rounds, as irqdemo's window thread does; the call hands the turn
//   back through the condition variable. The floor of a hand-over into a
//   window's thread, without any window.
//
//   build/default/bin/bench_cpu_roundtrip
#include <QCoreApplication>
#include <QObject>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ContextSwitches.h"
#include "ProcessCpu.h"

namespace {

class TurnPair {
public:
  TurnPair()
      : other_([this] {
          std::unique_lock lock(mutex_);
          for (;;) {
            changed_.wait(lock, [this] { return turn_ == 1 || stop_; });
            if (stop_)
              return;
            turn_ = 0;
            changed_.notify_all();
          }
        }) {}
  ~TurnPair() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      changed_.notify_all();
    }
    other_.join();
  }
  void roundTrip() {
    std::unique_lock lock(mutex_);
    turn_ = 1;
    changed_.notify_all();
    changed_.wait(lock, [this] { return turn_ == 0; });
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int turn_ = 0;
  bool stop_ = false;
  std::thread other_;
};

// CPU and thread switches per round since `cpuBefore` and `switchesBefore`;
// read while every thread of the rounds is alive, since a thread's switches
// go with it.
void reportRounds(benchmark::State &state, double cpuBefore,
                  const cpubench::ContextSwitches &switchesBefore,
                  double rounds) {
  const auto switchesAfter = cpubench::contextSwitches();
  state.counters["cpu_us_per_round"] =
      (cpubench::processCpuSeconds() - cpuBefore) * 1e6 / rounds;
  state.counters["voluntary_switches_per_round"] =
      (switchesAfter.voluntary - switchesBefore.voluntary) / rounds;
  state.counters["involuntary_switches_per_round"] =
      (switchesAfter.involuntary - switchesBefore.involuntary) / rounds;
}

void BM_PacedRoundTrip(benchmark::State &state) {
  TurnPair pair;
  const double cpuBefore = cpubench::processCpuSeconds();
  const auto switchesBefore = cpubench::contextSwitches();
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pair.roundTrip();
  }
  reportRounds(state, cpuBefore, switchesBefore, double(state.iterations()));
}
BENCHMARK(BM_PacedRoundTrip)
    ->Iterations(5000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_RoundTrip(benchmark::State &state) {
  TurnPair pair;
  for (auto _ : state)
    pair.roundTrip();
  state.counters["rounds_per_s"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoundTrip)
    ->Iterations(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// A thread that, round after round, sleeps 1 ms, queues a call to `target`'s
// event loop and waits until the call has run there.
class PacedPoster {
public:
  explicit PacedPoster(QObject *target)
      : target_(target), thread_([this] { run(); }) {}
  // Releases a round still waiting for its call; the call, still queued,
  // goes with the target.
  ~PacedPoster() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  // Event-loop thread: how many calls have run.
  int64_t served() const { return served_; }

private:
  void run() {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::unique_lock lock(mutex_);
      if (stop_)
        return;
      turn_ = 1;
      // Posted outside the lock, so that the woken thread finds it free.
      lock.unlock();
      QMetaObject::invokeMethod(
          target_, [this] { serve(); }, Qt::QueuedConnection);
      lock.lock();
      changed_.wait(lock, [this] { return turn_ == 0 || stop_; });
    }
  }
  void serve() {
    ++served_;
    std::lock_guard lock(mutex_);
    turn_ = 0;
    changed_.notify_all();
  }

  QObject *target_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int turn_ = 0;
  bool stop_ = false;
  int64_t served_ = 0;
  std::thread thread_;
};

void BM_PacedEventLoopRoundTrip(benchmark::State &state) {
  int argc = 1;
  char name[] = "bench_cpu_roundtrip";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QObject target;
  PacedPoster poster(&target);
  const double cpuBefore = cpubench::processCpuSeconds();
  const auto switchesBefore = cpubench::contextSwitches();
  int64_t rounds = 0;
  for (auto _ : state) {
    while (poster.served() == rounds)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    rounds = poster.served();
  }
  // Reported while the poster's thread is alive.
  reportRounds(state, cpuBefore, switchesBefore, double(rounds));
}
BENCHMARK(BM_PacedEventLoopRoundTrip)
    ->Iterations(5000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
