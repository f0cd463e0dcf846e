#include "WakeWord.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace simcard {

namespace {

long futex(std::atomic<uint32_t> &word, int op, uint32_t value,
           const timespec *until) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  return syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word),
                 op | FUTEX_PRIVATE_FLAG, value, until, nullptr,
                 FUTEX_BITSET_MATCH_ANY);
}

} // namespace

void WakeWord::sleepUntil(uint32_t seen, Time until) {
  // The steady clock is CLOCK_MONOTONIC, which FUTEX_WAIT_BITSET takes as
  // an absolute time.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         until.time_since_epoch())
                         .count();
  if (nanos <= 0)
    return;
  const timespec at{static_cast<time_t>(nanos / 1'000'000'000),
                    static_cast<long>(nanos % 1'000'000'000)};
  // Counted before the word is looked at again, so that a waker that
  // changes the word after this sees the sleeper and wakes it.
  sleepers_.fetch_add(1);
  if (word_.load() == seen)
    futex(word_, FUTEX_WAIT_BITSET, seen, &at);
  sleepers_.fetch_sub(1);
}

void WakeWord::wakeAll() {
  word_.fetch_add(1);
  if (sleepers_.load() > 0)
    futex(word_, FUTEX_WAKE, INT_MAX, nullptr);
}

} // namespace simcard
