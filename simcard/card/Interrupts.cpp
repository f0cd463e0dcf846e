#include "Interrupts.h"

#include "Device.h"

namespace simcard {

Interrupts::Interrupts(Device &device) : device_(device) {}

Interrupts::~Interrupts() = default;

void Interrupts::close() {}

} // namespace simcard
