/*
 * Moves the card's virtual time from a helper thread while the calling thread runs an event loop
 * or an action. The two threads share an atomic flag, and the helper is joined before the function
 * returns, so the locals it refers to outlive it. run() holds time back when interrupts pile up;
 * whileTimeRuns() doesn't.
 */
#include "InterruptClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "MvSim.h"

using namespace std::chrono_literals;

InterruptClock::InterruptClock(int32_t handle, int64_t stepMs,
                               size_t maxPending)
    : handle_(handle), stepMs_(stepMs), maxPending_(maxPending) {}

bool InterruptClock::run(int64_t cardMs, const std::function<bool()> &done,
                         int timeoutMs) {
  QElapsedTimer watch;
  watch.start();
  std::atomic<bool> stop{false};
  std::thread clock([&] {
    int64_t advanced = 0;
    while (!stop && advanced < cardMs) {
      // Without a pending count the clock thread ends early; the event loop still runs until
      // done() holds or the time is up.
      const auto pending = mvsim::pendingInterrupts(handle_);
      if (!pending)
        return;
      if (*pending >= maxPending_) {
        std::this_thread::sleep_for(200us);
        continue;
      }
      // The last step is cut to fit: 250 ms in steps of 100 advance by 100, 100 and 50.
      const int64_t step = std::min(stepMs_, cardMs - advanced);
      mvsim::advanceMs(double(step));
      advanced += step;
    }
  });

  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done() || watch.elapsed() > timeoutMs)
      loop.quit();
  });
  check.start(5);
  loop.exec();
  // Ends the clock even if cardMs has not been reached, since done() may hold sooner.
  stop = true;
  clock.join();
  elapsedMs_ = watch.elapsed();
  // Asked afresh, so a condition met just after the timeout still counts as success.
  return done();
}

bool InterruptClock::runUntil(int64_t cardMs, uint64_t taken, int timeoutMs) {
  const int32_t handle = handle_;
  return run(
      cardMs,
      [handle, taken] {
        const auto counts = mvsim::interruptCounts(handle);
        // A taken interrupt is logged by the hand-over that follows; once
        // all are taken, the worker waits again only after the last one.
        return counts && counts->taken >= taken &&
               mvsim::waitingCalls(handle).value_or(0) > 0;
      },
      timeoutMs);
}

void InterruptClock::whileTimeRuns(const std::function<void()> &action) {
  std::atomic<bool> finished{false};
  std::thread clock([&] {
    while (!finished) {
      mvsim::advanceMs(10);
      std::this_thread::sleep_for(1ms);
    }
  });
  action();
  finished = true;
  clock.join();
}
