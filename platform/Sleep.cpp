/*
 * Sends each pause to one process-wide replacement function, or really sleeps while that is empty.
 */
#include "Sleep.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {
SleepFunction &replacement() {
  static SleepFunction function;
  return function;
}
} // namespace

void Sleep(uint32_t milliseconds) {
  if (const SleepFunction &function = replacement()) {
    function(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

SleepFunction setSleepFunction(SleepFunction function) {
  // Moving leaves the stored function in an unspecified state, so the assignment below must
  // follow.
  SleepFunction previous = std::move(replacement());
  replacement() = std::move(function);
  return previous;
}

} // namespace platform
