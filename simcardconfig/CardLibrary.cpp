/*
 * Loads configuration text into the card's library and asks the library what it then knows of
 * types, devices and their errors. The loaded configuration is the library's own state, not a
 * member here, so load() has to run before the queries that are to reflect its text. The queries
 * turn the C interface's return codes, flags and fixed buffers into strings, numbers and empty
 * results.
 */
#include "CardLibrary.h"

#include <cstdlib>
#include <cstring>

#include "StandardErrorMute.h"
#include "morvik_vez01.h"

namespace {

constexpr int32_t kDescriptionParameter = 3;
constexpr int32_t kPortsParameter = 1001;

// A text the library wrote into a buffer of MV_NAME_SIZE bytes: a name of
// exactly that length comes without its terminating NUL.
std::string nameText(const char *buffer) {
  return std::string(buffer, strnlen(buffer, MV_NAME_SIZE));
}

} // namespace

CardLibrary::CardLibrary() {
  // The command's own calls go into no journal, whatever the configuration
  // names: the journal is a record of what programs do. Set before the
  // library's first use, which reads it.
  setenv("MORVIK_VEZ01_JOURNAL", "/dev/null", 1);
}

std::string CardLibrary::load(const std::string &text,
                              const std::string &file) {
  // Declared outside the inner scope so that it outlives the mute, which ends before clearScript()
  // runs.
  std::string error;
  {
    StandardErrorMute mute;
    error = file.empty() ? simcard::control::reset(text)
                         : simcard::control::reset(text, file);
  }
  simcard::control::clearScript();
  return error;
}

std::vector<CardLibrary::DeviceType> CardLibrary::types() const {
  std::vector<DeviceType> result;
  int32_t count = 0;
  if (Mv_Get_Number_Of_Types(&count) != 0)
    return result;
  for (int32_t index = 0; index < count; ++index) {
    char name[MV_NAME_SIZE] = {};
    // A type whose name cannot be read is left out; one without a text description is still
    // listed, with the description empty.
    if (Mv_Get_DeviceType(name, index) != 0)
      continue;
    DeviceType type{nameText(name), {}};
    double value = 0;
    char text[MV_NAME_SIZE] = {};
    int32_t flags = 0;
    if (Mv_Get_Info_DeviceType(name, kDescriptionParameter, &value, text,
                               &flags) == 0 &&
        (flags & MV_INFO_FLAG_TEXT))
      type.description = nameText(text);
    result.push_back(type);
  }
  return result;
}

std::vector<simcard::control::RegisteredDevice> CardLibrary::devices() const {
  return simcard::control::registeredDevices();
}

int CardLibrary::digitalPorts(const std::string &type) const {
  double value = 0;
  char text[MV_NAME_SIZE] = {};
  int32_t flags = 0;
  // A failed call and a parameter that is not a number both give 0; a value of 8.0 gives 8.
  if (Mv_Get_Info_DeviceType(type.c_str(), kPortsParameter, &value, text,
                             &flags) != 0 ||
      !(flags & MV_INFO_FLAG_NUMBER))
    return 0;
  return static_cast<int>(value);
}

simcard::control::RegisteredDevice
CardLibrary::device(const std::string &name) const {
  simcard::control::RegisteredDevice found;
  // The loop runs to the end, so if several devices shared a name, the last would be returned.
  for (const auto &device : devices()) {
    if (device.name == name)
      found = device;
  }
  return found;
}

std::string CardLibrary::settingsError(const std::string &name) const {
  return simcard::control::deviceSettingsError(name);
}

std::string CardLibrary::openError(const std::string &name) const {
  StandardErrorMute mute;
  int32_t handle = 0;
  const int32_t code = Mv_Init_Driver(&handle, name.c_str());
  if (code == 0) {
    // Opening was only a trial, so the handle is given back at once.
    Mv_Close_Driver(handle);
    return {};
  }
  // Zeroed, so that both are valid empty strings even if the lookup writes nothing.
  char caption[MV_ERROR_TEXT_SIZE] = {};
  char text[MV_ERROR_TEXT_SIZE] = {};
  Mv_Get_ErrorMessage(code, caption, text);
  return "kód " + std::to_string(code) + ", " + caption + ": " + text;
}
