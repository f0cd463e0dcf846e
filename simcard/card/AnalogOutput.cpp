#include "AnalogOutput.h"

#include "Device.h"

namespace simcard {

AnalogOutput::AnalogOutput(Device &device) : device_(device) {}

AnalogOutput::~AnalogOutput() = default;

void AnalogOutput::close() {}

} // namespace simcard
