// Where the samples of one analog stream go besides the card's own buffers:
// the monitor's ring in the shared-memory segment and the recording file.
// The output feeds it every sample it plays, the input every sample it
// acquires. All functions are called with the device's lock held.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ConverterRange.h"
#include "MonitorLayout.h"
#include "RecordingWriter.h"
#include "SampleCopy.h"

namespace simcard {

struct DeviceConfig;

class StreamTap {
public:
  using Time = std::chrono::steady_clock::time_point;

  // The file that a device's settings name for a stream ("output",
  // "input" or "dio" of its record table); empty when none. A relative name is
  // taken from the configuration file's folder. Throws ConfigError.
  static std::string recordPath(const DeviceConfig &device,
                                const std::string &stream);

  // `recordPath` names the recording file (empty: no recording); its
  // channels are named `prefix` and their number ("AI0"), their codes
  // have the volts of `range`.
  StreamTap(std::string recordPath, std::string prefix, ConverterRange range);
  ~StreamTap();
  StreamTap(const StreamTap &) = delete;
  StreamTap &operator=(const StreamTap &) = delete;

  // A run begins with these channels (bit n: channel n) and rate. The
  // recording goes on in the same file while the channels and the rate stay
  // the same (for a WAV file, their number); a run with others starts the
  // next file (NAME-2.wav, ...).
  void startRun(uint32_t channelMask, double rate);

  // Hands over `count` samples (interleaved by channel), each `times`
  // times in a row (an output plays one code on every enabled channel).
  // Blocks, not samples: the ring and the recording take whole runs.
  template <class Code>
  void put(const Code *codes, size_t count, uint32_t times = 1) {
    if (ring_)
      putRing(codes, count, times);
    if (file_)
      file_->put(codes, count, times);
  }
  // The samples from stream position `from` to `to` of a ring buffer of
  // `size` entries (a power of two) that holds them all.
  template <class Code>
  void putFromRing(const Code *buffer, size_t size, uint64_t from,
                   uint64_t to) {
    while (from < to) {
      const size_t index = static_cast<size_t>(from & (size - 1));
      const size_t n =
          static_cast<size_t>(std::min<uint64_t>(to - from, size - index));
      put(buffer + index, n);
      from += n;
    }
  }
  // Makes the samples put so far visible to the monitor.
  void commit() {
    if (!ring_)
      return;
    samplecopy::publish();
    ring_->written.store(position_, std::memory_order_release);
    const Time now = std::chrono::steady_clock::now();
    longestGap_ = std::max(longestGap_, now - lastCommit_);
    lastCommit_ = now;
  }
  // The longest the ring went without being brought up to date, from the
  // last call (or the attach) to `now`, by whichever thread fed it; the
  // next call counts from here.
  std::chrono::nanoseconds longestGap(Time now) {
    const std::chrono::nanoseconds gap =
        std::max(longestGap_, std::chrono::nanoseconds(now - lastCommit_));
    longestGap_ = {};
    return gap;
  }
  // Writes all of the recording's samples gathered so far to its file.
  void flush();
  // The same while the stream runs: only when a write is due, so that the
  // file grows in large writes (RecordingWriter).
  void flushIfDue(Time now);

  // Publishes into this ring from now on (null: no longer); the samples
  // put meanwhile are not published.
  void attach(monitorlayout::Ring *ring);

  // The channels and the rate of the current run (0 before the first).
  uint32_t channels() const { return channels_; }
  bool recording() const { return file_ != nullptr; }
  // Whether the stream is to be recorded (its file may not be open yet).
  bool recordsToFile() const { return !recordPath_.empty() && !fileFailed_; }
  // Whether anything takes the samples at all.
  bool active() const { return ring_ || file_; }

private:
  template <class Code>
  void putRing(const Code *codes, size_t count, uint32_t times) {
    constexpr uint64_t kMask = monitorlayout::kRingSamples - 1;
    uint16_t *const samples = ring_->samples;
    if (times != 1) {
      for (size_t i = 0; i < count; ++i)
        for (uint32_t c = 0; c < times; ++c)
          samples[position_++ & kMask] = static_cast<uint16_t>(codes[i]);
      return;
    }
    while (count > 0) {
      const size_t index = static_cast<size_t>(position_ & kMask);
      const size_t n = std::min<size_t>(count, kMask + 1 - index);
      samplecopy::stream(samples + index, codes, n);
      position_ += n;
      codes += n;
      count -= n;
    }
  }
  void openFile(const RecordingLayout &layout);
  void publishFormat();

  std::string recordPath_;
  std::string prefix_;
  ConverterRange range_;
  std::unique_ptr<RecordingWriter> file_;
  int files_ = 0;
  bool fileFailed_ = false;
  void endIfFailed(bool written);

  monitorlayout::Ring *ring_ = nullptr;
  Time lastCommit_{};
  std::chrono::nanoseconds longestGap_{};
  uint64_t position_ = 0;
  uint64_t runStart_ = 0;
  uint32_t channelMask_ = 0;
  uint32_t channels_ = 0;
  uint64_t rateMilliHz_ = 0;
};

} // namespace simcard
