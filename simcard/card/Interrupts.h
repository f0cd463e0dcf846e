// The interrupts of a counter device: the enable and the mask, the interrupt
// timer, the comparators' interrupts and the queue of pending interrupts
// that Mv_Wait_For_IRQ takes one by one.
//
// Interrupts are not produced by a thread: the timer's ticks and the
// comparators' matches follow from the clock, and whoever looks at the queue
// first brings it up to date (catchUp). A waiting call sleeps until the next
// interrupt is due, its limit passes, or something changes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "Clock.h"
#include "IrqTimer.h"
#include "PartStates.h"
#include "morvik_vez01.h"

namespace simcard {

class Device;

// The counts, and when the latest interrupt counted in `raised` was raised.
struct InterruptTally : InterruptCounts {
  SimTime lastRaisedAt = -1;
};

class Interrupts {
public:
  // Mask bits that mean something; every other bit is refused.
  static constexpr uint32_t kValidMask =
      MV_IRQ_TIMER | MV_IRQ_COMPARATORS | MV_IRQ_RESERVED6 | MV_IRQ_CMP_ALL;

  explicit Interrupts(Device &device);
  ~Interrupts();
  Interrupts(const Interrupts &) = delete;
  Interrupts &operator=(const Interrupts &) = delete;

  // Mv_Config_Ability_Generate_IRQ.
  int32_t configure(int32_t enable, uint32_t mask);
  // Mv_Config_IRQTimer: writes the frequency the timer really runs at into
  // `reserved` when it is given.
  int32_t configureTimer(const double *frequency, double *reserved);
  // Mv_Wait_For_IRQ.
  int32_t wait(int32_t limitMs, uint32_t *status, uint32_t *flag);

  // Scripting.
  int32_t raise(uint32_t status);
  std::optional<size_t> pending();
  std::optional<int> waiting();
  std::optional<InterruptTally> tally();

  // The device's lock must be held. Brings the queue up to `now` with the
  // state in force so far; call it before any change of the counters.
  void catchUp(SimTime now);
  // The counters changed: a waiting call must look again at when the next
  // interrupt is due.
  void sourcesChanged() { ++generation_; }
  const IrqTimer &timer() const { return timer_; }

private:
  // One interrupt source between two instants: its events from `next` up
  // to (not including) `end`, each at time(j), raising `bits`.
  struct Source {
    uint32_t bits;
    int64_t next;
    int64_t end;
    SimTime at;
    std::function<SimTime(int64_t)> time;
  };

  bool supported() const { return supported_; }
  std::vector<Source> sources(SimTime from, SimTime to) const;
  void addSource(std::vector<Source> &list, uint32_t bits,
                 const std::function<int64_t(SimTime)> &countUntil,
                 std::function<SimTime(int64_t)> time, SimTime from,
                 SimTime to) const;
  SimTime nextDue(SimTime now) const;
  void push(uint32_t status);
  void fold(uint32_t bits, uint64_t events);
  template <class Change> int32_t change(Change &&apply);
  // wait()'s sleep until `until`, lock held on entry and on return.
  void sleepUntil(std::unique_lock<std::mutex> &lock, Clock::RealTime until);
  void waitVirtual(std::unique_lock<std::mutex> &lock, SimTime until,
                   Clock::RealTime realDeadline);
  int32_t waitRemoved(int32_t limitMs);

  Device &device_;
  bool supported_;
  size_t capacity_ = 0;
  int32_t enable_ = 0;
  uint32_t mask_ = 0;
  IrqTimer timer_;
  std::deque<uint32_t> queue_;
  SimTime caughtUpTo_;
  uint64_t generation_ = 0;
  int waiting_ = 0; // calls blocked in wait()
  InterruptTally tally_;
};

} // namespace simcard
