// The ranges of the values a configuration file gives the card. The card's
// reader refuses what lies outside them, and the administration tools check
// what they are about to write against the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simcard {

// [card] speed: from a card microsecond to a million card seconds in each
// real second.
inline constexpr double kMinSpeed = 1e-6;
inline constexpr double kMaxSpeed = 1e6;

// A [[type]] name of 256 bytes fills the information operations' 256-byte
// buffer exactly and is handed out without a terminating NUL.
inline constexpr size_t kMaxTypeNameBytes = 256;

// A counter device's counters and the range of their input pulse rates.
inline constexpr int kCounterCount = 24;
inline constexpr double kMaxCounterRate = 1e9;

// A counter device's gate period (milliseconds) and interrupt queue.
inline constexpr int64_t kMinGatePeriodMs = 1;
inline constexpr int64_t kMaxGatePeriodMs = 3'600'000;
inline constexpr int64_t kMinIrqQueue = 1;
inline constexpr int64_t kMaxIrqQueue = 1'000'000;

} // namespace simcard
