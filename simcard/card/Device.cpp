#include "Device.h"

#include "AnalogInput.h"
#include "AnalogOutput.h"
#include "CounterBank.h"
#include "DigitalPorts.h"
#include "ErrorCodes.h"
#include "Interrupts.h"

namespace simcard {

namespace {

// A type whose catalogue states limits the card cannot keep fails the open
// (ConfigError), as the parts' own settings do.
CatalogueLimits limitsOf(const DeviceTypeConfig &type) {
  return CatalogueLimits::ofType(type);
}

} // namespace

Device::Device(int32_t handle, DeviceConfig config, DeviceTypeConfig type,
               Clock &clock, Refusals refusals)
    : handle_(handle), config_(std::move(config)), type_(std::move(type)),
      refusals_(std::move(refusals)), limits_(limitsOf(type_)), clock_(clock),
      output_(std::make_unique<AnalogOutput>(*this)),
      input_(std::make_unique<AnalogInput>(*this)),
      counters_(std::make_unique<CounterBank>(*this)),
      interrupts_(std::make_unique<Interrupts>(*this)),
      ports_(std::make_unique<DigitalPorts>(*this)) {}

Device::~Device() = default;

int32_t Device::closingCode() const {
  return removed() ? MV_ERR_DEVICE_REMOVED : MV_ERR_DEVICE_CLOSED;
}

void Device::close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    handleClosed_ = true;
  }
  notifyChanged();
  input_->close();
  output_->close();
  counters_->close();
  notifyChanged();
}

void Device::remove() {
  {
    std::lock_guard lock(mutex_);
    if (removed_.exchange(true, std::memory_order_acq_rel))
      return;
    closing_ = true;
  }
  notifyChanged();
  input_->remove();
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
