// The counter bank: counters that count a pulse train, their parameters, presets and latched readings.
#pragma once

namespace simcard {

class Device;

class CounterBank {
public:
  explicit CounterBank(Device &device);
  ~CounterBank();
  CounterBank(const CounterBank &) = delete;
  CounterBank &operator=(const CounterBank &) = delete;

  // Ends all activity; called once when the device closes, without its lock.
  void close();

private:
  Device &device_;
};

} // namespace simcard
