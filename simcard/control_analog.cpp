// The scripting interface of the analog output and input.
#include "card/AnalogInput.h"
#include "card/AnalogOutput.h"
#include "card/Card.h"
#include "simcard_control.h"

namespace simcard::control {

namespace {

// The open multifunction device of a handle, or null.
std::shared_ptr<Device> analogDevice(int32_t h) {
  // The shared pointer keeps the device alive while the caller works with it, even if the handle
  // is closed meanwhile.
  std::shared_ptr<Device> device = Card::instance().device(h);
  return device && device->isMultifunction() ? device : nullptr;
}

// Meant for use after analogDevice() gave null, which hides the reason. The handle is looked up
// again: a device that is found must be of another kind, so the operation is not supported;
// otherwise the handle itself is invalid.
int32_t missingDeviceCode(int32_t h) {
  return Card::instance().device(h) ? MV_ERR_NOT_SUPPORTED
                                    : MV_ERR_INVALID_HANDLE;
}

} // namespace

std::optional<OutputState> outputState(int32_t h) {
  // An empty result covers both an unknown handle and an open device that is not multifunction.
  if (auto device = analogDevice(h))
    return device->output().state();
  return std::nullopt;
}

std::optional<uint32_t> outputCode(int32_t h, int32_t channel) {
  if (auto device = analogDevice(h))
    return device->output().code(channel);
  return std::nullopt;
}

int32_t setInputSignal(int32_t h, const InputSignal &signal) {
  auto device = analogDevice(h);
  if (!device)
    return missingDeviceCode(h);
  // The signal is built completely before the input is touched, so parameters that make() refuses
  // leave the present signal in place.
  auto made = TestSignal::make(signal.kind, signal.amplitude, signal.offset,
                               signal.frequency, signal.seed);
  if (!made)
    return MV_ERR_INVALID_ARGUMENT;
  return device->input().setSignal(*made);
}

std::optional<InputState> inputState(int32_t h) {
  if (auto device = analogDevice(h))
    return device->input().state();
  return std::nullopt;
}

int32_t deliverInputBlock(int32_t h, const std::vector<uint32_t> &samples) {
  auto device = analogDevice(h);
  if (!device)
    return missingDeviceCode(h);
  return device->input().deliver(samples);
}

} // namespace simcard::control
