#include "AnalogInput.h"

#include "Device.h"

namespace simcard {

AnalogInput::AnalogInput(Device &device) : device_(device) {}

AnalogInput::~AnalogInput() = default;

void AnalogInput::close() {}

} // namespace simcard
