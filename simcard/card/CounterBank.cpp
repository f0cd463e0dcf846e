#include "CounterBank.h"

#include "Device.h"

namespace simcard {

CounterBank::CounterBank(Device &device) : device_(device) {}

CounterBank::~CounterBank() = default;

void CounterBank::close() {}

} // namespace simcard
