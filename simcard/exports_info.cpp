// Exported operations of the information: the device-type catalogue and a
// registered device's own information (no handle needed), and the run-time
// parameters of an open device, numbered alike.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "card/Call.h"
#include "card/Device.h"
#include "card/DeviceInfo.h"
#include "card/TypeCatalogue.h"
#include "morvik_vez01.h"

using namespace simcard;

namespace {

// The catalogue of the configuration in force. The configuration is held
// for the whole call, so a concurrent reset cannot pull it away.
struct CatalogueInUse {
  // Taken once, when the object is made. Later reads through this object see the same
  // configuration even if the card has since switched to another one.
  std::shared_ptr<const Config> config = Card::instance().config();
  // Null has two causes, no configuration at all or one without a catalogue, and callers answer
  // MV_ERR_CONFIG for both. The pointer is owned by `config`, so it must not be kept after this
  // object is gone.
  const TypeCatalogue *get() const {
    return config ? config->catalogue.get() : nullptr;
  }
};

// Writes a text into a caller's 256-byte buffer: NUL-terminated when it is
// shorter, all 256 bytes without NUL when it fills the buffer.
void writeText(char *buffer, std::string_view text) {
  // With the 256-byte size, a text of 255 characters gets its NUL at index 255, one of 256 fills
  // the buffer without a NUL, and one of 300 is cut to its first 256.
  const size_t size = std::min<size_t>(text.size(), MV_NAME_SIZE);
  std::copy_n(text.data(), size, buffer);
  if (size < MV_NAME_SIZE)
    buffer[size] = '\0';
}

// A type name as the caller passes it: the 256-byte buffer that
// Mv_Get_DeviceType filled, read up to its first NUL or as a whole.
std::string_view typeNameOf(const char *buffer) {
  // The length is bounded because a full buffer has no NUL, and a plain strlen would run past its
  // end. The view points into the caller's buffer and copies nothing.
  return {buffer, strnlen(buffer, MV_NAME_SIZE)};
}

// Tells the numbers answered by DeviceInfo from those answered by the type catalogue. A value and
// its name share one base number, so MV_INFO_NAME_OFFSET + kFirst counts as a device number just
// as kFirst does.
bool isDeviceNumber(int32_t number) {
  const int32_t base =
      number > MV_INFO_NAME_OFFSET ? number - MV_INFO_NAME_OFFSET : number;
  return base >= DeviceInfo::kFirst && base <= DeviceInfo::kLast;
}

// This is only the outer range, from the first value number to the last name number. It does not
// prove that a number in between has an entry; that is left to the query that follows.
bool isInfoNumber(int32_t number) {
  return number >= MV_INFO_FIRST &&
         number <= MV_INFO_LAST + MV_INFO_NAME_OFFSET;
}

// Writes one answer into the caller's variables.
int32_t answer(const TypeCatalogue::Answer &a, double *outValue, char *text,
               int32_t *outFlags) {
  *outValue = a.value;
  writeText(text, a.text);
  *outFlags = a.flags;
  return MV_OK;
}

// Turns a DeviceInfo entry into the catalogue's answer form, so both sources are written out by
// the same code. The three pointers are dereferenced without a test, so callers must have refused
// null ones first.
int32_t answer(const DeviceInfo &info, int32_t number, double *outValue,
               char *text, int32_t *outFlags) {
  const DeviceInfo::Entry entry = info.query(number);
  return answer({entry.value, entry.text, entry.flags}, outValue, text,
                outFlags);
}

// The catalogue's answer for the type of a device.
int32_t typeAnswer(const TypeCatalogue &catalogue, const std::string &type,
                   int32_t number, double *outValue, char *text,
                   int32_t *outFlags) {
  // The type is looked up by name in the given catalogue each time, because an index has a meaning
  // only within one catalogue. On an unknown type the caller's variables stay untouched.
  const int32_t index = catalogue.find(type);
  if (index < 0)
    return MV_ERR_UNKNOWN_TYPE;
  return answer(catalogue.query(index, number), outValue, text, outFlags);
}

} // namespace

extern "C" {

MV_API int32_t Mv_Get_Number_Of_Types(int32_t *outCount) {
  Call call(__func__);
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
  Call call(__func__);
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
  Call call(__func__);
  call.text("typeName", typeName).arg("number", number);
  call.out("outValue", outValue).outText("text", text, MV_NAME_SIZE);
  call.out("outFlags", outFlags);
  return call.run([&]() -> int32_t {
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
    return answer(catalogue.get()->query(type, number), outValue, text,
                  outFlags);
  });
}

MV_API int32_t Mv_Get_Info_DeviceName(const char *deviceName, int32_t number,
                                      double *outValue, char *text,
                                      int32_t *outFlags) {
  Call call(__func__);
  call.text("deviceName", deviceName).arg("number", number);
  call.out("outValue", outValue).outText("text", text, MV_NAME_SIZE);
  call.out("outFlags", outFlags);
  return call.run([&]() -> int32_t {
    if (!deviceName || !outValue || !text || !outFlags)
      return MV_ERR_NULL_POINTER;
    CatalogueInUse catalogue;
    if (!catalogue.get())
      return MV_ERR_CONFIG;
    if (!isInfoNumber(number))
      return MV_ERR_INFO_NUMBER;
    const std::string_view name = typeNameOf(deviceName);
    const DeviceConfig *device = catalogue.config->device(std::string(name));
    if (!device)
      return MV_ERR_UNKNOWN_DEVICE;
    if (!isDeviceNumber(number))
      return typeAnswer(*catalogue.get(), device->type, number, outValue, text,
                        outFlags);
    for (const DeviceTypeConfig &type : catalogue.config->types) {
      if (type.name != device->type)
        continue;
      try {
        return answer(DeviceInfo::ofConfig(*device, type), number, outValue,
                      text, outFlags);
      } catch (const ConfigError &) {
        return MV_ERR_CONFIG; // the device would not open either
      }
    }
    return MV_ERR_UNKNOWN_TYPE;
  });
}

MV_API int32_t Mv_Get_Parameters(int32_t h, int32_t number, double *outValue,
                                 char *text, int32_t *outFlags) {
  Call call(__func__);
  call.arg("h", h).arg("number", number).out("outValue", outValue);
  call.outText("text", text, MV_NAME_SIZE).out("outFlags", outFlags);
  return call.onDevice(h, [&](Device &d) -> int32_t {
    if (!outValue || !text || !outFlags)
      return MV_ERR_NULL_POINTER;
    if (!isInfoNumber(number))
      return MV_ERR_INFO_NUMBER;
    if (isDeviceNumber(number))
      return answer(DeviceInfo::ofDevice(d), number, outValue, text, outFlags);
    CatalogueInUse catalogue;
    if (!catalogue.get())
      return MV_ERR_CONFIG;
    return typeAnswer(*catalogue.get(), d.type().name, number, outValue, text,
                      outFlags);
  });
}

MV_API int32_t Mv_Set_Parameters(int32_t h, int32_t number, const double *value,
                                 const char *text) {
  Call call(__func__);
  call.arg("h", h).arg("number", number).number("value", value);
  call.text("text", text);
  return call.onDevice(h, [&](Device &d) -> int32_t {
    if (!isInfoNumber(number))
      return MV_ERR_INFO_NUMBER;
    if (number >= DeviceInfo::kFirst && number <= DeviceInfo::kLast)
      return DeviceInfo::set(d, number, value, text);
    // Names, and the type's catalogue, can only be read.
    double ignoredValue = 0;
    char ignoredText[MV_NAME_SIZE];
    int32_t flags = 0;
    if (isDeviceNumber(number)) {
      answer(DeviceInfo::ofDevice(d), number, &ignoredValue, ignoredText,
             &flags);
    } else if (CatalogueInUse catalogue; catalogue.get()) {
      typeAnswer(*catalogue.get(), d.type().name, number, &ignoredValue,
                 ignoredText, &flags);
    }
    return flags != 0 ? MV_ERR_READ_ONLY : MV_ERR_DEVICE_PARAMETER;
  });
}

} // extern "C"
