// The sample tables that gendemo plays and the average it shows for each
// block of measured samples.
#pragma once

#include <cstdint>

// Repeated generation: one table of this many samples, played in a loop.
inline constexpr uint32_t kRepeatedTableLength = 131072;

// Continuous mode: every hand-over and every measured block has this many
// samples; the output buffer holds two blocks.
inline constexpr uint32_t kBlockLength = 102400;
inline constexpr uint32_t kOutputBufferLength = 2 * kBlockLength;

// Element i of the repeated table: a sine of about 200.1 samples per period
// (the factor is 3.14, not pi), scaled to the converter's codes 0..4094.
uint32_t repeatedTableValue(uint32_t i);
// Fills kRepeatedTableLength elements.
void fillRepeatedTable(uint32_t *table);

// Element j of the continuous output buffer: one period of a sine per
// kBlockLength samples (again with 3.14 in place of pi), codes 0..4094.
uint32_t continuousBufferValue(uint32_t j);
// Fills kOutputBufferLength elements.
void fillContinuousBuffer(uint32_t *buffer);

// The average of `count` samples, each taken as an unsigned 32-bit number.
// `count` must not be 0.
double blockAverage(const uint32_t *samples, uint32_t count);
