// A word that sleepers watch and wakers change, for waits bounded by a time
// on the steady clock.
//
// A thread that waits on a condition variable takes the mutex back marked
// as contended, and its unlock then always enters the kernel to wake a
// sleeper that is not there. A caller of Mv_Wait_For_IRQ that sleeps until
// the next timer tick does that for every interrupt. Sleeping on this word
// with the device's lock released, and taking the lock again afterwards as
// any other thread does, leaves the lock's fast paths to the common case; a
// waker enters the kernel only while someone sleeps.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace simcard {

class WakeWord {
public:
  using Time = std::chrono::steady_clock::time_point;

  // The word's value; read it before releasing the lock that guards what
  // the sleeper checks, and pass it to sleepUntil.
  uint32_t value() const { return word_.load(); }
  // Sleeps until the word differs from `seen` (a wakeAll since it was
  // read), `until` passes, or a spurious wake-up: the caller checks again.
  void sleepUntil(uint32_t seen, Time until);
  // Changes the word and wakes every sleeper; call it after changing what
  // the sleepers check (under their lock or after it).
  void wakeAll();

private:
  std::atomic<uint32_t> word_{0};
  std::atomic<int> sleepers_{0};
};

} // namespace simcard
