// What opening a registered device would find wrong in the settings that
// its parts read from its [[device]] table, found without opening it: the
// input signal and its file, the counters' settings, the wiring of the
// digital ports and the files it records into.
#pragma once

#include <string>

namespace simcard {

struct Config;
struct DeviceConfig;

// "file:line: key: message", or empty when the settings are sound.
std::string deviceSettingsError(const Config &config,
                                const DeviceConfig &device);

} // namespace simcard
