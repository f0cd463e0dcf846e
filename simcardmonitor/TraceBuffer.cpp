#include "TraceBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>

void TraceBuffer::clear() {
  count_ = 0;
  oldest_ = 0; // the blocks are aligned on the numbers from here
  ++generation_;
}

void TraceBuffer::resize(const SegmentReader::Samples &samples) {
  channels_ = samples.channels;
  channelMask_ = samples.channelMask;
  rate_ = samples.rate;
  voltsMin_ = samples.voltsMin;
  voltsMax_ = samples.voltsMax;
  const double wanted = std::ceil(std::max(1.0, rate_) * seconds_);
  capacityFrames_ = std::clamp<uint64_t>(static_cast<uint64_t>(wanted), 1,
                                         kMaxSamples / channels_);
  data_.assign(capacityFrames_ * channels_, 0);
  levels_.assign(1, Level{});
  for (size_t l = 1; blockFrames(l) <= capacityFrames_; ++l) {
    // Two blocks more than the frames span: a block that is still wholly
    // held keeps its place until it is not. A power of two, so that a
    // block's place is a mask, not a division.
    Level level;
    level.blocks = std::bit_ceil(capacityFrames_ / blockFrames(l) + 2);
    level.minimum.assign(level.blocks * channels_, 0);
    level.maximum.assign(level.blocks * channels_, 0);
    levels_.push_back(std::move(level));
  }
  clear();
}

void TraceBuffer::append(const SegmentReader::Samples &samples) {
  if (samples.channels == 0)
    return;
  if (samples.channels != channels_ || samples.rate != rate_ ||
      samples.channelMask != channelMask_ || samples.voltsMin != voltsMin_ ||
      samples.voltsMax != voltsMax_ || data_.empty())
    resize(samples);
  else if (samples.restarted)
    clear(); // a new run, or samples missed: they do not continue the old
  const uint64_t frames = samples.codes.size() / channels_;
  // Only the newest frames that fit matter. They go into the ring in runs
  // up to its end, each run followed by the blocks it completed.
  for (uint64_t f = frames > capacityFrames_ ? frames - capacityFrames_ : 0;
       f < frames;) {
    const uint64_t first = oldest_ + count_; // absolute number
    const uint64_t slot = slotOf(first);
    const uint64_t run = std::min(frames - f, capacityFrames_ - slot);
    std::copy_n(samples.codes.begin() + static_cast<ptrdiff_t>(f * channels_),
                run * channels_,
                data_.begin() + static_cast<ptrdiff_t>(slot * channels_));
    const uint64_t grown = std::min(run, capacityFrames_ - count_);
    count_ += grown;
    oldest_ += run - grown;
    summarizeCompleted(first, first + run);
    f += run;
  }
}

// The blocks that end within absolute frames (from, to], smaller sizes
// first since each size is made of the one below it. A block that began
// before the buffer's oldest frame is never asked for whole, so what it
// holds does not matter.
void TraceBuffer::summarizeCompleted(uint64_t from, uint64_t to) {
  for (size_t l = 1; l < levels_.size(); ++l) {
    const uint64_t last = to >> (kFanoutBits * l);
    for (uint64_t index = from >> (kFanoutBits * l); index < last; ++index)
      summarize(l, index);
  }
}

TraceBuffer::Extremes TraceBuffer::block(size_t level, uint64_t index,
                                         uint32_t channel) const {
  if (level == 0) {
    const int v = code(index - oldest_, channel);
    return {v, v};
  }
  const Level &l = levels_[level];
  const uint64_t at = (index & (l.blocks - 1)) * channels_ + channel;
  return {l.minimum[at], l.maximum[at]};
}

void TraceBuffer::summarize(size_t level, uint64_t index) {
  Level &l = levels_[level];
  const uint64_t at = (index & (l.blocks - 1)) * channels_;
  const uint64_t fanout = blockFrames(1);
  for (uint32_t c = 0; c < channels_; ++c) {
    int lo = UINT16_MAX;
    int hi = 0;
    if (level == 1) {
      // The block's samples, walked along the ring.
      uint64_t slot = slotOf(index * fanout);
      if (slot + fanout <= capacityFrames_) {
        const uint16_t *v = data_.data() + slot * channels_ + c;
        for (uint64_t i = 0; i < fanout; ++i, v += channels_) {
          lo = std::min<int>(lo, *v);
          hi = std::max<int>(hi, *v);
        }
      } else {
        for (uint64_t i = 0; i < fanout; ++i) {
          const int v = data_[slot * channels_ + c];
          lo = std::min(lo, v);
          hi = std::max(hi, v);
          slot = slot + 1 == capacityFrames_ ? 0 : slot + 1;
        }
      }
    } else {
      for (uint64_t i = index * fanout; i < (index + 1) * fanout; ++i) {
        const Extremes e = block(level - 1, i, c);
        lo = std::min(lo, e.min);
        hi = std::max(hi, e.max);
      }
    }
    l.minimum[at + c] = static_cast<uint16_t>(lo);
    l.maximum[at + c] = static_cast<uint16_t>(hi);
  }
}

size_t TraceBuffer::levelUpTo(uint64_t last, uint64_t from, size_t cap) const {
  size_t l = 0;
  while (l < cap && ((last + 1) & (blockFrames(l + 1) - 1)) == 0 &&
         last + 1 >= from + blockFrames(l + 1))
    ++l;
  return l;
}

// Up from the samples, each size's blocks until the next size's alignment
// (while a block of the next size still fits), then down from the largest
// size reached, each size's blocks that fit in what is left.
TraceBuffer::Extremes TraceBuffer::extremes(uint32_t channel, uint64_t from,
                                            uint64_t to) const {
  Extremes e{UINT16_MAX, 0};
  uint64_t p = oldest_ + from;
  const uint64_t end = oldest_ + to;
  const size_t top = levels_.size() - 1;
  size_t l = 0;
  for (; l < top; ++l) {
    const uint64_t next = blockFrames(l + 1);
    const uint64_t aligned = (p + next - 1) & ~(next - 1);
    if (aligned + next > end)
      break;
    gather(l, p, aligned, channel, e);
    p = aligned;
  }
  for (;; --l) {
    const uint64_t size = blockFrames(l);
    const uint64_t stop = p + (end - p) / size * size;
    gather(l, p, stop, channel, e);
    p = stop;
    if (l == 0)
      return e;
  }
}

// The blocks of one size over absolute frames [from, to), which are whole
// blocks of it; the samples themselves as a run along the ring.
void TraceBuffer::gather(size_t level, uint64_t from, uint64_t to,
                         uint32_t channel, Extremes &e) const {
  if (from >= to)
    return;
  if (level == 0) {
    uint64_t slot = slotOf(from);
    for (uint64_t n = to - from; n > 0;) {
      const uint64_t run = std::min(n, capacityFrames_ - slot);
      const uint16_t *v = data_.data() + slot * channels_ + channel;
      for (uint64_t i = 0; i < run; ++i, v += channels_) {
        e.min = std::min<int>(e.min, *v);
        e.max = std::max<int>(e.max, *v);
      }
      n -= run;
      slot = 0;
    }
    return;
  }
  const Level &l = levels_[level];
  const uint64_t mask = l.blocks - 1;
  const uint32_t shift = kFanoutBits * static_cast<uint32_t>(level);
  for (uint64_t index = from >> shift; index < to >> shift; ++index) {
    const uint64_t at = (index & mask) * channels_ + channel;
    e.min = std::min<int>(e.min, l.minimum[at]);
    e.max = std::max<int>(e.max, l.maximum[at]);
  }
}

std::optional<uint64_t> TraceBuffer::lastRisingEdge(uint32_t channel, int level,
                                                    uint64_t from,
                                                    uint64_t to) const {
  if (count_ < 2)
    return std::nullopt;
  to = std::min(to, count_ - 1);
  from = std::max<uint64_t>(from, 1);
  if (to < from)
    return std::nullopt;
  const size_t top = levels_.size() - 1;
  const uint64_t stop = oldest_ + from;
  uint64_t i = oldest_ + to;
  size_t cap = top;
  // From the newest frame back: a block whose codes all lie on one side of
  // the level has no edge inside it, and is passed over whole.
  while (i >= stop) {
    const size_t l = levelUpTo(i, stop - 1, cap);
    if (l == 0) {
      if (code(i - 1 - oldest_, channel) < level &&
          code(i - oldest_, channel) >= level)
        return i - oldest_;
      --i;
      cap = top;
      continue;
    }
    const uint64_t index = i >> (kFanoutBits * l);
    const Extremes e = block(l, index, channel);
    if (e.min < level && e.max >= level) {
      cap = l - 1; // an edge may be inside: look at its smaller blocks
      continue;
    }
    i = index << (kFanoutBits * l); // the block's first frame is next
    cap = top;
  }
  return std::nullopt;
}
