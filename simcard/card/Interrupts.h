// The interrupts: the mask, the interrupt timer, comparator interrupts and the wait for them.
#pragma once

namespace simcard {

class Device;

class Interrupts {
public:
  explicit Interrupts(Device &device);
  ~Interrupts();
  Interrupts(const Interrupts &) = delete;
  Interrupts &operator=(const Interrupts &) = delete;

  // Ends all activity; called once when the device closes, without its lock.
  void close();

private:
  Device &device_;
};

} // namespace simcard
