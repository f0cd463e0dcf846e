// Card time for an interrupt waiter under the virtual clock: a thread of its
// own moves the clock on in steps while the calling thread runs its event
// loop, which serves the waiter's hand-overs. A step is taken only while few
// interrupts are pending, so the card's queue never fills and nothing is
// merged: time runs as fast as the waiter and the window keep up.
#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <functional>

class InterruptClock {
public:
  explicit InterruptClock(int32_t handle, int64_t stepMs = 100,
                          size_t maxPending = 1000);
  InterruptClock(const InterruptClock &) = delete;
  InterruptClock &operator=(const InterruptClock &) = delete;

  // Moves card time on by `cardMs` and runs the event loop until `done`
  // holds (checked every few milliseconds), or until `timeoutMs` of real
  // time have passed. Returns `done()`.
  bool run(int64_t cardMs, const std::function<bool()> &done,
           int timeoutMs = 600000);
  // The same, done when `taken` interrupts have been taken from the card
  // and the event loop has nothing left to do.
  bool runUntil(int64_t cardMs, uint64_t taken, int timeoutMs = 600000);

  // Real time that the last run took.
  double elapsedSeconds() const { return elapsedMs_ / 1000.0; }

  // Runs `action` (closing a window whose worker waits in virtual time)
  // while card time moves on from another thread.
  template <class Widget> static void closeWhileRunning(Widget &window) {
    whileTimeRuns([&window] { window.close(); });
  }
  static void whileTimeRuns(const std::function<void()> &action);

private:
  int32_t handle_;
  int64_t stepMs_;
  size_t maxPending_;
  qint64 elapsedMs_ = 0;
};
