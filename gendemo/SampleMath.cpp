#include "SampleMath.h"

#include <cmath>

namespace {

// The sine is rounded to single precision before it is scaled; the scaling
// itself is exact in double precision, and the result is truncated.
uint32_t OutputCode(double angle) {
  const float s = static_cast<float>(std::sin(angle));
  const double v = static_cast<double>(s) * 2047.0 + 2047.0;
  return static_cast<uint16_t>(static_cast<int32_t>(v));
}

} // namespace

uint32_t repeatedTableValue(uint32_t i) {
  return OutputCode(static_cast<double>(i) * 3.14 * 0.01);
}

void fillRepeatedTable(uint32_t *table) {
  for (uint32_t i = 0; i < kRepeatedTableLength; ++i)
    table[i] = repeatedTableValue(i);
}

uint32_t continuousBufferValue(uint32_t j) {
  return OutputCode(static_cast<double>(2 * j) * 3.14 / kBlockLength);
}

void fillContinuousBuffer(uint32_t *buffer) {
  for (uint32_t j = 0; j < kOutputBufferLength; ++j)
    buffer[j] = continuousBufferValue(j);
}

double blockAverage(const uint32_t *samples, uint32_t count) {
  double sum = 0.0;
  for (uint32_t i = 0; i < count; ++i)
    sum += samples[i];
  return sum / count;
}
