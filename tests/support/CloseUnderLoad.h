// Helpers of the tests that close a program in the middle of its work many
// times: the number of runs and the seed of the random delays (fixed, but
// overridable to run longer), a stopwatch for each close, and the journal
// check that nothing used the device's handle after it was closed.
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <cstdint>
#include <random>
#include <vector>

#include "ScriptedCard.h"

class CloseUnderLoad {
public:
  // `runs` and `seed` unless MV_CLOSE_RUNS or MV_CLOSE_SEED say otherwise.
  CloseUnderLoad(const char *program, int runs, uint32_t seed);
  ~CloseUnderLoad();
  CloseUnderLoad(const CloseUnderLoad &) = delete;
  CloseUnderLoad &operator=(const CloseUnderLoad &) = delete;

  int runs() const { return runs_; }
  // A random delay of 0 .. maxMs milliseconds.
  int delayMs(int maxMs);

  // Closes through `close` and returns how long it took, in milliseconds;
  // the worst one is printed at the end.
  template <class Close> qint64 timeClose(Close &&close) {
    QElapsedTimer watch;
    watch.start();
    close();
    const qint64 ms = watch.elapsed();
    record(ms);
    return ms;
  }

  // Runs the event loop for `ms` milliseconds as the program's own loop
  // does, serving each event as it comes (QTest::qWait naps between its
  // rounds, which would throttle a worker's hand-overs).
  static void runEventLoop(int ms);

  // The calls of the journal that name `handle` after its successful
  // Mv_Close_Driver, as journal lines; "no close" when there is none.
  static QStringList
  callsAfterClose(const std::vector<mvsim::JournalEntry> &journal,
                  int32_t handle);

private:
  void record(qint64 ms);

  const char *program_;
  int runs_;
  uint32_t seed_;
  std::mt19937 random_;
  qint64 worstMs_ = 0;
  int closed_ = 0;
};
