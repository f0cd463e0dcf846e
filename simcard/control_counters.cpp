// The scripting interface of the counter bank and the interrupts.
#include "card/Card.h"
#include "card/CounterBank.h"
#include "card/Interrupts.h"
#include "simcard_control.h"

namespace simcard::control {

namespace {

// Runs `ask` on the open device of handle h, or answers `fallback`.
template <class Result, class Ask>
Result onDevice(int32_t h, Result fallback, Ask &&ask) {
  // Held until `ask` has returned, so the reference it works on stays valid even if the handle is
  // closed meanwhile.
  std::shared_ptr<Device> device = Card::instance().device(h);
  // There is no check of the device's kind here, unlike analogDevice(): `ask` runs on whichever
  // device is open under the handle, and its answer is passed on.
  return device ? ask(*device) : fallback;
}

} // namespace

int32_t setCounterValue(int32_t h, int32_t counter, uint32_t value) {
  // Result is deduced from the fallback, so the int32_t{...} fixes the return type instead of
  // leaving it to the type of the constant.
  return onDevice(h, int32_t{MV_ERR_INVALID_HANDLE}, [&](Device &d) {
    return d.counters().loadNow(counter, value);
  });
}

int32_t setCounterRate(int32_t h, int32_t counter, double pulsesPerSecond) {
  return onDevice(h, int32_t{MV_ERR_INVALID_HANDLE}, [&](Device &d) {
    return d.counters().setRate(counter, pulsesPerSecond);
  });
}

std::optional<uint32_t> counterValue(int32_t h, int32_t counter) {
  // The empty optional also sets Result, so a counter value of 0 stays distinct from the answer
  // for a handle that is not open.
  return onDevice(h, std::optional<uint32_t>(),
                  [&](Device &d) { return d.counters().liveValue(counter); });
}

std::optional<bool> counterRunning(int32_t h, int32_t counter) {
  return onDevice(h, std::optional<bool>(),
                  [&](Device &d) { return d.counters().running(counter); });
}

std::optional<int32_t> counterParameter(int32_t h, int32_t counter,
                                        int32_t parameter) {
  return onDevice(h, std::optional<int32_t>(), [&](Device &d) {
    return d.counters().parameter(counter, parameter);
  });
}

int32_t raiseInterrupt(int32_t h, uint32_t status) {
  return onDevice(h, int32_t{MV_ERR_INVALID_HANDLE},
                  [&](Device &d) { return d.interrupts().raise(status); });
}

std::optional<size_t> pendingInterrupts(int32_t h) {
  // A device with nothing pending answers 0; only a handle without an open device gives an empty
  // result.
  return onDevice(h, std::optional<size_t>(),
                  [](Device &d) { return d.interrupts().pending(); });
}

std::optional<int> waitingCalls(int32_t h) {
  return onDevice(h, std::optional<int>(),
                  [](Device &d) { return d.interrupts().waiting(); });
}

std::optional<InterruptCounts> interruptCounts(int32_t h) {
  return onDevice(h, std::optional<InterruptCounts>(),
                  [](Device &d) -> std::optional<InterruptCounts> {
                    const auto tally = d.interrupts().tally();
                    if (!tally)
                      return std::nullopt;
                    return static_cast<const InterruptCounts &>(*tally);
                  });
}

} // namespace simcard::control
