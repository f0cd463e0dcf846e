// Exported operations of the counter bank.
#include "card/Call.h"
#include "card/CounterBank.h"
#include "morvik_vez01.h"

using namespace simcard;

extern "C" {

MV_API int32_t Mv_Start_Counter(int32_t h, int32_t counter) {
  Call call(__func__);
  call.arg("h", h).arg("counter", counter);
  return call.onDevice(
      h, [&](Device &d) { return d.counters().mark(counter, true); });
}

MV_API int32_t Mv_Stop_Counter(int32_t h, int32_t counter) {
  Call call(__func__);
  call.arg("h", h).arg("counter", counter);
  return call.onDevice(
      h, [&](Device &d) { return d.counters().mark(counter, false); });
}

MV_API int32_t Mv_Save_StartStop_Counter(int32_t h) {
  Call call(__func__);
  call.arg("h", h);
  return call.onDevice(h,
                       [&](Device &d) { return d.counters().saveStartStop(); });
}

MV_API int32_t Mv_Load_Counter(int32_t h, int32_t mode) {
  Call call(__func__);
  call.arg("h", h).arg("mode", mode);
  return call.onDevice(h, [&](Device &d) { return d.counters().latch(mode); });
}

MV_API int32_t Mv_Get_Counter(int32_t h, int32_t counter, uint32_t *outValue,
                              int32_t latched, int32_t reserved) {
  Call call(__func__);
  call.arg("h", h).arg("counter", counter).out("outValue", outValue);
  call.arg("latched", latched).arg("reserved", reserved);
  return call.onDevice(h, [&](Device &d) {
    return d.counters().read(counter, outValue, latched, reserved);
  });
}

MV_API int32_t Mv_Set_Counter(int32_t h, int32_t counter, const uint32_t *value,
                              int32_t mode) {
  Call call(__func__);
  call.arg("h", h).arg("counter", counter);
  if (value)
    call.arg("value", *value);
  else
    call.address("value", value);
  call.arg("mode", mode);
  return call.onDevice(
      h, [&](Device &d) { return d.counters().write(counter, value, mode); });
}

MV_API int32_t Mv_Save_Counter(int32_t h) {
  Call call(__func__);
  call.arg("h", h);
  return call.onDevice(h, [&](Device &d) { return d.counters().saveValues(); });
}

MV_API int32_t Mv_Set_Counter_Parameters(int32_t h, int32_t counter,
                                         int32_t parameter, int32_t value) {
  Call call(__func__);
  call.arg("h", h).arg("counter", counter).arg("parameter", parameter);
  call.arg("value", value);
  return call.onDevice(h, [&](Device &d) {
    return d.counters().setParameter(counter, parameter, value);
  });
}

MV_API int32_t Mv_Save_Counter_Parameters(int32_t h) {
  Call call(__func__);
  call.arg("h", h);
  return call.onDevice(
      h, [&](Device &d) { return d.counters().saveParameters(); });
}

MV_API int32_t Mv_Load_Counter_Status(int32_t h) {
  Call call(__func__);
  call.arg("h", h);
  return call.onDevice(h,
                       [&](Device &d) { return d.counters().latchStatus(); });
}

MV_API int32_t Mv_Get_Counter_Status(int32_t h, int32_t counter,
                                     uint32_t *outStatus) {
  Call call(__func__);
  call.arg("h", h).arg("counter", counter).out("outStatus", outStatus);
  return call.onDevice(
      h, [&](Device &d) { return d.counters().status(counter, outStatus); });
}

MV_API int32_t Mv_Config_ScanCounter(int32_t h, int32_t counter, int32_t mode) {
  Call call(__func__);
  call.arg("h", h).arg("counter", counter).arg("mode", mode);
  return call.onDevice(
      h, [&](Device &d) { return d.counters().configureScan(counter, mode); });
}

} // extern "C"
