// Exported operations of the digital inputs and outputs.
#include "card/Call.h"
#include "card/DigitalPorts.h"
#include "morvik_vez01.h"

using namespace simcard;

extern "C" {

MV_API int32_t Mv_Config_DIO(int32_t h, int32_t port, int32_t direction) {
  Call call(__func__);
  call.arg("h", h).arg("port", port).arg("direction", direction);
  return call.onDevice(
      h, [&](Device &d) { return d.ports().configure(port, direction); });
}

MV_API int32_t Mv_Get_DI(int32_t h, int32_t port, uint32_t *outValue) {
  Call call(__func__);
  call.arg("h", h).arg("port", port).out("outValue", outValue);
  return call.onDevice(
      h, [&](Device &d) { return d.ports().read(port, outValue); });
}

MV_API int32_t Mv_Set_DO(int32_t h, int32_t port, uint32_t value) {
  Call call(__func__);
  call.arg("h", h).arg("port", port).arg("value", value);
  return call.onDevice(h,
                       [&](Device &d) { return d.ports().write(port, value); });
}

} // extern "C"
