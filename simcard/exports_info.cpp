// Exported operations of the device-type catalogue (no handle needed).
#include "card/Call.h"
#include "morvik_vez01.h"

using namespace simcard;

extern "C" {

MV_API int32_t Mv_Get_Number_Of_Types(int32_t *outCount) {
  Call call("Mv_Get_Number_Of_Types");
  call.out("outCount", outCount);
  return call.run([&] { return MV_ERR_NOT_SUPPORTED; });
}

MV_API int32_t Mv_Get_DeviceType(char *typeName, int32_t index) {
  Call call("Mv_Get_DeviceType");
  call.arg("index", index).outText("typeName", typeName, MV_NAME_SIZE);
  return call.run([&] { return MV_ERR_NOT_SUPPORTED; });
}

MV_API int32_t Mv_Get_Info_DeviceType(const char *typeName, int32_t number,
                                      double *outValue, char *text,
                                      int32_t *outFlags) {
  Call call("Mv_Get_Info_DeviceType");
  call.text("typeName", typeName).arg("number", number);
  call.out("outValue", outValue).outText("text", text, MV_NAME_SIZE);
  call.out("outFlags", outFlags);
  return call.run([&] { return MV_ERR_NOT_SUPPORTED; });
}

} // extern "C"
