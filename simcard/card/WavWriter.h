// Writes 12-bit sample codes into a WAV file (PCM, 16 bits, the code placed
// in the top 12 bits so that code 2048 is 0) while it grows: every write
// puts the samples gathered so far into the file and then corrects the
// sizes in the header, so the file is a complete, readable WAV file after
// each write, also when the process is killed right after. The samples are
// gathered into large writes (kWriteBytes, or what half a second brought):
// each write costs the kernel about as much again as the bytes it carries.
//
// A recording never writes over a file that is not a recording: only a
// regular file (see openWritableFile()) that is empty, missing, or a WAV
// file of the same format is used. A WAV file of another format, or a file
// another recording is writing, is passed over for the next name
// (NAME-2.wav, NAME-3.wav ...); anything else ends the recording. Each
// of these, and a write that fails (a full disk), is said once on standard
// error; the program goes on without the recording.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FileDescriptor.h"
#include "SampleCopy.h"

namespace simcard {

class WavWriter {
public:
  // A write is due once this much is gathered, or kWriteInterval after the
  // last one: a reader finds the file at most that far behind the stream.
  static constexpr size_t kWriteBytes = 256 * 1024;
  static constexpr std::chrono::milliseconds kWriteInterval{500};

  struct Opened {
    std::unique_ptr<WavWriter> writer; // null: nothing is recorded
    int number = 0; // of the name used: 1 for NAME.wav, 2 for NAME-2.wav ...
  };

  // Opens the file of a recording in this format, trying the names from
  // number `first` on: `path` itself for 1, NAME-N.EXT for N.
  static Opened open(const std::string &path, int first, uint32_t channels,
                     uint32_t rate);
  // Why no recording of any format could go into `path`; empty when one
  // could. For a setting being made: the same reasons as open().
  static std::string unusable(const std::string &path);

  ~WavWriter();
  WavWriter(const WavWriter &) = delete;
  WavWriter &operator=(const WavWriter &) = delete;

  uint32_t channels() const { return channels_; }
  uint32_t rate() const { return rate_; }
  const std::string &path() const { return path_; }

  // Gathers `count` samples (frames interleaved by channel), each `times`
  // times in a row.
  template <class Code>
  void put(const Code *codes, size_t count, uint32_t times = 1) {
    int16_t *to = grow(count * times);
    if (times == 1) {
      samplecopy::centre(to, codes, count);
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      const int16_t sample = samplecopy::centred(codes[i]);
      for (uint32_t c = 0; c < times; ++c)
        *to++ = sample;
    }
  }
  // Writes what was gathered and makes the header match the file. Returns
  // false when the file could not be written: the recording has ended
  // then, with the file holding what was written before.
  bool flush();
  // The same, but only when a write is due (see kWriteBytes) at `now`.
  bool flushIfDue(std::chrono::steady_clock::time_point now);

private:
  struct Attempt;

  // Room for `count` more samples after those gathered. The storage stays
  // between flushes: it grows only when more are gathered than ever before.
  int16_t *grow(size_t count) {
    const size_t at = pendingCount_;
    pendingCount_ += count;
    if (pending_.size() < pendingCount_)
      pending_.resize(pendingCount_);
    return pending_.data() + at;
  }

  WavWriter(FileDescriptor fd, std::string path, uint32_t channels,
            uint32_t rate);
  static Attempt attempt(const std::string &path, uint32_t channels,
                         uint32_t rate);
  bool writeHeader(uint32_t dataBytes);
  void fail();

  FileDescriptor fd_;
  std::string path_;
  uint32_t channels_;
  uint32_t rate_;
  uint64_t dataBytes_ = 0;
  bool failed_ = false;
  std::chrono::steady_clock::time_point lastWrite_;
  std::vector<int16_t> pending_; // the first pendingCount_ are gathered
  size_t pendingCount_ = 0;
};

} // namespace simcard
