// A recording as a sigrok session file (.sr), as sigrok-cli and PulseView
// read it: a zip archive of stored (uncompressed) entries, "version" (2),
// "metadata" (the sample rate and the channels' names, analog channels
// only), and the samples of each channel as 32-bit little-endian floats in
// volts, "analog-1-N-M": channel N, chunk M. Each write adds one chunk of
// every channel and then the archive's directory after them, in one
// write: the file is a complete archive before it and after it. A zip
// archive without its 64-bit extension holds at most 65535 entries and
// 4 GiB; the writes are large (at most a second apart) so that this lasts
// for hours at the card's top rate.
#pragma once

#include "RecordingWriter.h"

namespace simcard {

class SessionWriter : public RecordingWriter {
public:
  static constexpr size_t kWriteBytes = 1024 * 1024; // of 12-bit codes
  static constexpr std::chrono::milliseconds kWriteInterval{1000};

  SessionWriter(FileDescriptor fd, std::string path, RecordingLayout layout);
  ~SessionWriter() override;

  static Holds holds(int fd, const RecordingLayout *layout);
  // The metadata entry of a recording of `layout`.
  static std::string metadata(const RecordingLayout &layout);

protected:
  bool start() override;
  bool writeFrames(const uint16_t *codes, size_t frames) override;
  void cut() override;
  uint64_t roomFrames() const override;
  size_t writeBytes() const override { return kWriteBytes; }
  std::chrono::milliseconds writeInterval() const override {
    return kWriteInterval;
  }

private:
  // Adds an entry of `bytes` to out_ (written at end_ + the bytes before
  // it) and its record to the directory.
  void addEntry(const std::string &name, const void *data, size_t bytes);
  // The directory and its end record after out_, and the whole of out_
  // written at end_.
  bool writeOut();

  uint64_t end_ = 0;                   // where the directory starts
  std::vector<unsigned char> central_; // the directory's records
  uint32_t entries_ = 0;
  uint32_t chunks_ = 0; // per channel so far
  uint16_t dosTime_ = 0, dosDate_ = 0;
  std::vector<unsigned char> out_; // the write being made
  std::vector<float> volts_;       // of every code, for this layout
  std::vector<float> channel_;     // one channel's samples of a write
};

} // namespace simcard
