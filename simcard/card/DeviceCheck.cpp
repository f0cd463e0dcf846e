#include "DeviceCheck.h"

#include "CatalogueLimits.h"
#include "Config.h"
#include "CounterSettings.h"
#include "DioWiring.h"
#include "Impairments.h"
#include "RecordingTargets.h"
#include "TestSignal.h"

namespace simcard {

std::string deviceSettingsError(const Config &config,
                                const DeviceConfig &device) {
  // The readers that the device's parts run when it opens: the analog
  // input's signals, loopback and impairments on every device, the counter
  // settings on counter devices, the wiring of the digital ports, the limits of
  // its type's catalogue; and the files it would record into.
  try {
    const TestSignal common = TestSignal::fromDevice(device);
    for (int channel = 0; channel < kInputChannels; ++channel)
      TestSignal::ofChannel(device, channel, common);
    loopbackOf(device);
    Impairments::fromDevice(device);
    checkRecordingTargets(config, device);
    if (const DeviceTypeConfig *type = config.type(device.type)) {
      if (type->kind == "counter")
        CounterSettings::fromDevice(device);
      DioWire::ofDevice(device, DioLayout::ofType(*type));
      CatalogueLimits::ofType(*type);
    }
  } catch (const ConfigError &error) {
    return error.what();
  }
  return {};
}

} // namespace simcard
