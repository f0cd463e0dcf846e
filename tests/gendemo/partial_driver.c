/* A driver library that exports only the device operations, for the tests
   of binding a library that lacks names. */
#include <string.h>

#include "morvik_vez01.h"

MV_API int32_t Mv_Init_Driver(int32_t *outHandle, const char *deviceName) {
  (void)deviceName;
  *outHandle = 7;
  return 0;
}

MV_API int32_t Mv_Close_Driver(int32_t h) { return h == 7 ? 0 : 2; }

MV_API int32_t Mv_Get_ErrorMessage(int32_t code, char *caption, char *text) {
  (void)code;
  strcpy(caption, "Zkušební knihovna");
  strcpy(text, "Chyba zkušební knihovny.");
  return 0;
}
