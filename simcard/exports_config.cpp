// Checking a configuration without resetting the card (morvik_vez01_sim.h,
// "Checking a configuration"): the text is read into a configuration of its
// own, which the card never puts in force, so open devices stay open.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "CopyText.h"
#include "card/Config.h"
#include "card/DeviceCheck.h"
#include "card/DeviceName.h"
#include "card/TypeCatalogue.h"
#include "morvik_vez01_sim.h"

struct MvSimConfig {
  simcard::Config config;
};

namespace {

// The configuration of a text, or the reason it is refused.
std::unique_ptr<MvSimConfig> load(const char *toml, const char *file,
                                  std::string &error) {
  try {
    auto checked = std::make_unique<MvSimConfig>();
    checked->config =
        toml ? simcard::parseConfig(toml, file && *file ? file : "config")
             : simcard::builtinConfig();
    return checked;
  } catch (const std::exception &e) {
    error = e.what();
    return nullptr;
  }
}

} // namespace

extern "C" {

MV_API int32_t mvSimConfigLoad(const char *toml, const char *file,
                               MvSimConfig **config, char *error,
                               size_t errorSize) {
  if (!config)
    return MV_ERR_NULL_POINTER;
  std::string reason;
  *config = load(toml, file, reason).release();
  simcard::copyText(reason, error, errorSize);
  return *config ? MV_OK : MV_ERR_CONFIG;
}

MV_API void mvSimConfigFree(MvSimConfig *config) { delete config; }

MV_API int32_t mvSimConfigDevice(const MvSimConfig *config, int32_t index,
                                 MvSimDeviceEntry *entry) {
  if (!config || !entry)
    return MV_ERR_NULL_POINTER;
  const auto &devices = config->config.devices;
  if (index < 0 || static_cast<size_t>(index) >= devices.size())
    return MV_ERR_TYPE_INDEX;
  const simcard::DeviceConfig &device = devices[index];
  const simcard::DeviceTypeConfig *type = config->config.type(device.type);
  *entry = {device.name.c_str(), device.type.c_str(),
            type ? type->kind.c_str() : ""};
  return MV_OK;
}

MV_API int32_t mvSimConfigType(const MvSimConfig *config, int32_t index,
                               MvSimTypeEntry *entry) {
  if (!config || !entry)
    return MV_ERR_NULL_POINTER;
  const auto &types = config->config.types;
  if (index < 0 || static_cast<size_t>(index) >= types.size())
    return MV_ERR_TYPE_INDEX;
  *entry = {types[index].name.c_str(), types[index].kind.c_str()};
  return MV_OK;
}

MV_API int32_t mvSimConfigTypeInfo(const MvSimConfig *config,
                                   const char *typeName, int32_t number,
                                   double *value, char *text, int32_t *flags) {
  if (!config || !typeName || !value || !text || !flags)
    return MV_ERR_NULL_POINTER;
  if (number < MV_INFO_FIRST || number > MV_INFO_LAST + MV_INFO_NAME_OFFSET)
    return MV_ERR_INFO_NUMBER;
  const simcard::TypeCatalogue &catalogue = *config->config.catalogue;
  const int32_t index = catalogue.find(
      std::string_view(typeName, strnlen(typeName, MV_NAME_SIZE)));
  if (index < 0)
    return MV_ERR_UNKNOWN_TYPE;
  const simcard::TypeCatalogue::Answer answer = catalogue.query(index, number);
  *value = answer.value;
  const size_t size = std::min<size_t>(answer.text.size(), MV_NAME_SIZE);
  std::copy_n(answer.text.data(), size, text);
  if (size < MV_NAME_SIZE)
    text[size] = '\0';
  *flags = answer.flags;
  return MV_OK;
}

MV_API size_t mvSimConfigDeviceError(const MvSimConfig *config,
                                     const char *name, char *text,
                                     size_t size) {
  const std::optional<std::string_view> bounded = simcard::boundedName(name);
  const simcard::DeviceConfig *device =
      config && bounded ? config->config.device(std::string(*bounded))
                        : nullptr;
  return simcard::copyText(
      device ? simcard::deviceSettingsError(config->config, *device)
             : std::string(),
      text, size);
}

MV_API int32_t mvSimCheckConfig(const char *toml, const char *file, char *error,
                                size_t errorSize) {
  std::string reason;
  const std::unique_ptr<MvSimConfig> checked = load(toml, file, reason);
  for (size_t i = 0;
       checked && reason.empty() && i < checked->config.devices.size(); ++i)
    reason = simcard::deviceSettingsError(checked->config,
                                          checked->config.devices[i]);
  simcard::copyText(reason, error, errorSize);
  return reason.empty() ? MV_OK : MV_ERR_CONFIG;
}

} // extern "C"
