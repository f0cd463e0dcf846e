// The recent samples of one stream as the monitor keeps them: whole frames
// (one code per channel), the newest last, up to a fixed number of seconds.
// A change of channels or rate, or a gap, starts it again.
//
// Beside the samples it keeps their envelope as they arrive: the smallest
// and largest code of every aligned block of 16, 256, 4096 ... frames. The
// extremes of any span of frames, and the last rising edge in a span, then
// cost a few blocks at each size instead of a pass over every sample, so
// that drawing a screen costs a function of its width, not of the samples
// on it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "SegmentReader.h"

class TraceBuffer {
public:
  // Keeps `seconds` of samples, but never more than kMaxSamples codes.
  static constexpr uint64_t kMaxSamples = uint64_t{1} << 24;
  explicit TraceBuffer(double seconds = 10.0) : seconds_(seconds) {}

  void append(const SegmentReader::Samples &samples);
  void clear();
  // The most frames that one append() can use: what the buffer holds.
  uint64_t framesWanted() const {
    return capacityFrames_ > 0 ? capacityFrames_
                               : kMaxSamples / monitorlayout::kMaxChannels;
  }

  uint32_t channels() const { return channels_; }
  uint32_t channelMask() const { return channelMask_; }
  // The volts of codes 0 and MV_SAMPLE_CODE_MAX, as the card publishes them.
  double voltsMin() const { return voltsMin_; }
  double voltsMax() const { return voltsMax_; }
  double rate() const { return rate_; }
  // Frames held; frame 0 is the oldest.
  uint64_t frames() const { return count_; }
  // The number of frame 0 since the buffer last started again (the frames
  // that went out at the old end), and how often it started again: together
  // they name a frame for as long as it is held.
  uint64_t oldest() const { return oldest_; }
  uint64_t generation() const { return generation_; }
  uint16_t code(uint64_t frame, uint32_t channel) const {
    return data_[slotOf(oldest_ + frame) * channels_ + channel];
  }

  struct Extremes {
    int min = 0;
    int max = 0;
  };
  // The smallest and largest code of one channel over frames [from, to),
  // which must be held and not empty.
  Extremes extremes(uint32_t channel, uint64_t from, uint64_t to) const;
  // The newest frame i in [from, to] (i >= 1) where the channel rises
  // through `level`: code(i - 1) < level <= code(i); none when there is no
  // such frame.
  std::optional<uint64_t> lastRisingEdge(uint32_t channel, int level,
                                         uint64_t from, uint64_t to) const;

private:
  static constexpr uint32_t kFanoutBits = 4; // 16 blocks make the next size

  struct Level {
    uint64_t blocks = 0;           // ring length, in blocks (a power of 2)
    std::vector<uint16_t> minimum; // blocks x channels
    std::vector<uint16_t> maximum;
  };
  uint64_t slotOf(uint64_t absolute) const {
    return absolute % capacityFrames_;
  }
  static uint64_t blockFrames(size_t level) {
    return uint64_t{1} << (kFanoutBits * level);
  }
  // The extremes of one block; level 0 is the samples themselves, `index`
  // an absolute block number.
  Extremes block(size_t level, uint64_t index, uint32_t channel) const;
  void summarize(size_t level, uint64_t index);
  // Widens `e` by the blocks of one size over absolute frames [from, to).
  void gather(size_t level, uint64_t from, uint64_t to, uint32_t channel,
              Extremes &e) const;
  void summarizeCompleted(uint64_t from, uint64_t to);
  // The largest level whose block ending at absolute frame `last` lies
  // within [from, last], at most `cap`.
  size_t levelUpTo(uint64_t last, uint64_t from, size_t cap) const;
  void resize(const SegmentReader::Samples &samples);

  double seconds_;
  uint32_t channels_ = 0;
  uint32_t channelMask_ = 0;
  double voltsMin_ = -10;
  double voltsMax_ = 10;
  double rate_ = 0;
  std::vector<uint16_t> data_;
  uint64_t capacityFrames_ = 0;
  uint64_t oldest_ = 0; // absolute number of frame 0
  uint64_t count_ = 0;
  uint64_t generation_ = 0;
  std::vector<Level> levels_; // levels_[0] stands for the samples
};
