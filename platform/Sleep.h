// Blocking pause of the calling thread.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Pauses the calling thread for the given number of milliseconds, without
// processing window events.
void Sleep(uint32_t milliseconds);

// Replaces what Sleep does (tests advance a virtual clock instead of
// waiting); an empty function restores the real pause. Returns the previous.
using SleepFunction = std::function<void(uint32_t)>;
SleepFunction setSleepFunction(SleepFunction function);

} // namespace platform
