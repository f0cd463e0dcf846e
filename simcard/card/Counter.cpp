#include "Counter.h"

#include <algorithm>
#include <cmath>

#include "ErrorCodes.h"

namespace simcard {

namespace {

using Wide = __int128;

// Edge counts use milli-pulses per second and nanoseconds.
constexpr Wide kMilliNanos = Wide{1'000'000'000'000};

// Mode word: bit 0 always set, bit 3 inverts the direction input, bits 4-6
// the mode code.
constexpr int32_t kModeBits = 0x79;
constexpr int32_t kInvertDirection = 0x08;
enum ModeCode {
  X1 = 0,
  X2 = 1,
  X4 = 2,
  UpDown = 4,
  CountDir = 5,
  CountGate = 6
};

int modeCode(int32_t word) { return (word >> 4) & 7; }

bool validMode(int32_t word) {
  const int code = modeCode(word);
  return (word & ~kModeBits) == 0 && (word & 1) && code != 3 && code != 7;
}

int64_t milliRate(double pulsesPerSecond) {
  return static_cast<int64_t>(std::llround(pulsesPerSecond * 1000.0));
}

} // namespace

Counter::Counter(SimTime now, double pulsesPerSecond, SimTime gatePeriod)
    : origin_(now), milliPulsesPerSecond_(milliRate(pulsesPerSecond)),
      gatePeriod_(gatePeriod) {
  parameters_[CNT_PAR_RANGE] = -1; // range 4294967295
  parameters_[CNT_PAR_MODE] = 1;   // X1
}

int32_t Counter::checkParameter(int32_t number, int32_t value) {
  switch (number) {
  case CNT_PAR_CMP0:
  case CNT_PAR_CMP1:
  case CNT_PAR_P5:
  case CNT_PAR_P6:
  case CNT_PAR_P9:
  case CNT_PAR_P12:
    return MV_OK;
  case CNT_PAR_CMP0_IRQ:
  case CNT_PAR_CMP1_IRQ:
    return (value == 0 || value == 1) ? MV_OK : MV_ERR_INVALID_VALUE;
  case CNT_PAR_RANGE:
    return value != 0 ? MV_OK : MV_ERR_INVALID_VALUE;
  case CNT_PAR_MODE:
    return validMode(value) ? MV_OK : MV_ERR_INVALID_VALUE;
  default:
    return MV_ERR_INVALID_PARAMETER;
  }
}

// Time during which the input counted, from card time 0 up to t: all of it,
// or in count/gate mode only the open halves of the gate periods.
SimTime Counter::openTime(SimTime t) const {
  if (!gated_)
    return t;
  const SimTime half = gatePeriod_ / 2;
  return (t / gatePeriod_) * half + std::min(t % gatePeriod_, half);
}

// The earliest time at which openTime() reaches `open`.
SimTime Counter::timeOfOpenTime(SimTime open) const {
  if (!gated_ || open <= 0)
    return std::max<SimTime>(open, 0);
  const SimTime half = gatePeriod_ / 2;
  const SimTime fullHalves = (open - 1) / half;
  if (fullHalves > kNever / gatePeriod_ - 1)
    return kNever;
  return fullHalves * gatePeriod_ + (open - fullHalves * half);
}

// Counting edges (each one count) made since the input's origin.
int64_t Counter::edgesAt(SimTime t) const {
  const SimTime counted = openTime(std::max(t, origin_)) - openTime(origin_);
  const Wide rate = Wide{milliPulsesPerSecond_} * multiplier_;
  return static_cast<int64_t>(rate * counted / kMilliNanos);
}

SimTime Counter::timeOfEdge(int64_t edge) const {
  const Wide rate = Wide{milliPulsesPerSecond_} * multiplier_;
  if (rate <= 0)
    return kNever;
  const Wide open = (Wide{edge} * kMilliNanos + rate - 1) / rate;
  const Wide target = open + openTime(origin_);
  if (target >= kNever / 2)
    return kNever;
  return timeOfOpenTime(static_cast<SimTime>(target));
}

uint32_t Counter::value(SimTime now) const {
  if (!running_)
    return baseValue_;
  const uint64_t m = modulus();
  const uint64_t step = static_cast<uint64_t>(edgesAt(now) - baseEdges_) % m;
  const uint64_t base = baseValue_;
  return static_cast<uint32_t>(down_ ? (base + m - step) % m
                                     : (base + step) % m);
}

SimTime Counter::valueSince(SimTime now) const {
  const int64_t edges = edgesAt(now);
  if (!running_ || edges <= baseEdges_)
    return -1;
  return std::min(now, timeOfEdge(edges));
}

void Counter::rebase(SimTime now) {
  baseValue_ = value(now);
  baseEdges_ = edgesAt(now);
}

// The input's phase starts again: after a change of its rate or of the
// counting mode.
void Counter::restartInput(SimTime now) {
  origin_ = now;
  baseEdges_ = 0;
}

void Counter::start(SimTime now) {
  if (running_)
    return;
  baseEdges_ = edgesAt(now);
  running_ = true;
}

void Counter::stop(SimTime now) {
  rebase(now);
  running_ = false;
}

void Counter::load(SimTime now, uint32_t value) {
  rebase(now);
  baseValue_ = static_cast<uint32_t>(value % modulus());
}

void Counter::setRate(SimTime now, double pulsesPerSecond) {
  rebase(now);
  restartInput(now);
  milliPulsesPerSecond_ = milliRate(pulsesPerSecond);
}

void Counter::applyParameters(SimTime now,
                              const std::map<int32_t, int32_t> &changes) {
  rebase(now);
  const int32_t oldMode = parameters_[CNT_PAR_MODE];
  for (const auto &[number, value] : changes)
    parameters_[number] = value;
  if (parameters_[CNT_PAR_MODE] != oldMode) {
    restartInput(now);
    decodeMode();
  }
  baseValue_ = static_cast<uint32_t>(baseValue_ % modulus());
}

void Counter::decodeMode() {
  const int32_t word = parameters_[CNT_PAR_MODE];
  const int code = modeCode(word);
  multiplier_ = code == X2 ? 2 : code == X4 ? 4 : 1;
  down_ = code == UpDown || (code == CountDir && (word & kInvertDirection));
  gated_ = code == CountGate;
}

int64_t Counter::firstMatch(int k) const {
  const uint32_t target = static_cast<uint32_t>(parameters_[CNT_PAR_CMP0 + k]);
  if (!running_ || target > range() || milliPulsesPerSecond_ <= 0)
    return 0;
  const uint64_t m = modulus();
  const uint64_t distance = down_ ? (uint64_t{baseValue_} + m - target) % m
                                  : (uint64_t{target} + m - baseValue_) % m;
  // Standing on the value is not reaching it: that takes a full turn.
  return static_cast<int64_t>(distance == 0 ? m : distance);
}

int64_t Counter::matchesUntil(int k, SimTime t) const {
  const int64_t first = firstMatch(k);
  if (first == 0)
    return 0;
  const int64_t counted = edgesAt(t) - baseEdges_;
  if (counted < first)
    return 0;
  return (counted - first) / static_cast<int64_t>(modulus()) + 1;
}

int64_t Counter::wrapsUntil(SimTime t) const {
  if (!running_)
    return 0;
  const auto m = static_cast<int64_t>(modulus());
  const int64_t counted = edgesAt(t) - baseEdges_;
  const int64_t base = baseValue_;
  // Up from b, the carry comes at count m - b; down from b, at count b + 1.
  return down_ ? (counted + m - 1 - base) / m : (base + counted) / m;
}

SimTime Counter::matchTime(int k, int64_t j) const {
  const int64_t first = firstMatch(k);
  if (first == 0)
    return kNever;
  const Wide edge =
      Wide{baseEdges_} + first + Wide{j} * static_cast<int64_t>(modulus());
  if (edge > INT64_MAX / 2)
    return kNever;
  return timeOfEdge(static_cast<int64_t>(edge));
}

} // namespace simcard
