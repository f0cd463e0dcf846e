// Copies of sample runs between the card's widths: the 12-bit codes kept
// as 32-bit values (the input's buffer, the library's calls), as 16-bit
// values (the output's memory, the monitor's rings) and as centred 16-bit
// WAV samples. The streams move up to a million samples a second, so each
// copy is written as fixed-length inner loops that the compiler turns into
// vector instructions also at -O2, with the rest done one by one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "morvik_vez01.h"

namespace simcard::samplecopy {

constexpr size_t kLane = 16;

// to[i] = convert(from[i]) for i < n.
template <class To, class From, class Convert>
inline void transform(To *__restrict to, const From *__restrict from, size_t n,
                      Convert convert) {
  size_t i = 0;
  for (; i + kLane <= n; i += kLane) {
    for (size_t j = 0; j < kLane; ++j)
      to[i + j] = convert(from[i + j]);
  }
  for (; i < n; ++i)
    to[i] = convert(from[i]);
}

// The code in the top 12 bits of a 16-bit sample, so that code 2048 is 0.
template <class Code> inline int16_t centred(Code code) {
  constexpr uint32_t kMax = MV_SAMPLE_CODE_MAX;
  constexpr int32_t kMid = (kMax + 1) / 2;
  return static_cast<int16_t>(
      (static_cast<int32_t>(std::min<uint32_t>(code, kMax)) - kMid) * 16);
}

// Codes of one width as another (the codes fit 16 bits).
template <class To, class From>
inline void convert(To *to, const From *from, size_t n) {
  transform(to, from, n, [](From code) { return static_cast<To>(code); });
}

// Whether every value is a code (at most MV_SAMPLE_CODE_MAX): their bits
// ORed together, lane by lane, stay within the code's bits.
template <class Value> inline bool allCodes(const Value *values, size_t n) {
  constexpr Value kMax = MV_SAMPLE_CODE_MAX;
  static_assert((kMax & (kMax + 1)) == 0, "the maximum is all ones");
  Value lanes[kLane] = {};
  size_t i = 0;
  for (; i + kLane <= n; i += kLane) {
    for (size_t j = 0; j < kLane; ++j)
      lanes[j] |= values[i + j];
  }
  Value bits = 0;
  for (; i < n; ++i)
    bits |= values[i];
  for (size_t j = 0; j < kLane; ++j)
    bits |= lanes[j];
  return bits <= kMax;
}

// Codes as centred WAV samples.
template <class Code>
inline void centre(int16_t *to, const Code *from, size_t n) {
  transform(to, from, n, [](Code code) { return centred(code); });
}

} // namespace simcard::samplecopy
