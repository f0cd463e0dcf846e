#include "TraceBuffer.h"

#include <algorithm>
#include <cmath>

void TraceBuffer::clear() {
  count_ = 0;
  start_ = 0;
}

void TraceBuffer::append(const SegmentReader::Samples &samples) {
  if (samples.channels == 0)
    return;
  if (samples.channels != channels_ || samples.rate != rate_ ||
      samples.channelMask != channelMask_ || data_.empty()) {
    channels_ = samples.channels;
    channelMask_ = samples.channelMask;
    rate_ = samples.rate;
    const double wanted = std::ceil(std::max(1.0, rate_) * seconds_);
    capacityFrames_ = std::clamp<uint64_t>(static_cast<uint64_t>(wanted), 1,
                                           kMaxSamples / channels_);
    data_.assign(capacityFrames_ * channels_, 0);
    clear();
  } else if (samples.restarted) {
    clear(); // a new run, or samples missed: they do not continue the old
  }
  const uint64_t frames = samples.codes.size() / channels_;
  // Only the newest frames that fit matter.
  const uint64_t skip = frames > capacityFrames_ ? frames - capacityFrames_ : 0;
  for (uint64_t f = skip; f < frames; ++f) {
    const uint64_t slot = (start_ + count_) % capacityFrames_;
    std::copy_n(samples.codes.begin() + static_cast<ptrdiff_t>(f * channels_),
                channels_,
                data_.begin() + static_cast<ptrdiff_t>(slot * channels_));
    if (count_ < capacityFrames_)
      ++count_;
    else
      start_ = (start_ + 1) % capacityFrames_;
  }
}
