#include "Clock.h"

#include <algorithm>
#include <cmath>

namespace simcard {

namespace {

// Runs `fn` when it goes out of scope, also while a thread is unwound: a
// thread ended inside an event (pthread_exit, as an interpreter ends a
// foreign thread that calls into it while it exits) still reports the end.
template <class Fn> class AtScopeEnd {
public:
  explicit AtScopeEnd(Fn fn) : fn_(std::move(fn)) {}
  AtScopeEnd(const AtScopeEnd &) = delete;
  AtScopeEnd &operator=(const AtScopeEnd &) = delete;
  ~AtScopeEnd() { fn_(); }

private:
  Fn fn_;
};

// Waits on cv until pred() holds or the deadline passes (none: max()).
template <class Pred>
bool waitBy(std::unique_lock<std::mutex> &lock, std::condition_variable &cv,
            Clock::RealTime deadline, Pred pred) {
  if (deadline == Clock::RealTime::max()) {
    cv.wait(lock, pred);
    return true;
  }
  return cv.wait_until(lock, deadline, pred);
}

} // namespace

Clock::Clock() : realBase_(std::chrono::steady_clock::now()) {
  thread_ = std::thread([this] {
    const AtScopeEnd ended([this] {
      std::lock_guard lock(mutex_);
      threadEnded_ = true;
      threadDone_.notify_all();
    });
    schedulerLoop();
  });
}

Clock::~Clock() { stop(); }

void Clock::limitWaits(RealTime deadline) {
  std::lock_guard lock(mutex_);
  endDeadline_ = std::min(endDeadline_, deadline);
}

void Clock::stop() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  if (!thread_.joinable())
    return;
  // Called from an event on the clock's own thread (exit() inside a data
  // callback), or the thread does not end in time: it is left to the
  // process's end, with the clock it uses.
  if (thread_.get_id() == std::this_thread::get_id() ||
      !waitBy(lock, threadDone_, endDeadline_,
              [this] { return threadEnded_; })) {
    thread_.detach();
    return;
  }
  lock.unlock();
  thread_.join();
}

void Clock::configure(Mode mode, double speed) {
  {
    std::lock_guard lock(mutex_);
    mode_ = mode;
    speed_ = (speed > 0 && std::isfinite(speed)) ? speed : 1.0;
    realBase_ = std::chrono::steady_clock::now();
    virtualNow_ = 0;
    queue_.clear();
    ++epoch_;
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
  // A fast clock stops at its latest time (after 1.3 hours at a million
  // times the wall clock's speed) rather than overflow.
  return static_cast<SimTime>(
      std::min(nanos, static_cast<double>(kLatestTime)));
}

SimTime Clock::now() const {
  std::lock_guard lock(mutex_);
  return nowLocked();
}

std::chrono::steady_clock::time_point Clock::toRealTime(SimTime t) const {
  std::lock_guard lock(mutex_);
  // Far deadlines are clamped so that the conversion cannot overflow.
  const double realNanos = std::min(static_cast<double>(t) / speed_, 1e17);
  return realBase_ + std::chrono::nanoseconds(static_cast<int64_t>(realNanos));
}

Clock::Advance Clock::advance(SimTime dt) {
  std::unique_lock lock(mutex_);
  if (mode_ != Mode::Virtual)
    return Advance::NotVirtual;
  if (dt < 0 || dt > kLatestTime - virtualNow_)
    return Advance::TooFar;
  if (advancing_)
    return Advance::UnderWay;
  advancing_ = true;
  const AtScopeEnd done([&] {
    if (!lock.owns_lock())
      lock.lock();
    advancing_ = false;
  });
  const SimTime target = virtualNow_ + dt;
  const uint64_t epoch = epoch_;
  // An event may switch the clock or reset the card: time then begins
  // again at 0, and this advance ends there.
  while (epoch_ == epoch && !queue_.empty() &&
         queue_.begin()->first <= target) {
    auto it = queue_.begin();
    virtualNow_ = std::max(virtualNow_, it->first);
    runEvent(lock, it);
  }
  if (epoch_ == epoch)
    virtualNow_ = target;
  lock.unlock();
  notifyListeners();
  return Advance::Done;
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
  // While the card ends, a running event is waited for only until the end's
  // deadline.
  waitBy(lock, eventDone_, endDeadline_, [&] { return eventEnded(id); });
}

bool Clock::eventEnded(EventId id) const {
  return runningId_ != id || runningThread_ == std::this_thread::get_id();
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
  queue_.erase(it);
  runningId_ = event.id;
  runningThread_ = std::this_thread::get_id();
  lock.unlock();
  const AtScopeEnd ended([&] {
    lock.lock();
    runningId_ = 0;
    runningThread_ = {};
    eventDone_.notify_all();
  });
  event.fn();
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
    const double realNanos = std::min(static_cast<double>(due) / speed_, 1e17);
    const auto wakeAt =
        realBase_ + std::chrono::nanoseconds(static_cast<int64_t>(realNanos));
    wake_.wait_until(lock, wakeAt);
  }
}

} // namespace simcard
