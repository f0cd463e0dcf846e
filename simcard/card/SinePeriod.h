// The codes of a sine sampled at a fixed step from a start, kept for one
// period of the samples where they repeat within kMaxLength samples (the
// default 50 Hz sine repeats every 10,000 samples at 500,000 samples/s):
// after the first period a sample is looked up instead of worked out.
#pragma once

#include <cstdint>
#include <vector>

#include "Clock.h"

namespace simcard {

class SinePeriod {
public:
  static constexpr uint64_t kMaxLength = 1 << 16;

  // After how many samples `step` ns apart the phase of a sine of
  // `frequency` hertz repeats exactly; 0 when not within kMaxLength.
  static uint64_t lengthOf(double frequency, SimTime step);

  // What the codes kept are of.
  struct Key {
    double amplitude = 0;
    double offset = 0;
    double frequency = 0;
    SimTime start = 0;
    SimTime step = 0;
    double phase = 0;
    bool operator==(const Key &) const = default;
  };

  // Forgets the codes kept unless they are of `key`.
  void use(const Key &key);

  // The samples of a period (0: nothing is kept for this sine), and how
  // many of them, from tick 0 on, have been kept.
  uint64_t length() const { return length_; }
  uint64_t kept() const { return codes_.size(); }
  // Keeps the code of the next tick, kept(), and how far the estimate of
  // its value lay from a half-way point between two codes (0 where it was
  // too close to tell).
  void keep(uint32_t code, double distance);
  uint32_t code(uint64_t index) const { return codes_[index]; }
  float distance(uint64_t index) const { return distances_[index]; }

private:
  Key key_;
  bool used_ = false;
  uint64_t length_ = 0;
  std::vector<uint16_t> codes_;
  std::vector<float> distances_;
};

} // namespace simcard
