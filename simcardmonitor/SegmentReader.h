// Reads the monitor segment of one process, the way the monitor must: with
// pread() on the segment (so a segment cut short under it is a short read,
// never a fault), checking the layout's version and every size and bound
// before anything is used, bounding every loop by the ring's size whatever
// the segment claims, and throwing away copies that the card overwrote
// while they were taken. It writes only the watch fields, asking the card
// to publish.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "card/MonitorLayout.h"

class SegmentReader {
public:
  struct Device {
    int slot = 0;
    uint32_t kind = 0; // monitorlayout::DeviceKind
    std::string name;
  };
  // New samples of a stream, whole frames, interleaved by channel.
  struct Samples {
    uint32_t channels = 0;
    uint32_t channelMask = 0;
    double rate = 0;        // frames per second
    double voltsMin = -10;  // of code 0: the stream's converter range
    double voltsMax = 10;   // of code MV_SAMPLE_CODE_MAX
    bool restarted = false; // a new run, or samples were missed
    std::vector<uint16_t> codes;
  };
  struct Call {
    int32_t result = 0;
    std::string text;
  };
  // One point of a device's buffer-level history.
  struct LevelPoint {
    int64_t simTimeNs = 0; // on the card's clock
    double output = 0;     // the output buffer's level, 0 to 1
    double input = 0;      // the input buffer's level, 0 to 1
    bool underrun = false; // since the point before
    bool overflow = false;
  };
  enum class Stream { Output, Input };

  SegmentReader() = default;
  ~SegmentReader();
  SegmentReader(const SegmentReader &) = delete;
  SegmentReader &operator=(const SegmentReader &) = delete;

  // Opens and checks the segment of a process (by its file, e.g.
  // "/dev/shm/morvik_vez01.monitor.123"): never through a link and never
  // blocking. False, with error(), when it is missing or not a valid
  // segment.
  bool open(const std::string &path);
  void close();
  const std::string &error() const { return error_; }

  int pid() const { return pid_; }
  const std::string &program() const { return program_; }

  // Asks the card to publish (it publishes nothing while nobody watches)
  // for a little while; call it at every refresh, it renews the request
  // only as often as needed. Closing the reader ends the request.
  bool watch();

  // Each returns empty (and sets error()) when the segment turned out
  // truncated or inconsistent; the reader stays usable.
  std::optional<std::vector<Device>> devices();
  // The names of the process's devices that are unplugged now (also those
  // whose handle it closed, which have no slot).
  std::optional<std::vector<std::string>> unpluggedNames();
  // A state that the card has not published yet (no monitor watched it so
  // far) has `simTimeNs` -1 and nothing else.
  std::optional<monitorlayout::DeviceState> state(int slot);
  // The samples written since `cursor` (at most `maxFrames` of the newest),
  // and moves the cursor. A cursor of 0 starts at the newest samples.
  std::optional<Samples> samples(int slot, Stream stream, uint64_t &cursor,
                                 uint64_t maxFrames);
  // The device's buffer levels over the last minute that a stream ran,
  // oldest first, with the underruns and overflows marked; the card keeps
  // them whether or not a monitor watched.
  std::optional<std::vector<LevelPoint>> history(int slot);
  // The calls after number `cursor`, oldest first, and moves the cursor.
  std::optional<std::vector<Call>> calls(uint64_t &cursor);

private:
  bool read(void *to, size_t bytes, size_t offset);
  template <class T> bool readValue(T &to, size_t offset) {
    return read(&to, sizeof to, offset);
  }
  bool fail(const std::string &message);
  bool openForWatching();

  static constexpr size_t kWatchPageBytes = 4096;

  int fd_ = -1;
  std::string path_;
  std::string error_;
  int pid_ = 0;
  std::string program_;
  int watchFd_ = -1;
  void *watchPage_ = nullptr;
  int64_t lastWatchNs_ = 0;
};
