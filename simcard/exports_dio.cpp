// Exported operations of the digital inputs and outputs, which the
// simulated card does not have.
#include "card/Call.h"
#include "morvik_vez01.h"

using namespace simcard;

extern "C" {

MV_API int32_t Mv_Config_DIO(int32_t h, int32_t port, int32_t direction) {
  Call call("Mv_Config_DIO");
  call.arg("h", h).arg("port", port).arg("direction", direction);
  return call.onDevice(h, [](Device &) { return MV_ERR_NOT_SUPPORTED; });
}

MV_API int32_t Mv_Get_DI(int32_t h, int32_t port, uint32_t *outValue) {
  Call call("Mv_Get_DI");
  call.arg("h", h).arg("port", port).address("outValue", outValue);
  return call.onDevice(h, [](Device &) { return MV_ERR_NOT_SUPPORTED; });
}

MV_API int32_t Mv_Set_DO(int32_t h, int32_t port, uint32_t value) {
  Call call("Mv_Set_DO");
  call.arg("h", h).arg("port", port).arg("value", value);
  return call.onDevice(h, [](Device &) { return MV_ERR_NOT_SUPPORTED; });
}

} // extern "C"
