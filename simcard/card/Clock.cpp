/*
 * Keeps simulated time and a queue of events ordered by due time. In real mode the clock's own
 * thread sleeps until the first event is due and runs it; in virtual mode that thread stays idle
 * and advance() runs the events on its caller's thread. Both go through runEvent(), which releases
 * mutex_ around the event's function, so events may call back into the clock.
 */
#include "Clock.h"

#include <algorithm>
#include <cmath>

namespace simcard {

Clock::Clock() : realBase_(std::chrono::steady_clock::now()) {
  thread_ = std::thread([this] { schedulerLoop(); });
}

Clock::~Clock() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Clock::configure(Mode mode, double speed) {
  {
    std::lock_guard lock(mutex_);
    mode_ = mode;
    // speed_ is a divisor later on, so zero, negative, infinite and NaN values fall back to 1.0.
    speed_ = (speed > 0 && std::isfinite(speed)) ? speed : 1.0;
    realBase_ = std::chrono::steady_clock::now();
    virtualNow_ = 0;
    queue_.clear();
  }
  wake_.notify_all();
}

Clock::Mode Clock::mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

double Clock::speed() const {
  std::lock_guard lock(mutex_);
  return speed_;
}

SimTime Clock::nowLocked() const {
  if (mode_ == Mode::Virtual)
    return virtualNow_;
  const auto elapsed = std::chrono::steady_clock::now() - realBase_;
  const double nanos =
      std::chrono::duration<double, std::nano>(elapsed).count() * speed_;
  return static_cast<SimTime>(nanos);
}

SimTime Clock::now() const {
  std::lock_guard lock(mutex_);
  return nowLocked();
}

// Inverse of nowLocked() in real mode: at speed 2.0 a deadline of 4 s lies 2 s after realBase_.
std::chrono::steady_clock::time_point Clock::toRealTime(SimTime t) const {
  std::lock_guard lock(mutex_);
  // Far deadlines are clamped so that the conversion cannot overflow.
  const double realNanos =
      std::min(static_cast<double>(t) / speed_, 1e17);
  return realBase_ + std::chrono::nanoseconds(static_cast<int64_t>(realNanos));
}

void Clock::advance(SimTime dt) {
  std::unique_lock lock(mutex_);
  if (mode_ != Mode::Virtual || dt < 0)
    return;
  const SimTime target = virtualNow_ + dt;
  // The queue is looked at afresh each round because an event may schedule others: from 100,
  // advance(50) also runs one added on the way for 130.
  while (!queue_.empty() && queue_.begin()->first <= target) {
    auto it = queue_.begin();
    // Keeps time from running backwards when an event was scheduled for a moment already past.
    virtualNow_ = std::max(virtualNow_, it->first);
    runEvent(lock, it);
  }
  virtualNow_ = target;
  lock.unlock();
  notifyListeners();
}

Clock::EventId Clock::schedule(SimTime at, std::function<void()> fn) {
  EventId id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    queue_.emplace(at, Event{id, std::move(fn)});
  }
  wake_.notify_all();
  return id;
}

void Clock::cancel(EventId id) {
  std::unique_lock lock(mutex_);
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->second.id == id) {
      queue_.erase(it);
      break;
    }
  }
  // An event cancelling itself must not wait for its own end. Other callers must not hold a lock
  // the running event needs, or neither gets on.
  eventDone_.wait(lock, [&] {
    return runningId_ != id || runningThread_ == std::this_thread::get_id();
  });
}

void Clock::addListener(const std::weak_ptr<ClockListener> &listener) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [](const auto &l) { return l.expired(); });
  listeners_.push_back(listener);
}

void Clock::notifyListeners() {
  std::vector<std::weak_ptr<ClockListener>> listeners;
  {
    std::lock_guard lock(mutex_);
    listeners = listeners_;
  }
  // Called without the clock's lock: listeners take their own locks.
  for (const auto &weak : listeners) {
    if (auto listener = weak.lock())
      listener->clockAdvanced();
  }
}

// Runs one due event with the lock released, marking it as running so that
// cancel() can wait for it to end.
void Clock::runEvent(std::unique_lock<std::mutex> &lock, Queue::iterator it) {
  Event event = std::move(it->second);
  // Erased before the lock is released, since the iterator may not survive what other threads do
  // to the queue meanwhile.
  queue_.erase(it);
  runningId_ = event.id;
  runningThread_ = std::this_thread::get_id();
  lock.unlock();
  event.fn();
  lock.lock();
  runningId_ = 0;
  runningThread_ = {};
  eventDone_.notify_all();
}

void Clock::schedulerLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (mode_ == Mode::Virtual || queue_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const SimTime due = queue_.begin()->first;
    if (nowLocked() >= due) {
      runEvent(lock, queue_.begin());
      continue;
    }
    const double realNanos =
        std::min(static_cast<double>(due) / speed_, 1e17);
    const auto wakeAt =
        realBase_ + std::chrono::nanoseconds(static_cast<int64_t>(realNanos));
    // An earlier event or a new configuration ends this wait through wake_, and the loop then
    // works out the deadline again.
    wake_.wait_until(lock, wakeAt);
  }
}

} // namespace simcard
