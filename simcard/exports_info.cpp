// Exported operations of the device-type catalogue (no handle needed).
#include <algorithm>
#include <cstring>
#include <string_view>

#include "card/Call.h"
#include "card/TypeCatalogue.h"
#include "morvik_vez01.h"

using namespace simcard;

namespace {

// The catalogue of the configuration in force. The configuration is held
// for the whole call, so a concurrent reset cannot pull it away.
struct CatalogueInUse {
  std::shared_ptr<const Config> config = Card::instance().config();
  const TypeCatalogue *get() const {
    return config ? config->catalogue.get() : nullptr;
  }
};

// Writes a text into a caller's 256-byte buffer: NUL-terminated when it is
// shorter, all 256 bytes without NUL when it fills the buffer.
void writeText(char *buffer, std::string_view text) {
  const size_t size = std::min<size_t>(text.size(), MV_NAME_SIZE);
  std::copy_n(text.data(), size, buffer);
  if (size < MV_NAME_SIZE)
    buffer[size] = '\0';
}

// A type name as the caller passes it: the 256-byte buffer that
// Mv_Get_DeviceType filled, read up to its first NUL or as a whole.
std::string_view typeNameOf(const char *buffer) {
  return {buffer, strnlen(buffer, MV_NAME_SIZE)};
}

} // namespace

extern "C" {

MV_API int32_t Mv_Get_Number_Of_Types(int32_t *outCount) {
  Call call("Mv_Get_Number_Of_Types");
  call.out("outCount", outCount);
  return call.run([&] {
    if (!outCount)
      return MV_ERR_NULL_POINTER;
    CatalogueInUse catalogue;
    if (!catalogue.get())
      return MV_ERR_CONFIG;
    *outCount = catalogue.get()->count();
    return MV_OK;
  });
}

MV_API int32_t Mv_Get_DeviceType(char *typeName, int32_t index) {
  Call call("Mv_Get_DeviceType");
  call.arg("index", index).outText("typeName", typeName, MV_NAME_SIZE);
  return call.run([&] {
    if (!typeName)
      return MV_ERR_NULL_POINTER;
    CatalogueInUse catalogue;
    if (!catalogue.get())
      return MV_ERR_CONFIG;
    const std::string *name = catalogue.get()->name(index);
    if (!name)
      return MV_ERR_TYPE_INDEX;
    writeText(typeName, *name);
    return MV_OK;
  });
}

MV_API int32_t Mv_Get_Info_DeviceType(const char *typeName, int32_t number,
                                      double *outValue, char *text,
                                      int32_t *outFlags) {
  Call call("Mv_Get_Info_DeviceType");
  call.text("typeName", typeName).arg("number", number);
  call.out("outValue", outValue).outText("text", text, MV_NAME_SIZE);
  call.out("outFlags", outFlags);
  return call.run([&] {
    if (!typeName || !outValue || !text || !outFlags)
      return MV_ERR_NULL_POINTER;
    CatalogueInUse catalogue;
    if (!catalogue.get())
      return MV_ERR_CONFIG;
    if (number < MV_INFO_FIRST || number > MV_INFO_LAST + MV_INFO_NAME_OFFSET)
      return MV_ERR_INFO_NUMBER;
    const int32_t type = catalogue.get()->find(typeNameOf(typeName));
    if (type < 0)
      return MV_ERR_UNKNOWN_TYPE;
    const TypeCatalogue::Answer answer = catalogue.get()->query(type, number);
    *outValue = answer.value;
    writeText(text, answer.text);
    *outFlags = answer.flags;
    return MV_OK;
  });
}

} // extern "C"
