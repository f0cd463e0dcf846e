// A recording as comma-separated text (.csv): a header line
// "time,AI0,AI1", then one row per sample, its time in seconds from the
// run's start (nine decimals) and each channel's value in volts, written
// as the shortest text that reads back as the 32-bit float a sigrok
// session holds for that code. Each write adds whole rows at the end, so
// the file is complete up to its last whole line at any moment; a write
// that fails is cut back to the rows before it. sigrok-cli reads it with
// "-I csv:column_formats=t,a,a" (a "t" and one "a" per channel), the
// sample rate taken from the times.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "RecordingWriter.h"
#include "morvik_vez01.h"

namespace simcard {

class CsvWriter : public RecordingWriter {
public:
  static constexpr size_t kWriteBytes = 256 * 1024; // of 12-bit codes
  static constexpr std::chrono::milliseconds kWriteInterval{500};

  CsvWriter(FileDescriptor fd, std::string path, RecordingLayout layout);
  ~CsvWriter() override;

  static Holds holds(int fd, const RecordingLayout *layout);
  static std::string header(const RecordingLayout &layout);

protected:
  bool start() override;
  bool writeFrames(const uint16_t *codes, size_t frames) override;
  void cut() override;
  uint64_t roomFrames() const override { return UINT64_MAX; }
  size_t writeBytes() const override { return kWriteBytes; }
  std::chrono::milliseconds writeInterval() const override {
    return kWriteInterval;
  }

private:
  using Cell = std::array<char, 24>;
  // The seconds of a time, as digits (a 64-bit number has at most 20).
  static constexpr size_t kSecondsBytes = 20;
  uint64_t timeOf(uint64_t frame);
  char *putTime(char *to, uint64_t frame);

  // ",VOLTS" of each code, and its length.
  std::array<Cell, MV_SAMPLE_CODE_MAX + 1> cells_{};
  std::array<uint8_t, MV_SAMPLE_CODE_MAX + 1> cellLengths_{};
  uint64_t end_ = 0;    // bytes of whole rows
  uint64_t frames_ = 0; // rows so far
  std::array<char, kSecondsBytes> secondsText_{};
  uint8_t secondsLength_ = 0;
  uint64_t seconds_ = 0;
  uint64_t nextFrame_ = 0; // the row timeNs_ and remainder_ lead to
  uint64_t timeNs_ = 0;
  uint64_t remainder_ = 0;
  std::vector<char> rows_; // the text of a write's rows
};

} // namespace simcard
