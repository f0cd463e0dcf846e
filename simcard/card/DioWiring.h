// What the input ports of a device's digital I/O read: the ports a device
// type has and how wide they are (its catalogue's numbers 1001 and 1002), and
// the wiring of each port from the device's `dio` table.
//
// A wire is written as text, in the configuration file and in the run-time
// parameters alike: "port N" reads what port N drives (0 while port N is not
// an output), "constant V" reads V, "count R" reads a count that steps R
// times a second of card time, wrapping at the port's width, "file NAME"
// reads what a capture file had at that moment of the card's clock (from
// its start): a value change dump (.vcd), a sigrok session's logic
// channels (.sr) or a CSV capture of logic levels (.csv), the capture's
// first level as bit 0; 0 before its first change, its last value after
// its end. A relative NAME is taken from the configuration file's folder
// (at run time, from the current folder).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Capture.h"
#include "Clock.h"
#include "Config.h"
#include "ConfigLimits.h"

namespace simcard {

struct DioLayout {
  static constexpr int64_t kMaxPorts = kMaxDioPorts;
  static constexpr int64_t kMaxWidth = kMaxDioWidth;
  int32_t ports = 0;
  int32_t width = 0;
  uint32_t mask() const {
    return width >= 32 ? UINT32_MAX : (uint32_t{1} << width) - 1;
  }

  // The layout a type's catalogue gives: no ports when it does not define
  // number 1001. Throws ConfigError for numbers outside 0..16 ports of
  // 1..32 bits.
  static DioLayout ofType(const DeviceTypeConfig &type);
};

struct DioWire {
  enum class Kind { Port, Constant, Count, File };
  static constexpr double kMaxCountRate = kMaxDioCountRate;
  Kind kind = Kind::Constant;
  int32_t port = 0;                        // Port
  uint32_t value = 0;                      // Constant
  double rate = 0;                         // Count: steps per second
  std::string path;                        // File: as written
  std::shared_ptr<const LogicTrace> trace; // File

  // Parses the text form; empty when it is not one of the four forms,
  // names a port or value the layout does not have, or a file that cannot
  // be played. A relative file name is taken from `folder`.
  static std::optional<DioWire> parse(const std::string &text,
                                      const DioLayout &layout,
                                      const std::string &folder = {});
  // The wire of "file NAME" (`name` as written, `path` where it is read).
  // Throws std::runtime_error naming the file, and its line or entry.
  static DioWire fromFile(const std::string &name, const std::string &path);
  std::string text() const;
  // What an input port wired this way reads at time t, given what the
  // other ports drive (empty for a port that is not an output).
  uint32_t read(SimTime t, const DioLayout &layout,
                const std::vector<std::optional<uint32_t>> &driven) const;

  // The default: the ports in pairs, each reading its partner (port 1 reads
  // port 0 and port 0 reads port 1); an unpaired last port reads 0.
  static DioWire defaultFor(int32_t port, const DioLayout &layout);
  // The wiring of every port of a device: the defaults, replaced by its
  // `dio` table ({ "1" = "constant 90" }). Throws ConfigError naming the
  // line of a wrong entry.
  static std::vector<DioWire> ofDevice(const DeviceConfig &device,
                                       const DioLayout &layout);
};

} // namespace simcard
