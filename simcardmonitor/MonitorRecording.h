// A recording of what the monitor shows of the watched device: one of its
// analog streams, or its digital ports, into a file the user chose. It is
// written by the card's own recording writers, so that it has the card's
// formats (by the name's ending: .sr, .csv, else WAV; .vcd for the ports)
// and their rules: only a regular file, never over a file that is not a
// recording of the same kind, valid at any moment and after a kill, a
// stream of another layout in the next name (NAME-2.sr ...).
//
// An analog file opens with the first samples after the start, when their
// channels, rate and volts are known; the ports' dump is stamped in
// nanoseconds of the card's clock from the recording's start.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "SegmentReader.h"

namespace simcard {
class RecordingWriter;
class VcdWriter;
} // namespace simcard

class MonitorRecording {
public:
  enum class Source { Output, Input, Ports };

  // Why the card's rules keep a recording of `source` out of `path`; empty
  // when it may go there.
  static QString problem(Source source, const QString &path);

  MonitorRecording(Source source, const QString &path);
  ~MonitorRecording();
  MonitorRecording(const MonitorRecording &) = delete;
  MonitorRecording &operator=(const MonitorRecording &) = delete;

  Source source() const { return source_; }
  // New samples of the recorded stream, as the monitor read them.
  void addSamples(const SegmentReader::Samples &samples);
  // The ports as the device's state has them, and the device's name.
  void addPorts(const monitorlayout::DeviceState &state,
                const std::string &device);
  // Writes what was gathered and ends the file.
  void finish();

  // Whether the recording ended by itself (the file could not be used or
  // a write failed); message() says why.
  bool stopped() const { return stopped_; }
  // What the recording has to say once (a name passed over, a failure);
  // empty when nothing new.
  QString takeMessage();
  // The file being written; empty until it is opened.
  QString path() const;
  // Samples of each channel written (analog) or time stamps (ports).
  uint64_t count() const;
  // How often the stream started again or samples were missed.
  uint64_t breaks() const { return breaks_; }

private:
  void open(const SegmentReader::Samples &samples);
  void stop(const std::string &why);

  Source source_;
  std::string path_;
  std::unique_ptr<simcard::RecordingWriter> samples_;
  std::unique_ptr<simcard::VcdWriter> ports_;
  int files_ = 0; // the number of the last name tried (1: the name itself)
  int64_t startNs_ = -1;
  int64_t lastNs_ = 0;
  uint64_t breaks_ = 0;
  uint64_t countBefore_ = 0; // of the files before the one being written
  bool stopped_ = false;
  bool finished_ = false;
  std::string message_;
};
