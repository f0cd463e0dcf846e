// Writes the 12-bit sample codes of one analog stream into a recording file
// while it grows, in the format the file's name says: NAME.sr a sigrok
// session (SessionWriter), NAME.csv comma-separated volts (CsvWriter), any
// other name a WAV file (WavWriter). Every write leaves a complete file
// that its readers take as it is, also when the process is killed right
// after: a format writes what was gathered and then the part that makes
// the new samples count (a header's sizes, an archive's directory). The
// samples are gathered into large writes (writeBytes(), or what
// writeInterval() brought): each write costs the kernel about as much
// again as the bytes it carries.
//
// A recording never writes over a file that is not a recording: only a
// regular file (see openWritableFile()) that is empty, missing, or a
// recording of the same format and layout is used. A recording of another
// layout, or a file another recording is writing, is passed over for the
// next name (NAME-2.wav, NAME-3.wav ...); anything else ends the
// recording. Each of these, and a write that fails (a full disk, or a
// format's size limit), is said once on standard error (or handed to the
// caller that asked for it, see open()); the program goes on without the
// recording.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FileDescriptor.h"
#include "RegularFile.h"
#include "SampleCopy.h"

namespace simcard {

// What a recording holds: its channels, their names and rate, and the
// volts of the converter's codes.
struct RecordingLayout {
  uint32_t channels = 0;
  double rate = 0;                // samples per second of each channel
  std::vector<std::string> names; // one per channel ("AI0", "AO1")
  double voltsMin = -10.0;        // at code 0
  double voltsMax = 10.0;         // at code MV_SAMPLE_CODE_MAX

  // The rate as a whole number of samples per second, as WAV and sigrok
  // files state it (at least 1).
  uint32_t wholeRate() const;
  double volts(uint32_t code) const;
  bool operator==(const RecordingLayout &) const = default;
};

class RecordingWriter {
public:
  struct Opened {
    std::unique_ptr<RecordingWriter> writer; // null: nothing is recorded
    int number = 0; // of the name used: 1 for NAME.wav, 2 for NAME-2.wav ...
  };

  // The formats, by the ending of a file's name.
  enum class Format { Wav, Session, Csv };
  static Format formatOf(const std::string &path);

  // Opens the file of a recording in its format, trying the names from
  // number `first` on: `path` itself for 1, NAME-N.EXT for N. With
  // `message`, what would go to standard error goes there instead (a name
  // passed over, or why nothing is recorded; empty when nothing is to be
  // said), and so does the writer's later failure (failure()).
  static Opened open(const std::string &path, int first,
                     const RecordingLayout &layout,
                     std::string *message = nullptr);
  // Why no recording could go into `path`; empty when one could. For a
  // setting being made: the same reasons as open().
  static std::string unusable(const std::string &path);

  virtual ~RecordingWriter();
  RecordingWriter(const RecordingWriter &) = delete;
  RecordingWriter &operator=(const RecordingWriter &) = delete;

  const RecordingLayout &layout() const { return layout_; }
  // Whether a run of `next` goes on in this file: the same channels, names
  // and rate (a WAV file names no channels).
  virtual bool takes(const RecordingLayout &next) const {
    return next.channels == layout_.channels &&
           next.wholeRate() == layout_.wholeRate() &&
           next.names == layout_.names;
  }
  const std::string &path() const { return path_; }
  // Why the recording stopped; empty while it goes on.
  const std::string &failure() const { return failure_; }
  uint64_t writtenSamples() const { return writtenSamples_; }

  // Gathers `count` samples (frames interleaved by channel), each `times`
  // times in a row.
  template <class Code>
  void put(const Code *codes, size_t count, uint32_t times = 1) {
    uint16_t *to = grow(count * times);
    if (times == 1) {
      samplecopy::convert(to, codes, count);
      return;
    }
    for (size_t i = 0; i < count; ++i)
      for (uint32_t c = 0; c < times; ++c)
        *to++ = static_cast<uint16_t>(codes[i]);
  }
  // Writes what was gathered. Returns false when the file could not be
  // written: the recording has ended then, with the file holding what was
  // written before.
  bool flush();
  // The same, but only when a write is due at `now`.
  bool flushIfDue(std::chrono::steady_clock::time_point now);

protected:
  // What a file that is not empty holds, for a writer of this layout.
  enum class Holds { Other, OtherLayout, SameLayout };

  RecordingWriter(FileDescriptor fd, std::string path, RecordingLayout layout);

  int fd() const { return fd_.get(); }
  // pwrite() of all the bytes; false with errno set when it fails.
  static bool writeAll(int fd, const void *data, size_t bytes, off_t at) {
    return writeAllAt(fd, data, bytes, at);
  }

  // The format's parts. start() writes an empty recording into the empty
  // file; writeFrames() adds `frames` whole frames and leaves a complete
  // file, or fails with errno set; cut() makes the file the complete file
  // it was before a failed write. roomFrames() is how many more frames the
  // format can hold; holds() says what a file holds; kind() names the
  // format in messages ("WAV file").
  virtual bool start() = 0;
  virtual bool writeFrames(const uint16_t *codes, size_t frames) = 0;
  virtual void cut() = 0;
  virtual uint64_t roomFrames() const = 0;
  virtual size_t writeBytes() const = 0;
  virtual std::chrono::milliseconds writeInterval() const = 0;

private:
  struct Attempt;
  static std::unique_ptr<RecordingWriter> make(Format format, FileDescriptor fd,
                                               const std::string &path,
                                               const RecordingLayout &layout);
  static Holds holds(Format format, int fd, const RecordingLayout *layout);
  static const char *kindOf(Format format);
  static Attempt attempt(const std::string &path,
                         const RecordingLayout &layout);

  // Room for `count` more samples after those gathered. The storage stays
  // between flushes: it grows only when more are gathered than ever before.
  uint16_t *grow(size_t count) {
    const size_t at = pendingCount_;
    pendingCount_ += count;
    if (pending_.size() < pendingCount_)
      pending_.resize(pendingCount_);
    return pending_.data() + at;
  }
  void fail(bool full);

  FileDescriptor fd_;
  std::string path_;
  RecordingLayout layout_;
  uint64_t writtenSamples_ = 0;
  bool failed_ = false;
  bool quiet_ = false; // the failure is kept for the caller, not printed
  std::string failure_;
  std::chrono::steady_clock::time_point lastWrite_;
  std::vector<uint16_t> pending_; // the first pendingCount_ are gathered
  size_t pendingCount_ = 0;
};

} // namespace simcard
