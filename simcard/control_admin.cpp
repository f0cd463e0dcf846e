// The scripting interface's view of the configuration, for the
// administration command: loading a file's text, the registered devices and
// the settings that only the device's parts read when it opens.
#include "card/Card.h"
#include "card/CounterSettings.h"
#include "card/DioWiring.h"
#include "card/RecordingTargets.h"
#include "card/TestSignal.h"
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
  if (!found)
    return {};
  // The readers that the device's parts run when it opens: the analog
  // input's signal on every device, the counter settings on counter
  // devices, the wiring of the digital ports; and the files it would record
  // into.
  try {
    TestSignal::fromDevice(*found);
    checkRecordingTargets(*config, *found);
    if (const DeviceTypeConfig *type = config->type(found->type)) {
      if (type->kind == "counter")
        CounterSettings::fromDevice(*found);
      DioWire::ofDevice(*found, DioLayout::ofType(*type));
    }
  } catch (const ConfigError &error) {
    return error.what();
  }
  return {};
}

} // namespace simcard::control
