/*
 * Records one source of the monitor to a file: an analog stream through RecordingWriter, the
 * digital ports through VcdWriter. The constructor opens nothing; the first usable data passed to
 * addSamples() or addPorts() does. A failure goes to stop(), after which further data is ignored
 * and the reason waits for takeMessage(). finish() ends the recording, and the destructor calls it
 * if nobody has.
 */
#include "MonitorRecording.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <vector>

#include "card/Capture.h"
#include "card/RecordingWriter.h"
#include "card/VcdWriter.h"

namespace {

std::string fileName(const QString &path) {
  return QFile::encodeName(path).toStdString();
}

bool isDump(const std::string &path) {
  return simcard::captureExtension(path) == ".vcd";
}

// The layout of a stream's samples, its channels named as the card names
// them in its own recordings (AO0, AI3 ...).
simcard::RecordingLayout layoutOf(const SegmentReader::Samples &samples,
                                  MonitorRecording::Source source) {
  simcard::RecordingLayout layout;
  layout.channels = samples.channels;
  layout.rate = samples.rate;
  layout.voltsMin = samples.voltsMin;
  layout.voltsMax = samples.voltsMax;
  const char *prefix = source == MonitorRecording::Source::Output ? "AO" : "AI";
  for (uint32_t channel = 0; channel < 32; ++channel)
    if (samples.channelMask & (1u << channel))
      layout.names.push_back(prefix + std::to_string(channel));
  // The mask names the channels only if it has as many bits set as there are channels: mask 0b1010
  // with 2 channels gives AO1 and AO3, with 3 channels the names fall back to AO0, AO1 and AO2.
  if (layout.names.size() != layout.channels) {
    layout.names.clear();
    for (uint32_t channel = 0; channel < layout.channels; ++channel)
      layout.names.push_back(prefix + std::to_string(channel));
  }
  return layout;
}

} // namespace

QString MonitorRecording::problem(Source source, const QString &path) {
  if (path.trimmed().isEmpty())
    return QStringLiteral("není zadán soubor");
  const std::string name = fileName(path);
  if (source == Source::Ports) {
    if (!isDump(name))
      return QStringLiteral("digitální porty se zaznamenávají do souboru "
                            ".vcd");
    return QString::fromStdString(simcard::VcdWriter::unusable(name));
  }
  if (isDump(name))
    return QStringLiteral("analogový signál se zaznamenává do souboru .wav, "
                          ".sr nebo .csv");
  return QString::fromStdString(simcard::RecordingWriter::unusable(name));
}

MonitorRecording::MonitorRecording(Source source, const QString &path)
    : source_(source), path_(fileName(path)) {}

MonitorRecording::~MonitorRecording() { finish(); }

void MonitorRecording::addSamples(const SegmentReader::Samples &samples) {
  if (stopped_ || finished_ || source_ == Source::Ports ||
      samples.channels == 0)
    return;
  const simcard::RecordingLayout layout = layoutOf(samples, source_);
  // A layout the current writer does not take starts another file. A restart of the stream counts
  // as a break only when the same file goes on.
  if (!samples_ || !samples_->takes(layout))
    open(samples);
  else if (samples.restarted)
    ++breaks_;
  if (!samples_)
    return;
  // Only whole sets of one sample per channel are written: of 10 codes on 4 channels, 8 go in.
  samples_->put(samples.codes.data(),
                samples.codes.size() / samples.channels * samples.channels);
  if (!samples_->flushIfDue(std::chrono::steady_clock::now()))
    stop(samples_->failure());
}

void MonitorRecording::open(const SegmentReader::Samples &samples) {
  // The old file's samples per channel are added to the total before its writer is destroyed, so
  // count() goes on rising across files.
  if (samples_) {
    samples_->flush();
    countBefore_ += samples_->writtenSamples() /
                    std::max<uint32_t>(1, samples_->layout().channels);
  }
  samples_.reset();
  std::string said;
  simcard::RecordingWriter::Opened opened = simcard::RecordingWriter::open(
      path_, files_ + 1, layoutOf(samples, source_), &said);
  files_ = opened.number;
  samples_ = std::move(opened.writer);
  if (!samples_)
    stop(said);
  else if (!said.empty())
    message_ = said;
}

void MonitorRecording::addPorts(const monitorlayout::DeviceState &state,
                                const std::string &device) {
  if (stopped_ || finished_ || source_ != Source::Ports || state.simTimeNs < 0)
    return;
  if (state.portCount == 0) {
    stop("sledované zařízení nemá digitální porty");
    return;
  }
  const uint32_t ports = std::min(state.portCount, monitorlayout::kMaxPorts);
  if (!ports_) {
    std::string said;
    ports_ = simcard::VcdWriter::open(path_, device, int32_t(ports),
                                      int32_t(state.portWidth), &said);
    if (!ports_) {
      stop(said);
      return;
    }
    startNs_ = state.simTimeNs;
  }
  // Times count from the first recorded state and never step back, even if the device's clock
  // does: with a start at 500, states at 800 and then 700 are both recorded at 300.
  lastNs_ = std::max(lastNs_, state.simTimeNs - startNs_);
  ports_->record(lastNs_, std::vector<uint32_t>(state.portValues,
                                                state.portValues + ports));
  if (ports_->failed())
    stop(ports_->failure());
}

// Only the first call acts. A failure of the last flush is left as a message, so call this before
// takeMessage() to learn of it; from the destructor it would be lost.
void MonitorRecording::finish() {
  if (finished_)
    return;
  finished_ = true;
  if (samples_ && !stopped_ && !samples_->flush())
    stop(samples_->failure());
  if (ports_)
    ports_->finish(lastNs_);
}

void MonitorRecording::stop(const std::string &why) {
  stopped_ = true;
  message_ = why;
}

QString MonitorRecording::takeMessage() {
  QString text = QString::fromStdString(message_);
  message_.clear();
  return text;
}

QString MonitorRecording::path() const {
  if (samples_)
    return QFile::decodeName(samples_->path().c_str());
  if (ports_)
    return QFile::decodeName(ports_->path().c_str());
  return {};
}

uint64_t MonitorRecording::count() const {
  if (ports_)
    return ports_->changes();
  if (!samples_)
    return countBefore_;
  // Samples are counted per channel: 1000 from earlier files and 8000 written here on 4 channels
  // make 3000. For ports the count is of changes instead.
  return countBefore_ + samples_->writtenSamples() /
                            std::max<uint32_t>(1, samples_->layout().channels);
}
