// A recording as a WAV file: PCM, 16 bits, the code placed in the top 12
// bits so that code 2048 is 0. Each write puts the samples into the file
// and then corrects the sizes in the header, so a reader never finds them
// promising samples that are not in the file yet. A WAV file's sizes are
// 32-bit: it holds at most 4 GiB of samples.
#pragma once

#include "RecordingWriter.h"

namespace simcard {

class WavWriter : public RecordingWriter {
public:
  static constexpr size_t kWriteBytes = 256 * 1024;
  static constexpr std::chrono::milliseconds kWriteInterval{500};

  WavWriter(FileDescriptor fd, std::string path, RecordingLayout layout);
  ~WavWriter() override;

  // What the file in `fd` holds for a recording of `layout` (null: whether
  // it is a WAV file at all).
  static Holds holds(int fd, const RecordingLayout *layout);
  bool takes(const RecordingLayout &next) const override {
    return next.channels == layout().channels &&
           next.wholeRate() == layout().wholeRate();
  }

protected:
  bool start() override { return writeHeader(0); }
  bool writeFrames(const uint16_t *codes, size_t frames) override;
  void cut() override;
  uint64_t roomFrames() const override;
  size_t writeBytes() const override { return kWriteBytes; }
  std::chrono::milliseconds writeInterval() const override {
    return kWriteInterval;
  }

private:
  bool writeHeader(uint32_t dataBytes);

  uint64_t dataBytes_ = 0;
  std::vector<int16_t> samples_; // the write being made, centred
};

} // namespace simcard
