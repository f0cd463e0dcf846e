// What the CPU benchmarks measure of the process that hosts a program's
// window: the CPU time of the whole process and of the calling thread, and
// the resident memory. Each benchmark executable hosts one program's window
// with its simulated card, as the program itself does; run them on a
// virtual X server (xvfb-run, QT_QPA_PLATFORM=xcb) so that the window
// really paints.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

namespace cpubench {

// Scripting a card keeps its journal in memory for the tests that read it;
// a program keeps none, and neither does the card the benchmarks measure.
inline const std::string AsAProgramHasIt = "[card]\nmemory_journal = 0\n";

inline double cpuSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// CPU time of every thread of the process, the card's included.
inline double processCpuSeconds() {
  return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}
// CPU time of the calling thread (the window's thread when called there).
inline double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

inline double residentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stod(line.substr(6)) * 1024;
  }
  return 0;
}

inline void runEventLoopFor(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

// The process CPU and the window's thread CPU over `duration` of the event
// loop, as microseconds of CPU per second of real time.
struct CpuShare {
  double processUsPerS = 0;
  double windowThreadUsPerS = 0;
  double seconds = 0;
};

inline CpuShare measureCpu(std::chrono::milliseconds duration) {
  const auto start = std::chrono::steady_clock::now();
  const double process = processCpuSeconds();
  const double window = threadCpuSeconds();
  runEventLoopFor(duration);
  CpuShare share;
  share.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  share.processUsPerS = (processCpuSeconds() - process) * 1e6 / share.seconds;
  share.windowThreadUsPerS =
      (threadCpuSeconds() - window) * 1e6 / share.seconds;
  return share;
}

inline void report(benchmark::State &state, const CpuShare &share) {
  state.counters["cpu_pct"] = share.processUsPerS / 1e4;
  state.counters["window_thread_pct"] = share.windowThreadUsPerS / 1e4;
  state.counters["seconds"] = share.seconds;
}

} // namespace cpubench
