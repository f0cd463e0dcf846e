// The analog output: channel, timing and mode configuration, the output buffer, repeated and continuous generation.
#pragma once

namespace simcard {

class Device;

class AnalogOutput {
public:
  explicit AnalogOutput(Device &device);
  ~AnalogOutput();
  AnalogOutput(const AnalogOutput &) = delete;
  AnalogOutput &operator=(const AnalogOutput &) = delete;

  // Ends all activity; called once when the device closes, without its lock.
  void close();

private:
  Device &device_;
};

} // namespace simcard
