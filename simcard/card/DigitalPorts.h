// The digital ports of a device: each one an input or an output (all inputs
// when the device opens). An output port drives the value last written and
// reads it back; an input port reads what its wire gives (DioWiring.h).
// Every public function takes the device's lock; a device whose type has no
// ports answers code 5.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DioWiring.h"
#include "VcdWriter.h"

namespace simcard {

class Device;

class DigitalPorts {
public:
  // Throws ConfigError for a wrong layout or wiring.
  explicit DigitalPorts(Device &device);
  ~DigitalPorts();

  // Mv_Config_DIO, Mv_Get_DI, Mv_Set_DO.
  int32_t configure(int32_t port, int32_t direction);
  int32_t read(int32_t port, uint32_t *value);
  int32_t write(int32_t port, uint32_t value);

  // The run-time wiring of an input port, as text.
  std::optional<std::string> wiring(int32_t port);
  int32_t setWiring(int32_t port, const std::string &text);

  const DioLayout &layout() const { return layout_; }

  // What every port is and reads at one instant, for the monitor.
  struct PortState {
    bool output = false;
    uint32_t value = 0;
  };
  std::vector<PortState> states();

private:
  int32_t check(int32_t port) const;
  // What every port reads now (the lock held).
  std::vector<uint32_t> valuesLocked(SimTime now) const;
  // Hands them to the recording, if any.
  void recordLocked();

  Device &device_;
  DioLayout layout_;
  std::vector<DioWire> wiring_;
  // What each port drives; empty while it is an input.
  std::vector<std::optional<uint32_t>> driven_;
  std::unique_ptr<VcdWriter> recording_;
};

} // namespace simcard
