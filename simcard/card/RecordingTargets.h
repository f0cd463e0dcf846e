// The files a device's settings name for its recordings (record.output,
// record.input), checked as the administration command makes a setting, so
// that it refuses a file the card would not record into with the card's
// own reason.
#pragma once

namespace simcard {

struct Config;
struct DeviceConfig;

// Each file must be one a recording can go into (RecordingWriter::unusable()),
// neither the configuration file nor the journal, and the two streams
// must name different files. Throws ConfigError naming the key.
void checkRecordingTargets(const Config &config, const DeviceConfig &device);

} // namespace simcard
