// Writes 12-bit sample codes into a WAV file (PCM, 16 bits, the code placed
// in the top 12 bits so that code 2048 is 0) while it grows: every flush()
// writes the samples gathered so far and then corrects the sizes in the
// header, so the file is a complete, readable WAV file after each flush,
// also when the process is killed right after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simcard {

class WavWriter {
public:
  // Creates (or empties) the file. Throws std::runtime_error when it cannot.
  WavWriter(const std::string &path, uint32_t channels, uint32_t rate);
  ~WavWriter();
  WavWriter(const WavWriter &) = delete;
  WavWriter &operator=(const WavWriter &) = delete;

  uint32_t channels() const { return channels_; }
  uint32_t rate() const { return rate_; }
  const std::string &path() const { return path_; }

  // Gathers one sample (frames interleaved by channel).
  void put(uint32_t code) {
    const int32_t centred =
        static_cast<int32_t>(code > 4095 ? 4095 : code) - 2048;
    pending_.push_back(static_cast<int16_t>(centred * 16));
  }
  // Writes what was gathered and makes the header match the file. Returns
  // false when the file could not be written (the samples are dropped).
  bool flush();

  // The sample value of a code, as the file holds it.
  static int16_t valueOf(uint32_t code) {
    return static_cast<int16_t>((static_cast<int32_t>(code) - 2048) * 16);
  }

private:
  void writeHeader(uint32_t dataBytes);

  std::string path_;
  uint32_t channels_;
  uint32_t rate_;
  int fd_ = -1;
  uint64_t dataBytes_ = 0;
  std::vector<int16_t> pending_;
};

} // namespace simcard
