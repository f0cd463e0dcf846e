// Capture files and recordings through the scripting interface
// (morvik_vez01_sim.h): a capture file described by the readers the card
// plays it with, and recordings a program makes of its own samples with
// the writers of the card's recordings, so that a tool beside the card
// (the monitor, the administration window) neither parses nor writes a
// format a second time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "CopyText.h"
#include "card/CaptureReading.h"
#include "card/ConverterRange.h"
#include "card/DioWiring.h"
#include "card/RecordingWriter.h"
#include "card/VcdWriter.h"
#include "morvik_vez01_sim.h"

using simcard::copyText;

struct MvSimRecording {
  std::unique_ptr<simcard::RecordingWriter> samples;
  std::unique_ptr<simcard::VcdWriter> ports;
  std::vector<uint32_t> values; // the ports' values of one call
};

namespace {

constexpr uint32_t kMaxChannels = 8;
constexpr int32_t kMaxPorts = 16;
constexpr int32_t kMaxWidth = 32;

std::string joined(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names)
    text += (text.empty() ? "" : ", ") + name;
  return text;
}

void describeAnalog(const std::string &path, MvSimCaptureInfo &info) {
  const simcard::AnalogCapture file =
      simcard::readAnalogCapture(path, simcard::ConverterRange{});
  size_t samples = 0;
  for (const auto &channel : file.channels)
    samples = std::max(samples, channel.size());
  // The input refuses such a file when it is named (see TestSignal).
  if (samples == 0)
    throw std::runtime_error(path + ": holds no samples");
  info.channels = static_cast<int32_t>(file.channels.size());
  info.rate = file.rate;
  info.samples = samples;
  info.seconds = file.rate > 0 ? double(samples) / file.rate : 0;
  copyText(joined(file.names), info.names, sizeof info.names);
}

void describeLogic(const std::string &path, MvSimCaptureInfo &info) {
  const simcard::DioWire wire = simcard::DioWire::fromFile(path, path);
  const simcard::LogicTrace &trace = *wire.trace;
  info.channels = static_cast<int32_t>(trace.bits);
  info.samples = trace.timesNs.size();
  info.seconds = trace.timesNs.empty() ? 0 : double(trace.timesNs.back()) / 1e9;
  copyText(joined(trace.names), info.names, sizeof info.names);
}

// The names of a recording's channels: "AI0,AI1", or CH0, CH1 ...
std::vector<std::string> channelNames(const char *names, uint32_t channels) {
  std::vector<std::string> list;
  if (names) {
    std::string text(names);
    size_t from = 0;
    for (;;) {
      const size_t comma = text.find(',', from);
      list.push_back(text.substr(from, comma - from));
      if (comma == std::string::npos)
        break;
      from = comma + 1;
    }
  }
  if (list.size() != channels) {
    list.clear();
    for (uint32_t c = 0; c < channels; ++c)
      list.push_back("CH" + std::to_string(c));
  }
  return list;
}

MvSimRecording *refused(const std::string &why, char *message, size_t size) {
  copyText(why, message, size);
  return nullptr;
}

} // namespace

MV_API int32_t mvSimDescribeCapture(const char *path, int32_t use,
                                    MvSimCaptureInfo *info, char *error,
                                    size_t errorSize) {
  copyText({}, error, errorSize);
  if (!path || !info)
    return MV_ERR_NULL_POINTER;
  if (use != MV_SIM_CAPTURE_ANALOG && use != MV_SIM_CAPTURE_LOGIC)
    return MV_ERR_INVALID_ARGUMENT;
  *info = MvSimCaptureInfo{};
  info->use = use;
  try {
    if (use == MV_SIM_CAPTURE_ANALOG)
      describeAnalog(path, *info);
    else
      describeLogic(path, *info);
    return MV_OK;
  } catch (const std::exception &e) {
    *info = MvSimCaptureInfo{};
    info->use = use;
    copyText(e.what(), error, errorSize);
    return MV_ERR_CONFIG;
  }
}

MV_API MvSimRecording *mvSimRecordSamples(const char *path, uint32_t channels,
                                          double rate, const char *names,
                                          double voltsMin, double voltsMax,
                                          char *message, size_t messageSize) {
  copyText({}, message, messageSize);
  if (!path)
    return refused("no file named", message, messageSize);
  if (channels < 1 || channels > kMaxChannels)
    return refused("a recording holds 1 to 8 channels", message, messageSize);
  if (!(rate > 0 && rate <= 1e9) || !std::isfinite(voltsMin) ||
      !std::isfinite(voltsMax) || !(voltsMin < voltsMax))
    return refused("the rate must be above 0 and the volts' range rise",
                   message, messageSize);
  try {
    simcard::RecordingLayout layout;
    layout.channels = channels;
    layout.rate = rate;
    layout.names = channelNames(names, channels);
    layout.voltsMin = voltsMin;
    layout.voltsMax = voltsMax;
    std::string said;
    auto opened = simcard::RecordingWriter::open(path, 1, layout, &said);
    copyText(said, message, messageSize);
    if (!opened.writer)
      return nullptr;
    auto recording = std::make_unique<MvSimRecording>();
    recording->samples = std::move(opened.writer);
    return recording.release();
  } catch (const std::exception &e) {
    return refused(e.what(), message, messageSize);
  }
}

MV_API MvSimRecording *mvSimRecordPorts(const char *path, const char *device,
                                        int32_t ports, int32_t width,
                                        char *message, size_t messageSize) {
  copyText({}, message, messageSize);
  if (!path)
    return refused("no file named", message, messageSize);
  if (ports < 1 || ports > kMaxPorts || width < 1 || width > kMaxWidth)
    return refused("a recording holds 1 to 16 ports of 1 to 32 bits", message,
                   messageSize);
  try {
    std::string said;
    auto writer = simcard::VcdWriter::open(path, device ? device : "", ports,
                                           width, &said);
    copyText(said, message, messageSize);
    if (!writer)
      return nullptr;
    auto recording = std::make_unique<MvSimRecording>();
    recording->ports = std::move(writer);
    recording->values.resize(static_cast<size_t>(ports));
    return recording.release();
  } catch (const std::exception &e) {
    return refused(e.what(), message, messageSize);
  }
}

MV_API int32_t mvSimRecordingAddSamples(MvSimRecording *recording,
                                        const uint16_t *codes, size_t frames) {
  if (!recording || (!codes && frames > 0))
    return MV_ERR_NULL_POINTER;
  if (!recording->samples)
    return MV_ERR_INVALID_ARGUMENT;
  simcard::RecordingWriter &writer = *recording->samples;
  if (frames > SIZE_MAX / kMaxChannels)
    return MV_ERR_INVALID_ARGUMENT;
  const size_t count = frames * writer.layout().channels;
  if (std::any_of(codes, codes + count,
                  [](uint16_t code) { return code > MV_SAMPLE_CODE_MAX; }))
    return MV_ERR_SAMPLE_RANGE;
  if (!writer.failure().empty())
    return MV_OK;
  try {
    writer.put(codes, count);
    writer.flushIfDue(std::chrono::steady_clock::now());
  } catch (const std::bad_alloc &) {
    return MV_ERR_INTERNAL;
  }
  return MV_OK;
}

MV_API int32_t mvSimRecordingAddPorts(MvSimRecording *recording, int64_t timeNs,
                                      const uint32_t *values, int32_t ports) {
  if (!recording || !values)
    return MV_ERR_NULL_POINTER;
  if (!recording->ports)
    return MV_ERR_INVALID_ARGUMENT;
  if (ports < 0 || static_cast<size_t>(ports) != recording->values.size())
    return MV_ERR_INVALID_PORT;
  std::copy(values, values + ports, recording->values.begin());
  try {
    recording->ports->record(timeNs, recording->values);
  } catch (const std::bad_alloc &) {
    return MV_ERR_INTERNAL;
  }
  return MV_OK;
}

MV_API size_t mvSimRecordingPath(const MvSimRecording *recording, char *path,
                                 size_t size) {
  if (!recording)
    return copyText({}, path, size);
  return copyText(recording->samples ? recording->samples->path()
                                     : recording->ports->path(),
                  path, size);
}

MV_API uint64_t mvSimRecordingCount(const MvSimRecording *recording) {
  if (!recording)
    return 0;
  if (recording->ports)
    return recording->ports->changes();
  const simcard::RecordingWriter &writer = *recording->samples;
  return writer.writtenSamples() /
         std::max<uint32_t>(1, writer.layout().channels);
}

MV_API size_t mvSimRecordingFailure(const MvSimRecording *recording, char *text,
                                    size_t size) {
  if (!recording)
    return copyText({}, text, size);
  return copyText(recording->samples ? recording->samples->failure()
                                     : recording->ports->failure(),
                  text, size);
}

MV_API int32_t mvSimRecordingClose(MvSimRecording *recording, int64_t endNs) {
  if (!recording)
    return MV_ERR_NULL_POINTER;
  const std::unique_ptr<MvSimRecording> owned(recording);
  bool written = true;
  try {
    if (owned->samples)
      written = owned->samples->flush();
    else {
      owned->ports->finish(endNs);
      written = !owned->ports->failed();
    }
  } catch (const std::bad_alloc &) {
    written = false;
  }
  return written ? MV_OK : MV_ERR_CONFIG;
}
