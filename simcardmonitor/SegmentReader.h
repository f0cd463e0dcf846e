// Reads the monitor segment of one process, the way the monitor must: with
// pread() on the segment (so a segment cut short under it is a short read,
// never a fault), checking the layout's version and every size and bound
// before anything is used, and throwing away copies that the card overwrote
// while they were taken. It never writes to the segment.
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
    bool restarted = false; // a new run, or samples were missed
    std::vector<uint16_t> codes;
  };
  struct Call {
    uint64_t number = 0;
    int32_t result = 0;
    std::string text;
  };
  enum class Stream { Output, Input };

  SegmentReader() = default;
  ~SegmentReader();
  SegmentReader(const SegmentReader &) = delete;
  SegmentReader &operator=(const SegmentReader &) = delete;

  // Opens and checks the segment of a process (by shm_open() name, e.g.
  // "/morvik_vez01.monitor.123"). False, with error(), when it is missing
  // or not a valid segment.
  bool open(const std::string &name);
  void close();
  const std::string &error() const { return error_; }

  int pid() const { return pid_; }
  uint64_t startTicks() const { return startTicks_; }
  const std::string &program() const { return program_; }

  // Each returns empty (and sets error()) when the segment turned out
  // truncated or inconsistent; the reader stays usable.
  std::optional<std::vector<Device>> devices();
  std::optional<monitorlayout::DeviceState> state(int slot);
  // The samples written since `cursor` (at most `maxFrames` of the newest),
  // and moves the cursor. A cursor of 0 starts at the newest samples.
  std::optional<Samples> samples(int slot, Stream stream, uint64_t &cursor,
                                 uint64_t maxFrames);
  // The calls after number `cursor`, oldest first, and moves the cursor.
  std::optional<std::vector<Call>> calls(uint64_t &cursor);

private:
  bool read(void *to, size_t bytes, size_t offset);
  template <class T> bool readValue(T &to, size_t offset) {
    return read(&to, sizeof to, offset);
  }
  bool fail(const std::string &message);

  int fd_ = -1;
  std::string error_;
  int pid_ = 0;
  uint64_t startTicks_ = 0;
  std::string program_;
};
