// A device's own information beside its type's catalogue: its name, type and
// kind, its input's test signal, its counters' pulse rates and the wiring of
// its digital ports, numbered MV_DEV_* (5001-5999). Mv_Get_Info_DeviceName
// reads them from the configuration, Mv_Get_Parameters from the open device,
// whose settable ones Mv_Set_Parameters changes until it closes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Config.h"
#include "Impairments.h"
#include "TestSignal.h"

namespace simcard {

class Device;

struct DeviceInfo {
  static constexpr int32_t kFirst = 5001;
  static constexpr int32_t kLast = 5999;

  std::string name;
  std::string type;
  std::string kind;
  std::optional<TestSignal> signal; // multifunction devices
  std::vector<double> rates;        // counter devices
  std::vector<std::string> wiring;  // devices with digital ports
  // Multifunction devices: the input's impairments, the output each input
  // channel reads back, what each reads, and (open devices) how many of
  // its samples were over range.
  std::optional<Impairments> impair;
  std::vector<int> loopback;
  std::vector<std::string> sources;
  std::vector<uint64_t> overRange;

  // The facts of a registered device as its configuration gives them.
  // Throws ConfigError when its settings are wrong.
  static DeviceInfo ofConfig(const DeviceConfig &device,
                             const DeviceTypeConfig &type);
  // The facts of an open device now.
  static DeviceInfo ofDevice(Device &device);

  struct Entry {
    std::string name;
    double value = 0;
    std::string text;
    int32_t flags = 0; // MV_INFO_FLAG_*; 0 for a number the device lacks
  };
  // The entry of a number kFirst..kLast (its value and text), or of that
  // number + MV_INFO_NAME_OFFSET (its name as text).
  Entry query(int32_t number) const;

  // Changes a settable parameter kFirst..kLast of an open device: the code
  // of the change, MV_ERR_READ_ONLY for a number that can only be read, and
  // MV_ERR_DEVICE_PARAMETER for one the device does not have.
  static int32_t set(Device &device, int32_t number, const double *value,
                     const char *text);

private:
  std::optional<Entry> entry(int32_t number) const;
};

} // namespace simcard
