/*
 * Defines the shared values; at start no device is open.
 */
#include "ProcessState.h"

int32_t DriverHandle = 0;
bool DriverOpened = false;
uint32_t IRQCount = 0;
