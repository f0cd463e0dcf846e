#include "StreamTap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>

#include "Config.h"
#include "Schema.h"

namespace simcard {

std::string StreamTap::recordPath(const DeviceConfig &device,
                                  const std::string &stream) {
  // The schema judges the table and both its keys, whichever is asked.
  const auto checked = [&](const toml::node *node, const std::string &key) {
    const schema::Judgement judgement =
        schema::judge(schema::key("device." + key), node);
    if (!judgement.accepted())
      throw ConfigError(device.file, device.lineOf(key), "device." + key,
                        judgement.reason);
    return node;
  };
  const toml::node *record = checked(device.settings.get("record"), "record");
  if (!record)
    return {};
  const toml::table *table = record->as_table();
  for (const auto &[key, node] : *table) {
    const std::string name = "record." + std::string(key.str());
    if (!schema::find("device." + name) ||
        key.str().find('.') != std::string_view::npos)
      throw ConfigError(device.file, device.lineOf("record"), "device." + name,
                        "unknown key (known: output, input, dio)");
    checked(&node, name);
  }
  const toml::node *name = table->get(stream);
  if (!name)
    return {};
  if (name->as_string()->get().empty())
    throw ConfigError(device.file, device.lineOf("record." + stream),
                      "device.record." + stream,
                      "must be a file name in quotes");
  const std::filesystem::path path(name->as_string()->get());
  if (path.is_absolute() || device.file.empty())
    return path.string();
  return (std::filesystem::path(device.file).parent_path() / path).string();
}

StreamTap::StreamTap(std::string recordPath, std::string prefix,
                     ConverterRange range)
    : recordPath_(std::move(recordPath)), prefix_(std::move(prefix)),
      range_(range) {}

StreamTap::~StreamTap() = default;

void StreamTap::startRun(uint32_t channelMask, double rate) {
  commit();
  const uint64_t milliHz = static_cast<uint64_t>(std::llround(rate * 1000.0));
  channelMask_ = channelMask;
  channels_ = static_cast<uint32_t>(std::popcount(channelMask));
  rateMilliHz_ = milliHz;
  runStart_ = position_;
  publishFormat();
  if (recordPath_.empty() || fileFailed_ || channels_ == 0)
    return;
  RecordingLayout layout;
  layout.channels = channels_;
  layout.rate = rate;
  for (uint32_t channel = 0; channel < 32; ++channel)
    if (channelMask & (1u << channel))
      layout.names.push_back(prefix_ + std::to_string(channel));
  layout.voltsMin = range_.voltsMin;
  layout.voltsMax = range_.voltsMax;
  if (!file_ || !file_->takes(layout))
    openFile(layout);
}

void StreamTap::openFile(const RecordingLayout &layout) {
  file_.reset();
  // The next name on (NAME-2.wav, ...); the writer passes over names that
  // are not free and says on standard error why it records nothing.
  RecordingWriter::Opened opened =
      RecordingWriter::open(recordPath_, files_ + 1, layout);
  files_ = opened.number;
  file_ = std::move(opened.writer);
  fileFailed_ = !file_;
}

void StreamTap::flush() {
  commit();
  if (file_)
    endIfFailed(file_->flush());
}

void StreamTap::flushIfDue(Time now) {
  commit();
  if (file_)
    endIfFailed(file_->flushIfDue(now));
}

// A failed write (a full disk) has ended the recording; the writer said
// why.
void StreamTap::endIfFailed(bool written) {
  if (written)
    return;
  file_.reset();
  fileFailed_ = true;
}

void StreamTap::attach(monitorlayout::Ring *ring) {
  commit();
  ring_ = ring;
  if (!ring_)
    return;
  lastCommit_ = std::chrono::steady_clock::now();
  longestGap_ = {};
  // The card keeps its own count of what it wrote into the ring and never
  // reads it back: a monitor could have written anything there. Samples
  // went unpublished while no monitor watched, so a new run begins here.
  runStart_ = position_;
  publishFormat();
}

void StreamTap::publishFormat() {
  if (!ring_)
    return;
  ring_->channels.store(channels_, std::memory_order_relaxed);
  ring_->channelMask.store(channelMask_, std::memory_order_relaxed);
  ring_->microvoltsMin.store(std::llround(range_.voltsMin * 1e6),
                             std::memory_order_relaxed);
  ring_->microvoltsMax.store(std::llround(range_.voltsMax * 1e6),
                             std::memory_order_relaxed);
  ring_->rateMilliHz.store(rateMilliHz_, std::memory_order_relaxed);
  ring_->runStart.store(runStart_, std::memory_order_release);
}

} // namespace simcard
