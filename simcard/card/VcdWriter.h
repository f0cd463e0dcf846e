// A recording of a device's digital ports as a value change dump (.vcd),
// as sigrok-cli and PulseView read it: one wire per bit ("P1.3": port 1,
// bit 3), stamped in nanoseconds of the card's clock from its start.
// What each port reads (an output what it drives, an input what its wire
// gives) is taken at the device's open and at every digital call, and
// written when it changed: one "#TIME" line and a line per changed bit, in
// one write at the file's end, so the file is complete up to its last
// whole change at any moment, also after a kill. The same rules as the
// analog recordings hold: only a regular file, never over a file that is
// not a recording of the card's digital ports, one message on standard
// error when it cannot be used or a write fails, and the program goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "FileDescriptor.h"

namespace simcard {

class VcdWriter {
public:
  // Opens `path` for a recording of `ports` ports of `width` bits of the
  // device `device`; null (said on standard error, or into `message` when
  // given, as the writer's later failure then is) when it cannot.
  static std::unique_ptr<VcdWriter> open(const std::string &path,
                                         const std::string &device,
                                         int32_t ports, int32_t width,
                                         std::string *message = nullptr);
  // Why no recording could go into `path`; empty when one could.
  static std::string unusable(const std::string &path);

  // The values of every port at card time t; the changed bits are written.
  void record(SimTime t, const std::vector<uint32_t> &values);
  // Ends the recording at card time t with a last time stamp, so that a
  // reader holds the last values until then.
  void finish(SimTime t);
  bool failed() const { return failed_; }
  // Why the recording stopped; empty while it goes on.
  const std::string &failure() const { return failure_; }
  const std::string &path() const { return path_; }
  uint64_t changes() const { return changes_; }

private:
  VcdWriter(FileDescriptor fd, std::string path, int32_t ports, int32_t width);
  static std::string id(size_t bit);
  static bool holdsRecording(int fd);
  bool append();

  FileDescriptor fd_;
  std::string path_;
  int32_t width_;
  uint64_t end_ = 0;
  bool started_ = false;
  bool failed_ = false;
  bool quiet_ = false; // the failure is kept for the caller, not printed
  std::string failure_;
  uint64_t changes_ = 0; // time stamps written
  SimTime last_ = 0;
  std::vector<uint32_t> values_;
  std::string out_;
};

} // namespace simcard
