// A recorded signal that the analog input can play: 12-bit converter codes
// read from a plain text file (one code per line) or from a WAV file of 8 or
// 16-bit PCM samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace simcard {

class SignalFile {
public:
  // 16 Mi samples (32 MiB): nearly half an hour at 10000 samples per second.
  static constexpr size_t kMaxSamples = size_t{1} << 24;

  // Reads the codes of a file. A file that starts as a WAV file (RIFF/WAVE),
  // or whose name ends in ".wav", is read as one; any other file as text.
  // Throws std::runtime_error with a message that names the file, and the
  // line for a text file.
  static std::vector<uint16_t> load(const std::string &path);
};

} // namespace simcard
