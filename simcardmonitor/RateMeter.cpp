#include "RateMeter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kMinWindowNs = 1'000'000'000;
// A slow source is measured over a longer window, up to this one.
constexpr int64_t kMaxWindowNs = 10'000'000'000;
constexpr double kMinEvents = 5;

} // namespace

void RateMeter::add(int64_t takenNs, double total, int64_t sinceNs) {
  if (takenNs < 0)
    return; // a state the card has not published yet
  if (!readings_.empty()) {
    if (takenNs == readings_.back().takenNs)
      return; // the card has not published since
    if (takenNs < readings_.back().takenNs)
      readings_.clear();
  }
  readings_.push_back({takenNs, total, sinceNs});
  // Keep one reading older than the longest window, as its base.
  while (readings_.size() > 2 && takenNs - readings_[1].takenNs > kMaxWindowNs)
    readings_.pop_front();
}

void RateMeter::addWrapping(int64_t takenNs, uint32_t value, uint32_t range,
                            int64_t sinceNs) {
  if (takenNs < 0)
    return;
  double total = double(value);
  if (!readings_.empty()) {
    const double modulus = double(range) + 1.0;
    double up =
        std::fmod(double(value) - double(lastValue_) + modulus, modulus);
    if (up > modulus / 2)
      up -= modulus;
    total = readings_.back().total + up;
  }
  lastValue_ = value;
  add(takenNs, total, sinceNs);
}

void RateMeter::clear() { readings_.clear(); }

std::optional<RateMeter::Rate> RateMeter::rate() const {
  if (readings_.empty())
    return std::nullopt;
  const Reading &last = readings_.back();
  // The newest reading a second old or older with enough events since, or
  // else the oldest.
  const Reading *base = nullptr;
  for (auto it = readings_.rbegin(); it != readings_.rend(); ++it) {
    if (last.takenNs - it->takenNs < kMinWindowNs)
      continue;
    base = &*it;
    if (std::abs(last.total - it->total) >= kMinEvents)
      break;
  }
  if (!base)
    return std::nullopt;
  const double events = last.total - base->total;
  const double taken = double(last.takenNs - base->takenNs);
  if (events == 0 || base->sinceNs < 0 || last.sinceNs < 0)
    return Rate{events / taken * 1e9, taken / 1e9};
  double span = double(last.sinceNs - base->sinceNs);
  // A source that slowed down or stopped: the time since its last event
  // counts as well, once it is longer than the source's period.
  if (span > 0)
    span = std::max(span, double(last.takenNs - base->sinceNs) -
                              span / std::abs(events));
  else
    span = taken;
  return Rate{events / span * 1e9, span / 1e9};
}
