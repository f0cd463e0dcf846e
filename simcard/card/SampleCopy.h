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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The same into memory that nobody reads soon on this core (the monitor's
// rings, read by another process a frame later): the stores go around the
// cache, so they neither read the lines in first nor push the card's own
// buffers out. Call publish() before the samples are announced to a reader.
template <class From>
inline void stream(uint16_t *to, const From *from, size_t n) {
#if defined(__SSE2__)
  static_assert(sizeof(From) == 2 || sizeof(From) == 4);
  // Up to the first 16-byte boundary (and short runs) one by one.
  size_t i = 0;
  for (; i < n && reinterpret_cast<uintptr_t>(to + i) % 16 != 0; ++i)
    to[i] = static_cast<uint16_t>(from[i]);
  for (; i + 8 <= n; i += 8) {
    __m128i eight;
    if constexpr (sizeof(From) == 2) {
      eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
    } else {
      // The low 16 bits of each value, sign-extended so that the signed
      // pack keeps them as they are.
      const auto low = [](__m128i v) {
        return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
      };
      const __m128i a =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
      const __m128i b =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 4));
      eight = _mm_packs_epi32(low(a), low(b));
    }
    _mm_stream_si128(reinterpret_cast<__m128i *>(to + i), eight);
  }
  for (; i < n; ++i)
    to[i] = static_cast<uint16_t>(from[i]);
#else
  convert(to, from, n);
#endif
}

// Orders the streamed stores before the stores that follow (the position
// that a reader acquires).
inline void publish() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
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
