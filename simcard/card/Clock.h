// The card's one clock: real time, real time scaled by a speed factor, or a
// virtual time that only moves when advance() is called.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace simcard {

// Simulated time in nanoseconds since the clock was (re)configured.
using SimTime = int64_t;
constexpr SimTime kNanosPerSecond = 1'000'000'000;
constexpr SimTime kNanosPerMilli = 1'000'000;
// The latest time the clock reaches, 2^62 ns (about 146 years): every
// deadline the card reckons from it (a wait's limit, a block's end) still
// fits the count.
constexpr SimTime kLatestTime = SimTime{1} << 62;

// Told whenever virtual time moves, so that a thread blocked in waitUntil()
// re-checks its condition and deadline.
class ClockListener {
public:
  virtual ~ClockListener() = default;
  virtual void clockAdvanced() = 0;
};

class Clock {
public:
  enum class Mode { Real, Virtual };
  using EventId = uint64_t;
  using RealTime = std::chrono::steady_clock::time_point;

  Clock();
  ~Clock();
  Clock(const Clock &) = delete;
  Clock &operator=(const Clock &) = delete;

  // Sets the mode and, for real time, the speed factor (2.0 runs the card
  // twice as fast as the wall clock). Simulated time starts again at 0 and
  // every scheduled event is dropped.
  void configure(Mode mode, double speed = 1.0);
  Mode mode() const;
  double speed() const;

  SimTime now() const;

  enum class Advance {
    Done,
    NotVirtual, // the clock runs in real time
    TooFar,     // dt is negative or would carry time past kLatestTime
    UnderWay    // another advance runs (on another thread, or the caller's
                // own, from an event it runs)
  };
  // Virtual mode only: moves time forward by dt, running every event that
  // falls due on the way in time order on the calling thread. One advance
  // at a time: time only moves forward, and only the advancing thread
  // moves it.
  Advance advance(SimTime dt);

  // Runs fn at simulated time `at` (at once if that has passed): on the
  // clock's own thread in real mode, inside advance() in virtual mode.
  EventId schedule(SimTime at, std::function<void()> fn);
  // Removes a scheduled event. When it returns, the event's function is not
  // running (unless cancel is called from inside it) and will not run.
  void cancel(EventId id);

  void addListener(const std::weak_ptr<ClockListener> &listener);

  // For the card's end, as the process exits: from now on cancel() and
  // stop() wait for a running event at most until `deadline` (its thread
  // may have been ended inside it, or it may never return).
  void limitWaits(RealTime deadline);
  // Ends the clock's thread (waiting for it within the limit); events
  // scheduled later never run on it.
  void stop();

  // Real mode: when simulated time t falls on the wall clock (far times
  // clamped to a century or so ahead).
  RealTime toRealTime(SimTime t) const;

  // Blocks on cv (whose mutex lock holds) until pred() is true or simulated
  // time reaches deadline. Returns pred().
  template <class Pred>
  bool waitUntil(std::unique_lock<std::mutex> &lock,
                 std::condition_variable &cv, SimTime deadline, Pred pred) {
    return waitUntil(lock, cv, deadline, RealTime::max(), pred);
  }
  // The same, but never past `realDeadline` on the wall clock either, so
  // that a virtual or very slow clock cannot keep a caller for ever.
  template <class Pred>
  bool waitUntil(std::unique_lock<std::mutex> &lock,
                 std::condition_variable &cv, SimTime deadline,
                 RealTime realDeadline, Pred pred) {
    if (mode() == Mode::Real)
      return cv.wait_until(lock, std::min(toRealTime(deadline), realDeadline),
                           pred);
    while (!pred()) {
      if (now() >= deadline || std::chrono::steady_clock::now() >= realDeadline)
        return false;
      if (realDeadline == RealTime::max())
        cv.wait(lock);
      else
        cv.wait_until(lock, realDeadline);
    }
    return true;
  }

private:
  struct Event {
    EventId id;
    std::function<void()> fn;
  };
  using Queue = std::multimap<SimTime, Event>;

  SimTime nowLocked() const;
  void schedulerLoop();
  void runEvent(std::unique_lock<std::mutex> &lock, Queue::iterator it);
  bool eventEnded(EventId id) const;
  void notifyListeners();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable eventDone_;
  Mode mode_ = Mode::Real;
  double speed_ = 1.0;
  std::chrono::steady_clock::time_point realBase_;
  SimTime virtualNow_ = 0;
  Queue queue_;
  EventId nextId_ = 1;
  EventId runningId_ = 0;
  std::thread::id runningThread_;
  std::vector<std::weak_ptr<ClockListener>> listeners_;
  bool advancing_ = false;
  uint64_t epoch_ = 0; // counts configure() calls
  bool stopping_ = false;
  bool threadEnded_ = false;
  std::condition_variable threadDone_;
  RealTime endDeadline_ = RealTime::max();
  std::thread thread_;
};

} // namespace simcard
