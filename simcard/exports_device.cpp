// Exported operations: opening and closing devices, error texts, the
// registry of device names and the library version.
#include <cstring>
#include <string>

#include "card/Call.h"
#include "card/ManagerWindow.h"
#include "morvik_vez01.h"

using namespace simcard;

namespace {

// Copies UTF-8 text into a buffer of `size` bytes, cutting it at a character
// boundary when it is too long; the result is always terminated.
void copyText(char *buffer, size_t size, const std::string &text) {
  // `size` must be at least 1: with 0 the subtraction would wrap around and the limit would be
  // lost. One byte is kept for the terminating NUL.
  size_t length = std::min(text.size(), size - 1);
  // Bytes of the form 10xxxxxx continue a character, so the cut moves back until the first byte
  // left out begins one. With size 4 and the bytes 61 62 C3 A9, length starts at 3, where A9 is a
  // continuation; at 2 stands C3, so only "ab" is copied. A text that fits skips the loop.
  while (length > 0 && length < text.size() &&
         (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    --length;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

} // namespace

extern "C" {

MV_API int32_t Mv_Init_Driver(int32_t *outHandle, const char *deviceName) {
  Call call(__func__);
  call.text("deviceName", deviceName).out("outHandle", outHandle);
  return call.run([&] { return Card::instance().open(deviceName, outHandle); });
}

MV_API int32_t Mv_Close_Driver(int32_t h) {
  Call call(__func__);
  call.arg("h", h);
  return call.run([&] { return Card::instance().close(h); });
}

MV_API int32_t Mv_Get_ErrorMessage(int32_t code, char *caption, char *text) {
  Call call(__func__);
  call.arg("code", code)
      .outText("caption", caption, MV_ERROR_TEXT_SIZE)
      .outText("text", text, MV_ERROR_TEXT_SIZE);
  return call.run([&]() -> int32_t {
    if (!caption || !text)
      return MV_ERR_NULL_POINTER;
    const ErrorText entry = errorTextFor(code);
    std::string message = entry.text;
    if (code == MV_ERR_CONFIG) {
      std::string detail = Card::instance().configError();
      if (detail.empty())
        detail = Card::instance().settingsError();
      if (!detail.empty())
        message += " " + detail;
    }
    copyText(caption, MV_ERROR_TEXT_SIZE, entry.caption);
    copyText(text, MV_ERROR_TEXT_SIZE, message);
    return entry.code == code ? MV_OK : MV_ERR_UNKNOWN_CODE;
  });
}

MV_API int32_t Mv_Driver_Version(uint32_t *outVersion) {
  Call call(__func__);
  call.out("outVersion", outVersion);
  return call.run([&]() -> int32_t {
    if (!outVersion)
      return MV_ERR_NULL_POINTER;
    *outVersion = MV_DRIVER_VERSION;
    return MV_OK;
  });
}

MV_API int32_t Mv_Get_Number_Of_Devices(int32_t *outCount) {
  Call call(__func__);
  call.out("outCount", outCount);
  return call.run([&]() -> int32_t {
    if (!outCount)
      return MV_ERR_NULL_POINTER;
    auto config = Card::instance().config();
    if (!config)
      return MV_ERR_CONFIG;
    *outCount = static_cast<int32_t>(config->devices.size());
    return MV_OK;
  });
}

MV_API int32_t Mv_Get_DeviceName(char *deviceName, int32_t index) {
  Call call(__func__);
  call.arg("index", index).outText("deviceName", deviceName, MV_NAME_SIZE);
  return call.run([&]() -> int32_t {
    if (!deviceName)
      return MV_ERR_NULL_POINTER;
    auto config = Card::instance().config();
    if (!config)
      return MV_ERR_CONFIG;
    if (index < 0 || static_cast<size_t>(index) >= config->devices.size())
      return MV_ERR_INVALID_ARGUMENT;
    copyText(deviceName, MV_NAME_SIZE, config->devices[index].name);
    return MV_OK;
  });
}

MV_API int32_t Mv_Visual_Parameters(int32_t h) {
  Call call(__func__);
  call.arg("h", h);
  return call.onDevice(h, [h](Device &d) {
    // One argument: a name beginning with "-" is then no option of its own.
    // Closing h ends the wait.
    return ManagerWindow::run({"--device=" + d.name()}, h);
  });
}

MV_API int32_t Mv_Visual_Administrate(void) {
  Call call(__func__);
  return call.run([] { return ManagerWindow::run({}); });
}

} // extern "C"
