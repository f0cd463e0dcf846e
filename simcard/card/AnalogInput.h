// The analog input: channel and timing configuration, continuous acquisition and the delivery of sample blocks to the data callback.
#pragma once

namespace simcard {

class Device;

class AnalogInput {
public:
  explicit AnalogInput(Device &device);
  ~AnalogInput();
  AnalogInput(const AnalogInput &) = delete;
  AnalogInput &operator=(const AnalogInput &) = delete;

  // Ends all activity; called once when the device closes, without its lock.
  void close();

private:
  Device &device_;
};

} // namespace simcard
