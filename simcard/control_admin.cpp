// The scripting interface's view of the configuration, for the
// administration command: loading a file's text, the registered devices and
// the settings that only the device's parts read when it opens.
#include "card/Card.h"
#include "card/DeviceCheck.h"
#include "simcard_control.h"

namespace simcard::control {

std::string reset(const std::string &tomlText, const std::string &file) {
  return Card::instance().reset(tomlText, file);
}

std::vector<RegisteredDevice> registeredDevices() {
  std::vector<RegisteredDevice> result;
  const std::shared_ptr<const Config> config = Card::instance().config();
  if (!config)
    return result;
  for (const DeviceConfig &device : config->devices) {
    const DeviceTypeConfig *type = config->type(device.type);
    result.push_back({device.name, device.type, type ? type->kind : ""});
  }
  return result;
}

std::string deviceSettingsError(const std::string &name) {
  const std::shared_ptr<const Config> config = Card::instance().config();
  if (!config)
    return {};
  const DeviceConfig *found = config->device(name);
  return found ? simcard::deviceSettingsError(*config, *found) : std::string();
}

} // namespace simcard::control
