#include "CounterBank.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "CounterSettings.h"
#include "Device.h"
#include "ErrorCodes.h"
#include "Interrupts.h"

namespace simcard {

namespace {

// A wrong setting fails the open (ConfigError); the card tells the terminal
// and keeps the reason for the code-24 text.
CounterSettings readSettings(const DeviceConfig &config) {
  return CounterSettings::fromDevice(config);
}

} // namespace

CounterBank::CounterBank(Device &device) : device_(device) {
  if (!device.isCounter())
    return;
  const CounterSettings settings = readSettings(device.config());
  // One clock reading gives all inputs the same origin, so counters with equal rates stay in step
  // until one of them is changed.
  const SimTime now = device.clock().now();
  for (double rate : settings.rates)
    counters_.emplace_back(now, rate, settings.gatePeriod);
  latched_.assign(kCounterCount, 0);
  startMarks_.resize(kCounterCount);
  pendingValues_.resize(kCounterCount);
  pendingParameters_.resize(kCounterCount);
  tallies_.resize(kCounterCount);
  latchedStatus_.assign(kCounterCount, 0);
  statusFrom_ = now;
  scanned_.assign(kCounterCount, false);
}

CounterBank::~CounterBank() = default;

void CounterBank::close() {
  // The counters stand where they got to, as a card that is unplugged or
  // closed stops counting.
  change([&](SimTime now) {
    for (Counter &counter : counters_)
      counter.stop(now);
    return MV_OK;
  });
}

// Callers run this before they index the per-counter vectors, which do no bounds check of their
// own.
int32_t CounterBank::check(int32_t counter) const {
  if (!supported())
    return MV_ERR_NOT_SUPPORTED;
  if (counter < 0 || counter >= static_cast<int32_t>(counters_.size()))
    return MV_ERR_INVALID_COUNTER;
  return MV_OK;
}

template <class Change> int32_t CounterBank::change(Change &&apply) {
  if (!supported())
    return MV_ERR_NOT_SUPPORTED;
  int32_t code;
  {
    std::lock_guard lock(device_.mutex());
    const SimTime now = device_.clock().now();
    Interrupts &interrupts = device_.interrupts();
    interrupts.catchUp(now);
    catchUpLocked(now);
    code = apply(now);
    interrupts.sourcesChanged();
  }
  device_.notifyChanged();
  return code;
}

// Reads one counter at the current card time; empty when check() refuses the number. The call
// inside decltype is never evaluated, so naming counters_[0] does no harm in an empty bank.
template <class Query> auto CounterBank::query(int32_t counter, Query &&ask) {
  using Result = std::optional<decltype(ask(counters_[0], SimTime{}))>;
  if (check(counter) != MV_OK)
    return Result();
  std::lock_guard lock(device_.mutex());
  return Result(ask(counters_[counter], device_.clock().now()));
}

int32_t CounterBank::mark(int32_t counter, bool start) {
  if (const int32_t code = check(counter))
    return code;
  std::lock_guard lock(device_.mutex());
  startMarks_[counter] = start;
  return MV_OK;
}

int32_t CounterBank::saveStartStop() {
  return change([&](SimTime now) {
    for (size_t n = 0; n < counters_.size(); ++n) {
      // An unmarked counter holds an empty optional, which equals neither true nor false, so it
      // goes on as it was.
      if (startMarks_[n] == true)
        counters_[n].start(now);
      else if (startMarks_[n] == false)
        counters_[n].stop(now);
      startMarks_[n].reset();
    }
    return MV_OK;
  });
}

// Copies all values at one card time, so they can be compared with each other however long the
// program takes to read them. No counter is altered, so change() is not needed.
int32_t CounterBank::latch(int32_t mode) {
  if (!supported())
    return MV_ERR_NOT_SUPPORTED;
  if (mode != 0)
    return MV_ERR_INVALID_ARGUMENT;
  std::lock_guard lock(device_.mutex());
  const SimTime now = device_.clock().now();
  for (size_t n = 0; n < counters_.size(); ++n)
    latched_[n] = counters_[n].value(now);
  return MV_OK;
}

int32_t CounterBank::read(int32_t counter, uint32_t *value, int32_t latched,
                          int32_t reserved) {
  if (const int32_t code = check(counter))
    return code;
  if (!value)
    return MV_ERR_NULL_POINTER;
  if ((latched != 0 && latched != 1) || reserved != 0)
    return MV_ERR_INVALID_ARGUMENT;
  std::lock_guard lock(device_.mutex());
  *value = latched ? latched_[counter]
                   : counters_[counter].value(device_.clock().now());
  return MV_OK;
}

int32_t CounterBank::write(int32_t counter, const uint32_t *value,
                           int32_t mode) {
  if (const int32_t code = check(counter))
    return code;
  if (!value)
    return MV_ERR_NULL_POINTER;
  if (mode != 0 && mode != 1)
    return MV_ERR_INVALID_ARGUMENT;
  const uint32_t v = *value;
  // Mode 0 stages the value for saveValues(), mode 1 loads it at once. Both check against the
  // committed range: with range 99 committed and 199 only staged, 150 is refused until
  // saveParameters() has run.
  if (mode == 0) {
    std::lock_guard lock(device_.mutex());
    if (v > counters_[counter].range())
      return MV_ERR_INVALID_VALUE;
    pendingValues_[counter] = v;
    return MV_OK;
  }
  return change([&](SimTime now) -> int32_t {
    if (v > counters_[counter].range())
      return MV_ERR_INVALID_VALUE;
    counters_[counter].load(now, v);
    return MV_OK;
  });
}

int32_t CounterBank::saveValues() {
  return change([&](SimTime now) {
    for (size_t n = 0; n < counters_.size(); ++n) {
      // The range may have shrunk since the value was staged; load() then reduces it, so 150
      // becomes 50 under range 99.
      if (pendingValues_[n])
        counters_[n].load(now, *pendingValues_[n]);
      pendingValues_[n].reset();
    }
    return MV_OK;
  });
}

int32_t CounterBank::setParameter(int32_t counter, int32_t parameter,
                                  int32_t value) {
  if (const int32_t code = check(counter))
    return code;
  if (const int32_t code = Counter::checkParameter(parameter, value))
    return code;
  std::lock_guard lock(device_.mutex());
  // A second value for the same parameter replaces the first; parameter() keeps returning the
  // committed one until saveParameters().
  pendingParameters_[counter][parameter] = value;
  return MV_OK;
}

int32_t CounterBank::saveParameters() {
  return change([&](SimTime now) {
    for (size_t n = 0; n < counters_.size(); ++n) {
      if (!pendingParameters_[n].empty())
        counters_[n].applyParameters(now, pendingParameters_[n]);
      pendingParameters_[n].clear();
    }
    return MV_OK;
  });
}

int32_t CounterBank::setRate(int32_t counter, double pulsesPerSecond) {
  if (const int32_t code = check(counter))
    return code;
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too.
  if (!(pulsesPerSecond >= 0 && pulsesPerSecond <= CounterSettings::kMaxRate))
    return MV_ERR_INVALID_VALUE;
  return change([&](SimTime now) {
    counters_[counter].setRate(now, pulsesPerSecond);
    return MV_OK;
  });
}

// Unlike write(), this does not refuse a value beyond the range but wraps it: under range 99, 250
// loads as 50.
int32_t CounterBank::loadNow(int32_t counter, uint32_t value) {
  if (const int32_t code = check(counter))
    return code;
  return change([&](SimTime now) {
    counters_[counter].load(now, value);
    return MV_OK;
  });
}

std::optional<uint32_t> CounterBank::liveValue(int32_t counter) {
  return query(counter,
               [](const Counter &c, SimTime now) { return c.value(now); });
}

// Value and time come from one query, so no change can fall between them.
std::optional<std::pair<uint32_t, SimTime>>
CounterBank::liveValueSince(int32_t counter) {
  return query(counter, [](const Counter &c, SimTime now) {
    return std::pair(c.value(now), c.valueSince(now));
  });
}

std::optional<double> CounterBank::rate(int32_t counter) {
  return query(counter, [](const Counter &c, SimTime) { return c.rate(); });
}

std::optional<bool> CounterBank::running(int32_t counter) {
  return query(counter, [](const Counter &c, SimTime) { return c.running(); });
}

std::optional<int32_t> CounterBank::parameter(int32_t counter, int32_t number) {
  // The value 1 is acceptable for every known parameter, so this probe fails only on an unknown
  // number, which must not reach the counter's unchecked array index.
  if (Counter::checkParameter(number, 1) == MV_ERR_INVALID_PARAMETER)
    return std::nullopt;
  return query(counter,
               [&](const Counter &c, SimTime) { return c.parameter(number); });
}

void CounterBank::catchUpLocked(SimTime now) {
  if (!supported())
    return;
  scanUntil(now);
  // No counter changed since statusFrom_, so both ends count from the same
  // base.
  for (size_t n = 0; n < counters_.size(); ++n) {
    const Counter &c = counters_[n];
    // The counter gives totals since its last change, so the difference is what is new. Counting
    // up from 0 with range 99, 150 edges at statusFrom_ and 320 now give 3 - 1 = 2 wraps.
    tallies_[n].wraps += c.wrapsUntil(now) - c.wrapsUntil(statusFrom_);
    for (int k = 0; k < 2; ++k)
      tallies_[n].matches[k] +=
          c.matchesUntil(k, now) - c.matchesUntil(k, statusFrom_);
  }
  statusFrom_ = now;
}

// The wrap and match bits cover the time since the previous latch, as the tallies start again
// here; the running bit is the state at this moment. status() returns this copy and clears
// nothing.
int32_t CounterBank::latchStatus() {
  if (!supported())
    return MV_ERR_NOT_SUPPORTED;
  std::lock_guard lock(device_.mutex());
  catchUpLocked(device_.clock().now());
  for (size_t n = 0; n < counters_.size(); ++n) {
    const Tally &t = tallies_[n];
    const auto bit = [](bool set, uint32_t mask) { return set ? mask : 0u; };
    latchedStatus_[n] = bit(counters_[n].running(), MV_CNT_STATUS_RUNNING) |
                        bit(t.wraps > 0, MV_CNT_STATUS_WRAPPED) |
                        bit(t.matches[0] > 0, MV_CNT_STATUS_CMP0) |
                        bit(t.matches[1] > 0, MV_CNT_STATUS_CMP1);
    tallies_[n] = Tally{};
  }
  return MV_OK;
}

int32_t CounterBank::status(int32_t counter, uint32_t *value) {
  if (const int32_t code = check(counter))
    return code;
  if (!value)
    return MV_ERR_NULL_POINTER;
  std::lock_guard lock(device_.mutex());
  *value = latchedStatus_[counter];
  return MV_OK;
}

int32_t CounterBank::configureScan(int32_t counter, int32_t mode) {
  if (const int32_t code = check(counter))
    return code;
  if (mode != MV_SCAN_OFF && mode != MV_SCAN_ON)
    return MV_ERR_INVALID_MODE;
  std::lock_guard lock(device_.mutex());
  // Ticks before now keep the scan they had.
  scanUntil(device_.clock().now());
  scanned_[counter] = mode == MV_SCAN_ON;
  return MV_OK;
}

void CounterBank::scanUntil(SimTime now) {
  const IrqTimer &timer = device_.interrupts().timer();
  const int64_t due = timer.ticksUntil(now);
  if (due <= scannedTicks_)
    return;
  std::vector<size_t> scan;
  for (size_t n = 0; n < scanned_.size(); ++n) {
    if (scanned_[n])
      scan.push_back(n);
  }
  if (scan.empty()) {
    scannedTicks_ = due;
    return;
  }
  // Ticks whose values a full buffer would drop before anyone could take
  // them are counted as lost without being worked out.
  const auto keep = static_cast<int64_t>(kScanCapacity / scan.size());
  if (due - scannedTicks_ > keep) {
    scanLost_ +=
        scanBuffer_.size() +
        static_cast<uint64_t>(due - keep - scannedTicks_) * scan.size();
    scanBuffer_.clear();
    scanOverflow_ = scanOverrunPending_ = true;
    scannedTicks_ = due - keep;
  }
  for (; scannedTicks_ < due; ++scannedTicks_) {
    const SimTime t = timer.tickTime(scannedTicks_);
    for (size_t n : scan) {
      if (scanBuffer_.size() == kScanCapacity) {
        scanBuffer_.pop_front();
        ++scanLost_;
        scanOverflow_ = scanOverrunPending_ = true;
      }
      scanBuffer_.push_back(counters_[n].value(t));
    }
  }
}

// Hands out the oldest values first and removes them. A count that is no multiple of the scanned
// counters splits a tick, and the next call continues with its rest. A count of 0 may come with
// null `values`.
int32_t CounterBank::takeScan(uint32_t *values, uint32_t count,
                              uint32_t *taken) {
  if (!taken || (count > 0 && !values))
    return MV_ERR_NULL_POINTER;
  std::lock_guard lock(device_.mutex());
  scanUntil(device_.clock().now());
  const size_t n = std::min<size_t>(count, scanBuffer_.size());
  std::copy_n(scanBuffer_.begin(), n, values);
  scanBuffer_.erase(scanBuffer_.begin(), scanBuffer_.begin() + n);
  *taken = static_cast<uint32_t>(n);
  return MV_OK;
}

int32_t CounterBank::scanLevel(uint32_t *value) {
  if (!value)
    return MV_ERR_NULL_POINTER;
  std::lock_guard lock(device_.mutex());
  scanUntil(device_.clock().now());
  // As the analog input's level: written also with the overrun's code.
  *value = static_cast<uint32_t>(scanBuffer_.size());
  if (std::exchange(scanOverrunPending_, false))
    return MV_ERR_OVERRUN;
  return MV_OK;
}

int32_t CounterBank::scanState(uint32_t *state) {
  if (!state)
    return MV_ERR_NULL_POINTER;
  std::lock_guard lock(device_.mutex());
  scanUntil(device_.clock().now());
  const bool anyScanned =
      std::find(scanned_.begin(), scanned_.end(), true) != scanned_.end();
  uint32_t word = 0;
  if (anyScanned && device_.interrupts().timer().running())
    word |= MV_INPUT_STATE_RUNNING;
  if (!scanBuffer_.empty())
    word |= MV_INPUT_STATE_DATA;
  // Reading the state clears the overflow flag, so each overflow report covers the time since the
  // previous call; scanLost_ is left as it is.
  if (std::exchange(scanOverflow_, false))
    word |= MV_INPUT_STATE_OVERFLOW;
  *state = word;
  return MV_OK;
}

} // namespace simcard
