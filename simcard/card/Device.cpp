#include "Device.h"

#include "AnalogInput.h"
#include "AnalogOutput.h"
#include "CounterBank.h"
#include "DigitalPorts.h"
#include "Interrupts.h"

namespace simcard {

Device::Device(int32_t handle, DeviceConfig config, DeviceTypeConfig type,
               Clock &clock)
    : handle_(handle), config_(std::move(config)), type_(std::move(type)),
      clock_(clock), output_(std::make_unique<AnalogOutput>(*this)),
      input_(std::make_unique<AnalogInput>(*this)),
      counters_(std::make_unique<CounterBank>(*this)),
      interrupts_(std::make_unique<Interrupts>(*this)),
      ports_(std::make_unique<DigitalPorts>(*this)) {}

Device::~Device() = default;

void Device::close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  notifyChanged();
  input_->close();
  output_->close();
  counters_->close();
  notifyChanged();
}

void Device::clockAdvanced() {
  // Taking the lock orders this wake-up after a waiter's check of the time.
  std::lock_guard lock(mutex_);
  notifyChanged();
}

} // namespace simcard
