// The recent samples of one stream as the monitor keeps them: whole frames
// (one code per channel), the newest last, up to a fixed number of seconds.
// A change of channels or rate, or a gap, starts it again.
#pragma once

#include <cstdint>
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
  double rate() const { return rate_; }
  // Frames held; frame 0 is the oldest.
  uint64_t frames() const { return count_; }
  uint16_t code(uint64_t frame, uint32_t channel) const {
    return data_[((start_ + frame) % capacityFrames_) * channels_ + channel];
  }

private:
  double seconds_;
  uint32_t channels_ = 0;
  uint32_t channelMask_ = 0;
  double rate_ = 0;
  std::vector<uint16_t> data_;
  uint64_t capacityFrames_ = 0;
  uint64_t start_ = 0; // ring position of frame 0
  uint64_t count_ = 0;
};
