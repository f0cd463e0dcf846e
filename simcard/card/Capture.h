// What a capture file holds, as the card plays it: analog channels as
// converter codes at a sample rate, or logic levels as the times they
// change. The readers (SessionReader for .sr, CsvReader for .csv,
// VcdReader for .vcd) take files that other tools wrote, so they bound
// everything they keep: kMaxSamples codes, kMaxChanges changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace simcard {

struct AnalogCapture {
  // 16 Mi codes over all channels (32 MiB), as a recorded signal.
  static constexpr size_t kMaxSamples = size_t{1} << 24;
  double rate = 0; // samples per second; 0: the file states none
  std::vector<std::string> names;
  std::vector<std::vector<uint16_t>> channels; // codes, per channel
};

struct LogicTrace {
  static constexpr size_t kMaxChanges = size_t{1} << 24;
  static constexpr uint32_t kMaxBits = 32;
  uint32_t bits = 0;              // levels; level n is bit n of a value
  std::vector<std::string> names; // of the levels, or of vectors of them
  std::vector<uint64_t> timesNs;  // increasing; the first is the start
  std::vector<uint32_t> values;   // from timesNs[k] on

  // The value at time t (nanoseconds from the capture's start): 0 before
  // the first change, the last value after the end.
  uint32_t at(uint64_t t) const;
  // Appends a change at t, dropping it when the value stays.
  void change(uint64_t t, uint32_t value);
};

// The file name's ending in lower case (".sr"); "" when it has none.
std::string captureExtension(const std::string &path);

} // namespace simcard
