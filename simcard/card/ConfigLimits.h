// The numbers of the values a configuration file gives the card: their
// ranges and the defaults in force where the file says nothing. The card's
// schema (Schema.h) describes every key with them; the card's parts read
// them from here, and everything outside the card asks the schema.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simcard {

// [card] speed: from a card microsecond to a million card seconds in each
// real second.
inline constexpr double kMinSpeed = 1e-6;
inline constexpr double kMaxSpeed = 1e6;
inline constexpr double kDefaultSpeed = 1.0;

// The most entries [card] memory_journal may keep.
inline constexpr int64_t kMaxMemoryJournal = 10'000'000;

// A [[type]] name of 256 bytes fills the information operations' 256-byte
// buffer exactly and is handed out without a terminating NUL.
inline constexpr size_t kMaxTypeNameBytes = 256;

// The input's test signal. Beyond these ranges a signal means nothing on a
// 12-bit converter sampled at most 500000 times a second, and far beyond
// them its arithmetic overflows into NaN. The default is a 50 Hz sine of
// amplitude 1000 around the middle of the range.
inline constexpr double kMaxSignalAmplitude = 1e6; // codes
inline constexpr double kMaxSignalOffset = 1e6;    // codes, either sign
inline constexpr double kMaxSignalFrequency = 1e6; // hertz
inline constexpr double kDefaultSignalAmplitude = 1000.0;
inline constexpr double kDefaultSignalOffset = 2048.0;
inline constexpr double kDefaultSignalFrequency = 50.0;
inline constexpr uint64_t kDefaultSignalSeed = 1;
// A phase in degrees, either way round.
inline constexpr double kMaxSignalPhase = 360.0;

// The analog input's channels, and the output channel each one reads back
// while that output plays or holds a level (-1: none): outputs 0 and 1 are
// wired to inputs 0 and 1 unless the file says otherwise.
inline constexpr int kInputChannels = 8;
inline constexpr int kOutputChannels = 2;
constexpr int defaultLoopback(int input) {
  return input < kOutputChannels ? input : -1;
}

// The input's impairments, each 0 (off) unless the file says otherwise:
// Gaussian noise (RMS in codes), offset drift (codes per second), gain
// error (a fraction), the loopback's delay (samples) and attenuation
// (decibels), and the input's sample clock off from the output's (ppm).
inline constexpr double kMaxNoiseRms = 4096.0;
inline constexpr double kMaxOffsetDrift = 1e6;
inline constexpr double kMaxGainError = 1.0;
inline constexpr int64_t kMaxLoopDelay = 1'000'000;
inline constexpr double kMaxLoopAttenuation = 200.0;
inline constexpr double kMaxClockPpm = 100'000.0;

// A counter device's counters and the range of their input pulse rates;
// counter n counts (n + 1) * 10 pulses a second unless told otherwise.
inline constexpr int kCounterCount = 24;
inline constexpr double kMaxCounterRate = 1e9;
constexpr double defaultCounterRate(int counter) {
  return (counter + 1) * 10.0;
}

// A counter device's gate period (milliseconds) and interrupt queue.
inline constexpr int64_t kMinGatePeriodMs = 1;
inline constexpr int64_t kMaxGatePeriodMs = 3'600'000;
inline constexpr int64_t kDefaultGatePeriodMs = 1000;
inline constexpr int64_t kMinIrqQueue = 1;
inline constexpr int64_t kMaxIrqQueue = 1'000'000;
inline constexpr int64_t kDefaultIrqQueue = 4096;

// The digital ports a type may give a device, and the steps a second a
// "count R" wire may make.
inline constexpr int64_t kMaxDioPorts = 16;
inline constexpr int64_t kMaxDioWidth = 32;
inline constexpr double kMaxDioCountRate = 1e9;

} // namespace simcard
