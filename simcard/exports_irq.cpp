// Exported operations of the interrupts.
#include "card/Call.h"
#include "card/Interrupts.h"
#include "morvik_vez01.h"

using namespace simcard;

extern "C" {

MV_API int32_t Mv_Config_Ability_Generate_IRQ(int32_t h, int32_t enable,
                                              uint32_t mask) {
  Call call(__func__);
  call.arg("h", h).arg("enable", enable).arg("mask", mask);
  // Unlike the analog operations, this makes no test of the device's kind; what a device of
  // another kind answers is settled behind d.interrupts().
  return call.onDevice(
      h, [&](Device &d) { return d.interrupts().configure(enable, mask); });
}

MV_API int32_t Mv_Config_IRQTimer(int32_t h, double *frequency,
                                  double *reserved) {
  Call call(__func__);
  // reserved is registered twice, here as a number the caller passes in and below as a value
  // written back.
  call.arg("h", h).number("frequency", frequency).number("reserved", reserved);
  // The card writes the frequency its timer really runs at.
  call.out("reserved", reserved);
  return call.onDevice(h, [&](Device &d) {
    return d.interrupts().configureTimer(frequency, reserved);
  });
}

MV_API int32_t Mv_Wait_For_IRQ(int32_t h, int32_t waitLimitMs,
                               uint32_t *outStatus, uint32_t *outFlag) {
  Call call(__func__);
  call.arg("h", h).arg("waitLimitMs", waitLimitMs);
  call.out("outStatus", outStatus).out("outFlag", outFlag);
  // The wait goes through onHandle, where the other two operations use onDevice. A call can stay
  // blocked here until an interrupt wakes it, so check what onDevice does around its body before
  // exchanging the two.
  return call.onHandle(h, [&](Device &d) {
    return d.interrupts().wait(waitLimitMs, outStatus, outFlag);
  });
}

} // extern "C"
