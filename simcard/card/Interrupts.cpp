#include "Interrupts.h"

#include <algorithm>

#include "CounterBank.h"
#include "CounterSettings.h"
#include "Device.h"
#include "ErrorCodes.h"

namespace simcard {

Interrupts::Interrupts(Device &device)
    : device_(device), supported_(device.isCounter()),
      caughtUpTo_(device.clock().now()) {
  if (supported_)
    capacity_ = CounterSettings::fromDevice(device.config()).irqQueueCapacity;
  const CatalogueLimits::Range &hz = device.limits().timerHz;
  timer_ = IrqTimer(hz.low, hz.high);
}

Interrupts::~Interrupts() = default;

template <class Change> int32_t Interrupts::change(Change &&apply) {
  if (!supported())
    return MV_ERR_NOT_SUPPORTED;
  int32_t code;
  {
    std::lock_guard lock(device_.mutex());
    const SimTime now = device_.clock().now();
    catchUp(now);
    code = apply(now);
    sourcesChanged();
  }
  device_.notifyChanged();
  return code;
}

int32_t Interrupts::configure(int32_t enable, uint32_t mask) {
  if (!supported())
    return MV_ERR_NOT_SUPPORTED;
  if ((enable != 0 && enable != 1) || (mask & ~kValidMask))
    return MV_ERR_INVALID_ARGUMENT;
  return change([&](SimTime) {
    enable_ = enable;
    mask_ = mask;
    return MV_OK;
  });
}

int32_t Interrupts::configureTimer(const double *frequency, double *reserved) {
  if (!supported())
    return MV_ERR_NOT_SUPPORTED;
  if (!frequency)
    return MV_ERR_NULL_POINTER;
  const double hz = *frequency;
  return change([&](SimTime now) {
    // The scan takes the ticks of the old timer first.
    CounterBank &counters = device_.counters();
    counters.catchUpLocked(now);
    const int32_t code = timer_.configure(now, hz);
    if (code == MV_OK)
      counters.timerRestartedLocked();
    if (code == MV_OK && reserved)
      *reserved = timer_.frequency();
    return code;
  });
}

int32_t Interrupts::raise(uint32_t status) {
  return change([&](SimTime now) {
    tally_.lastRaisedAt = now;
    push(status);
    return MV_OK;
  });
}

std::optional<size_t> Interrupts::pending() {
  if (!supported())
    return std::nullopt;
  std::lock_guard lock(device_.mutex());
  catchUp(device_.clock().now());
  return queue_.size();
}

std::optional<int> Interrupts::waiting() {
  if (!supported())
    return std::nullopt;
  std::lock_guard lock(device_.mutex());
  return waiting_;
}

std::optional<InterruptTally> Interrupts::tally() {
  if (!supported())
    return std::nullopt;
  std::lock_guard lock(device_.mutex());
  catchUp(device_.clock().now());
  return tally_;
}

int32_t Interrupts::wait(int32_t limitMs, uint32_t *status, uint32_t *flag) {
  if (device_.removed())
    return waitRemoved(std::max(limitMs, 0));
  if (!supported())
    return MV_ERR_NOT_SUPPORTED;
  if (!status || !flag)
    return MV_ERR_NULL_POINTER;
  if (limitMs < 0)
    return MV_ERR_INVALID_ARGUMENT;
  Clock &clock = device_.clock();
  std::unique_lock lock(device_.mutex());
  const SimTime deadline = clock.now() + limitMs * kNanosPerMilli;
  // The limit holds in real time as well: under a virtual or very slow
  // clock the card's milliseconds may never pass, and the caller (a worker
  // that its window waits for when closing) must still get its turn back.
  const Clock::RealTime realDeadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    if (device_.closing())
      return device_.closingCode();
    const SimTime now = clock.now();
    catchUp(now);
    if (!queue_.empty()) {
      *status = queue_.front();
      *flag = 0;
      queue_.pop_front();
      ++tally_.taken;
      return MV_OK;
    }
    if (now >= deadline || std::chrono::steady_clock::now() >= realDeadline) {
      *status = 0;
      *flag = 1;
      return MV_OK;
    }
    const SimTime until = std::min(deadline, nextDue(now));
    ++waiting_;
    if (clock.mode() == Clock::Mode::Real)
      sleepUntil(lock, std::min(clock.toRealTime(until), realDeadline));
    else
      waitVirtual(lock, until, realDeadline);
    --waiting_;
  }
}

// A wait that begins on an unplugged device: no interrupt can come, so it
// waits out its limit as such a wait would, then tells that the device is
// gone; closing the handle ends it at once. A program that loops on the
// wait does not spin.
int32_t Interrupts::waitRemoved(int32_t limitMs) {
  Clock &clock = device_.clock();
  std::unique_lock lock(device_.mutex());
  const SimTime deadline = clock.now() + limitMs * kNanosPerMilli;
  const Clock::RealTime realDeadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  ++waiting_;
  while (!device_.handleClosed() && clock.now() < deadline &&
         std::chrono::steady_clock::now() < realDeadline) {
    if (clock.mode() == Clock::Mode::Real) {
      sleepUntil(lock, std::min(clock.toRealTime(deadline), realDeadline));
    } else {
      clock.waitUntil(lock, device_.changed(), deadline, realDeadline,
                      [&] { return device_.handleClosed(); });
    }
  }
  --waiting_;
  return MV_ERR_DEVICE_REMOVED;
}

// Every change that a waiting call looks at (a raised interrupt, a change
// of the sources, the device closing) wakes it through the device's word;
// a tick that falls due ends the sleep. Either way the caller looks again.
void Interrupts::sleepUntil(std::unique_lock<std::mutex> &lock,
                            Clock::RealTime until) {
  WakeWord &word = device_.changedWord();
  const uint32_t seen = word.value();
  lock.unlock();
  word.sleepUntil(seen, until);
  lock.lock();
}

// Virtual time moves only when advanced, which notifies the condition.
void Interrupts::waitVirtual(std::unique_lock<std::mutex> &lock, SimTime until,
                             Clock::RealTime realDeadline) {
  const uint64_t seen = generation_;
  device_.clock().waitUntil(lock, device_.changed(), until, realDeadline, [&] {
    return device_.closing() || !queue_.empty() || generation_ != seen;
  });
}

// The events of one source in (from, to], and the time of the first.
void Interrupts::addSource(std::vector<Source> &list, uint32_t bits,
                           const std::function<int64_t(SimTime)> &countUntil,
                           std::function<SimTime(int64_t)> time, SimTime from,
                           SimTime to) const {
  Source source{bits, countUntil(from), countUntil(to), kNever,
                std::move(time)};
  source.at = source.time(source.next);
  list.push_back(std::move(source));
}

// The sources that can raise an interrupt under the present enable, mask,
// timer and counter state. Valid while the lock is held.
std::vector<Interrupts::Source> Interrupts::sources(SimTime from,
                                                    SimTime to) const {
  std::vector<Source> list;
  if (enable_ != 1)
    return list;
  if ((mask_ & MV_IRQ_TIMER) && timer_.running()) {
    addSource(
        list, MV_IRQ_TIMER, [this](SimTime t) { return timer_.ticksUntil(t); },
        [this](int64_t j) { return timer_.tickTime(j); }, from, to);
  }
  if (!(mask_ & MV_IRQ_COMPARATORS))
    return list;
  const CounterBank &bank = device_.counters();
  for (int k = 0; k < 2; ++k) {
    for (int c = 0; c < MV_IRQ_CMP_COUNTERS; ++c) {
      const uint32_t bit = MV_IRQ_CMP_FIRST << (c + MV_IRQ_CMP_STRIDE * k);
      const Counter &counter = bank.counter(c);
      if (!(mask_ & bit) || !counter.comparatorAllowed(k))
        continue;
      addSource(
          list, MV_IRQ_COMPARATORS | bit,
          [&counter, k](SimTime t) { return counter.matchesUntil(k, t); },
          [&counter, k](int64_t j) { return counter.matchTime(k, j); }, from,
          to);
    }
  }
  return list;
}

SimTime Interrupts::nextDue(SimTime now) const {
  SimTime due = kNever;
  for (const Source &source : sources(now, now))
    due = std::min(due, source.at);
  return due;
}

// Adds an interrupt to the queue; a full queue folds it in.
void Interrupts::push(uint32_t status) {
  if (queue_.size() >= capacity_) {
    fold(status, 1);
    return;
  }
  ++tally_.raised;
  queue_.push_back(status);
}

// Folds `events` interrupts with these bits into the newest pending entry,
// so that the waiter still learns which sources fired; the tally counts
// them as merged. Only when the queue is full.
void Interrupts::fold(uint32_t bits, uint64_t events) {
  tally_.raised += events;
  tally_.merged += events;
  queue_.back() |= bits;
}

void Interrupts::catchUp(SimTime now) {
  if (!supported())
    return;
  if (now <= caughtUpTo_) {
    // The clock only goes back when it is configured anew.
    caughtUpTo_ = now;
    return;
  }
  std::vector<Source> list = sources(caughtUpTo_, now);
  caughtUpTo_ = now;
  for (;;) {
    SimTime at = kNever;
    for (const Source &source : list) {
      if (source.next < source.end)
        at = std::min(at, source.at);
    }
    if (at == kNever)
      return;
    if (queue_.size() >= capacity_)
      break;
    // Sources that fire at the same instant raise one interrupt together.
    uint32_t status = 0;
    for (Source &source : list) {
      if (source.next < source.end && source.at == at) {
        status |= source.bits;
        source.at = source.time(++source.next);
      }
    }
    tally_.lastRaisedAt = at;
    push(status);
  }
  // The queue is full: the rest is counted and folded in without visiting
  // every event one by one.
  for (const Source &source : list) {
    if (source.next < source.end) {
      fold(source.bits, static_cast<uint64_t>(source.end - source.next));
      tally_.lastRaisedAt =
          std::max(tally_.lastRaisedAt, source.time(source.end - 1));
    }
  }
}

} // namespace simcard
