#include "SinePeriod.h"

#include <cmath>

namespace simcard {

namespace {

using Wide = unsigned __int128;

Wide gcd(Wide a, Wide b) {
  while (b != 0) {
    const Wide r = a % b;
    a = b;
    b = r;
  }
  return a;
}

} // namespace

uint64_t SinePeriod::lengthOf(double frequency, SimTime step) {
  // Sample k lies at frequency * step * k / 1e9 turns. Where frequency *
  // 2^e is a whole number P, that is P * step * k / M turns with M = 1e9 *
  // 2^e: whole turns first after M / gcd(P * step mod M, M) samples.
  if (!(frequency >= 0) || step <= 0)
    return 0;
  for (int e = 0; e <= 20; ++e) {
    const double scaled = std::ldexp(frequency, e);
    if (scaled != std::floor(scaled))
      continue;
    if (scaled >= 0x1.0p63)
      return 0;
    const Wide m = Wide(kNanosPerSecond) << e;
    const Wide d = Wide(static_cast<uint64_t>(scaled)) % m *
                   (Wide(static_cast<uint64_t>(step)) % m) % m;
    const Wide length = m / gcd(m, d);
    return length <= kMaxLength ? static_cast<uint64_t>(length) : 0;
  }
  return 0;
}

void SinePeriod::use(const Key &key) {
  if (used_ && key == key_)
    return;
  key_ = key;
  used_ = true;
  length_ = lengthOf(key.frequency, key.step);
  codes_.clear();
  distances_.clear();
}

void SinePeriod::keep(uint32_t code, double distance) {
  // A float no larger than the distance, so that a comparison with it
  // never finds the value farther from a half-way point than it was.
  float kept = static_cast<float>(distance);
  if (static_cast<double>(kept) > distance)
    kept = std::nextafter(kept, 0.0f);
  codes_.push_back(static_cast<uint16_t>(code));
  distances_.push_back(kept);
}

} // namespace simcard
