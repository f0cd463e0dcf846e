#include "Handover.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// A request that follows the previous one's end this closely belongs to a
// flood: the owner thread stays for the next one instead of going back to
// its event loop, which saves the event loop's round for every request.
constexpr auto kFloodGap = std::chrono::microseconds(200);
// How long the owner thread stays awake for the next request of a flood
// before it sleeps until the request wakes it.
constexpr auto kAwakeGap = std::chrono::microseconds(50);
// The longest the owner thread serves a flood before its event loop gets a
// turn again (paints, input, timers).
constexpr auto kLongestBurst = std::chrono::milliseconds(4);

} // namespace

// What the worker and the owner thread share. It outlives the Handover as
// long as a posted call still refers to it, so that a call that runs or is
// dropped late finds it.
class Handover::State {
public:
  std::mutex mutex;
  // Two conditions, so that a wake-up reaches only the side it concerns: the
  // owner thread waits for requests (and for serveUntil's end), the workers
  // for their request's end or for their turn to make one. The worker whose
  // request was served is woken with the lock still held: it then mostly
  // takes over the owner thread's core, which costs less than waking it on
  // another one; the other notifications follow the lock's release.
  std::condition_variable toOwner;
  std::condition_variable toWorkers;

  // The one request in flight: the worker's work, its ticket and where it
  // stands. Further requesters wait until it is finished.
  const std::function<void()> *work = nullptr;
  uint64_t ticket = 0;
  uint64_t nextTicket = 1;
  bool running = false;
  bool served = false;
  bool dropped = false;
  bool stopped = false;
  std::exception_ptr error;
  // When the request in flight was made, and when the last one was served
  // (the owner thread's own: read and written there only).
  Clock::time_point requestedAt;
  Clock::time_point servedAt;
  // The owner thread is waiting for the next request of a flood: a new
  // request needs no posted call to reach it.
  bool ownerStays = false;

  bool servable() const { return work && !running && !served && !dropped; }

  // Owner thread, lock held: runs the request in flight, with the lock
  // released meanwhile so that the work may itself use the hand-over.
  // Returns with the lock released.
  void serve(std::unique_lock<std::mutex> &lock) {
    if (!servable()) {
      lock.unlock();
      return;
    }
    running = true;
    const std::function<void()> &current = *work;
    lock.unlock();
    std::exception_ptr thrown;
    try {
      current();
    } catch (...) {
      thrown = std::current_exception();
    }
    lock.lock();
    running = false;
    served = true;
    error = thrown;
    toWorkers.notify_all();
    lock.unlock();
  }

  // Owner thread, lock held: serves the request in flight and, while
  // requests come in a flood, the ones that follow, for a bounded time.
  // The lock may be released on return (`lock` tells).
  // Every request is still served one by one, each worker waiting for its
  // own; only the owner thread's way to the next one is shorter.
  void serveFlood(std::unique_lock<std::mutex> &lock) {
    const Clock::time_point burstEnd = Clock::now() + kLongestBurst;
    while (servable()) {
      // Whether to stay is settled before the worker is released: its next
      // request must find it settled, or it would post a call that the
      // owner thread then has to take from its event queue for nothing.
      const bool stay =
          requestedAt - servedAt < kFloodGap && Clock::now() < burstEnd;
      ownerStays = stay;
      serve(lock);
      servedAt = Clock::now();
      if (!stay)
        return;
      lock.lock();
      awaitNextRequest(lock);
      ownerStays = false;
    }
  }

  // Owner thread, lock held: waits up to kFloodGap for the next request of
  // a flood. It first stays awake for a moment, giving its core up to
  // others between looks: the worker's next request usually follows within
  // microseconds, and waking a sleeping thread costs more than that.
  void awaitNextRequest(std::unique_lock<std::mutex> &lock) {
    const auto ready = [this] { return servable() || stopped; };
    awaitAwake(lock, ready);
    toOwner.wait_for(lock, kFloodGap, ready);
  }

  // Lock held: waits up to kAwakeGap for ready() without sleeping, giving
  // the core up to others between looks.
  template <class Ready>
  void awaitAwake(std::unique_lock<std::mutex> &lock, const Ready &ready) {
    const Clock::time_point awakeUntil = Clock::now() + kAwakeGap;
    while (!ready() && Clock::now() < awakeUntil) {
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
    }
  }

  // Lock held: the request in flight is over for its worker.
  bool requestEnded() const {
    return served || dropped || (stopped && !running);
  }

  // A posted call for `ticket` was destroyed without running: its request
  // can no longer reach the owner thread.
  void drop(uint64_t dropped_ticket) {
    {
      std::lock_guard lock(mutex);
      if (dropped_ticket != ticket || !servable())
        return;
      dropped = true;
    }
    toWorkers.notify_all();
  }

  void notifyAll() {
    toOwner.notify_all();
    toWorkers.notify_all();
  }
};

// The call handed to the poster. Running it serves the request in flight;
// destroying it unrun releases the worker.
class Handover::Delivery {
public:
  Delivery(std::shared_ptr<State> state, uint64_t ticket)
      : state_(std::move(state)), ticket_(ticket) {}
  ~Delivery() {
    if (!ran_)
      state_->drop(ticket_);
  }
  Delivery(const Delivery &) = delete;
  Delivery &operator=(const Delivery &) = delete;

  void operator()() {
    ran_ = true;
    std::unique_lock lock(state_->mutex);
    state_->serveFlood(lock);
  }

private:
  std::shared_ptr<State> state_;
  uint64_t ticket_;
  std::atomic<bool> ran_{false};
};

Handover::Handover(Poster poster)
    : owner_(std::this_thread::get_id()), state_(std::make_shared<State>()),
      poster_(std::move(poster)) {}

Handover::~Handover() { stop(); }

bool Handover::onOwnerThread() const {
  return std::this_thread::get_id() == owner_;
}

bool Handover::run(const std::function<void()> &work,
                   const std::function<bool()> &refuseIf) {
  State &s = *state_;
  std::unique_lock lock(s.mutex);
  if (onOwnerThread()) {
    if (s.stopped || (refuseIf && refuseIf()))
      return false;
    lock.unlock();
    work();
    return true;
  }

  s.toWorkers.wait(lock, [&] { return !s.work || s.stopped; });
  if (s.stopped || (refuseIf && refuseIf()))
    return false;
  const uint64_t ticket = s.nextTicket++;
  s.work = &work;
  s.ticket = ticket;
  s.served = false;
  s.dropped = false;
  s.error = nullptr;
  s.requestedAt = Clock::now();
  // An owner waiting in serveUntil() serves it without the posted call,
  // and so does one that stays for a flood's next request: it looks at the
  // request, under the lock, before it goes back to its event loop.
  const bool ownerStays = s.ownerStays;
  lock.unlock();
  s.toOwner.notify_all();

  if (!ownerStays) {
    try {
      auto delivery = std::make_shared<Delivery>(state_, ticket);
      poster_([delivery] { (*delivery)(); });
    } catch (...) {
      // The call never reached the owner thread; the delivery, destroyed on
      // the way out, has marked the request dropped.
    }
  }

  lock.lock();
  // An owner that stays for a flood serves the request within
  // microseconds: the worker looks for the end awake for that long before
  // it sleeps, which spares a sleeping thread's wake-up on either side.
  if (ownerStays)
    s.awaitAwake(lock, [&] { return s.requestEnded(); });
  s.toWorkers.wait(lock, [&] { return s.requestEnded(); });
  const bool ran = s.served;
  const std::exception_ptr error = s.error;
  s.work = nullptr;
  s.ticket = 0;
  s.error = nullptr;
  lock.unlock();
  // Another worker may be waiting for its turn to make a request.
  s.toWorkers.notify_all();
  if (error)
    std::rethrow_exception(error);
  return ran;
}

void Handover::serveUntil(const std::function<bool()> &done) {
  State &s = *state_;
  const bool mayServe = onOwnerThread();
  std::unique_lock lock(s.mutex);
  while (!done()) {
    if (mayServe && s.servable()) {
      s.serve(lock);
      lock.lock();
    } else {
      s.toOwner.wait(lock);
    }
  }
}

void Handover::update(const std::function<void()> &change) {
  {
    std::lock_guard lock(state_->mutex);
    change();
  }
  state_->notifyAll();
}

void Handover::stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
  }
  state_->notifyAll();
}

} // namespace platform
