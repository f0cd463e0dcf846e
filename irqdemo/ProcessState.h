// The process-wide values of the interrupt demo that both its window and
// its worker thread use: the handle of the one open device and whether it
// is open, and the number of the next interrupt log line. Like the driver's
// handle they belong to the process; IRQCount is only touched on the
// window's thread.
#pragma once

#include <cstdint>

extern int32_t DriverHandle;
extern bool DriverOpened;
extern uint32_t IRQCount;
