/*
 * Shows live analog inputs, fed in one of two ways. The constructor builds a row of widgets per
 * channel and tries to start a continuous acquisition; refresh() then drains the card's buffer
 * into each channel's recent samples and draws a steady piece of them. If the start fails, or ten
 * ticks in a row bring no samples, the panel reads one sample per channel on each refresh instead,
 * and does not go back to streaming. streaming_ tells which way is in use and whether the
 * destructor has an acquisition to stop.
 */
#include "AnalogInputPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include "OpenDevice.h"
#include "SignalTrace.h"
#include "TryDevicePage.h"
#include "morvik_vez01.h"

namespace {

// Ticks in a row without a sample after which the card's time is taken
// to stand (a second: far longer than any pause of a loaded machine).
constexpr int kQuietTicks = 10;
// Scans kept for finding where the signal rises through its middle.
constexpr size_t kKeptScans = 2 * AnalogInputPanel::kShownScans;

// The indices where `values` rises through the middle of its range.
std::vector<size_t> risingCrossings(const std::vector<double> &values) {
  std::vector<size_t> found;
  if (values.size() < 2)
    return found;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  // Without this limit, noise on a steady input would cross its own middle all the time and give
  // false rises.
  if (*high - *low < 8) // flat, or noise of a few codes
    return found;
  const double middle = (*low + *high) / 2;
  for (size_t i = 1; i < values.size(); ++i) {
    // Strictly below, then at or above: a sample exactly on the middle counts once. With a middle
    // of 50, the values 40, 50, 60 give one rise, at index 1.
    if (values[i - 1] < middle && values[i] >= middle)
      found.push_back(i);
  }
  return found;
}

} // namespace

AnalogInputPanel::AnalogInputPanel(OpenDevice &device, int channels,
                                   int traceLength, QWidget *parent)
    : TryPanel("Analogové vstupy", device, parent), scale_(device),
      traceLength_(traceLength) {
  setObjectName("analogInputs");
  auto *grid = new QGridLayout(this);
  note_ = new QLabel(this);
  note_->setObjectName("aiNote");
  note_->setWordWrap(true);
  grid->addWidget(note_, 0, 0, 1, 4);
  for (int channel = 0; channel < channels; ++channel) {
    const QString name = QString("AI %1").arg(channel);
    auto *value = new QLabel("—", this);
    value->setObjectName(QString("ai%1Value").arg(channel));
    value->setAccessibleDescription("Hodnota " + name);
    // Room for the widest text, so that the columns do not shift as the digits change.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance("00000"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *volts = new QLabel(this);
    volts->setObjectName(QString("ai%1Volts").arg(channel));
    volts->setAccessibleDescription("Napětí " + name);
    volts->setMinimumWidth(volts->fontMetrics().horizontalAdvance("+00,00 V"));
    volts->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *trace = new SignalTrace(0, scale_.highestCode(), kShownScans, this);
    trace->setObjectName(QString("ai%1Trace").arg(channel));
    trace->setAccessibleName("Průběh " + name);
    // The time span stays empty here, since it depends on the rate that startStreaming() settles
    // or on the fallback to single reads.
    trace->setAxes(scale_.voltsText(0), scale_.voltsText(scale_.highestCode()),
                   {});
    auto *source = new QLabel(this);
    source->setObjectName(QString("ai%1Source").arg(channel));
    source->setAccessibleDescription("Zdroj " + name);
    auto *label = new QLabel(name + ":", this);
    label->setBuddy(value); // read as the value's label
    grid->addWidget(label, channel + 1, 0);
    grid->addWidget(value, channel + 1, 1);
    grid->addWidget(volts, channel + 1, 2);
    grid->addWidget(trace, channel + 1, 3);
    grid->addWidget(source, channel + 1, 4);
    // The order follows the fields of Channel: source comes before trace, although the grid shows
    // them the other way round.
    channels_.push_back({value, volts, source, trace, {}});
  }
  grid->setColumnStretch(3, 1);
  showSources();
  streaming_ = startStreaming();
  if (!streaming_)
    readPointByPoint(); // shows the note and the traces' span
}

// After the fallback in readStream() streaming_ is false, so the acquisition is not stopped a
// second time. The device must outlive the panel, as its handle is used here.
AnalogInputPanel::~AnalogInputPanel() {
  if (streaming_)
    Mv_Stop_Acquisition(device().handle());
}

// Sets up all channels, then the timing, then starts. False at the first step that fails; the
// caller then reads point by point.
bool AnalogInputPanel::startStreaming() {
  const int32_t h = device().handle();
  rate_ = std::min(
      kScanRate,
      device().catalogueNumber(MV_CAT_AI_RATE_MAX).value_or(kScanRate));
  for (size_t channel = 0; channel < channels_.size(); ++channel) {
    if (Mv_Config_Acquisition(h, 0, 0, int32_t(channel), 1) != 0)
      return false;
  }
  double reserved = 0;
  // The rate goes in by address, so the time span and the frequency below are worked out from
  // whatever value the call leaves in rate_.
  if (rate_ < 1 || Mv_Config_Timing_Acquisition(h, &rate_, &reserved) != 0 ||
      Mv_Start_Acquisition(h, 2) != 0)
    return false;
  // Room for 400 scans of all channels: 4 channels make 1600 samples.
  buffer_.resize(channels_.size() * kKeptScans);
  // 200 scans at 5000 per second are 1000 * 200 / 5000 = 40 ms.
  const QString span =
      QLocale().toString(1000.0 * kShownScans / rate_, 'f', 0) + " ms";
  for (Channel &channel : channels_)
    channel.trace->setAxes(scale_.voltsText(0),
                           scale_.voltsText(scale_.highestCode()), span);
  note_->setText(QString("Vstupy se měří nepřetržitě, %1 vzorků za sekundu "
                         "na kanál; průběh ukazuje posledních %2.")
                     .arg(QLocale().toString(rate_, 'f', 0), span));
  return true;
}

// Each channel's source and its samples over range, as the card says them
// (MV_DEV_CHANNEL_SOURCE, MV_DEV_OVER_RANGE): they change with the
// settings a program makes while the page is open.
void AnalogInputPanel::showSources() {
  for (size_t index = 0; index < channels_.size(); ++index) {
    double overRange = 0;
    double unused = 0;
    char text[MV_NAME_SIZE] = {};
    int32_t flags = 0;
    const int32_t channel = int32_t(index);
    // A channel whose source does not come back as text keeps the label it has.
    if (Mv_Get_Parameters(device().handle(), MV_DEV_CHANNEL_SOURCE + channel,
                          &unused, text, &flags) != 0 ||
        !(flags & MV_INFO_FLAG_TEXT))
      continue;
    char unusedText[MV_NAME_SIZE] = {};
    // The result is not checked: overRange starts at 0, and only a count above 0 is shown.
    Mv_Get_Parameters(device().handle(), MV_DEV_OVER_RANGE + channel,
                      &overRange, unusedText, &flags);
    QString shown = QString::fromUtf8(text);
    if (overRange > 0)
      shown += QString("; mimo rozsah: %1").arg(overRange, 0, 'f', 0);
    if (channels_[index].source->text() != shown)
      channels_[index].source->setText(shown);
  }
}

void AnalogInputPanel::refresh() {
  showSources();
  if (streaming_)
    readStream();
  else
    readPointByPoint();
}

void AnalogInputPanel::readStream() {
  const int32_t h = device().handle();
  const size_t count = channels_.size();
  uint32_t got = 0;
  uint64_t before = taken_;
  // A completely filled buffer may mean that more samples wait, so reading goes on until a call
  // returns fewer than fit.
  do {
    if (!device().check(Mv_Get_Buffer_Data(h, buffer_.data(),
                                           uint32_t(buffer_.size()), &got)))
      return;
    // Samples come interleaved by channel. taken_ runs on across reads, so a read that ends in the
    // middle of a scan does not shift the channels: with 4 channels and 4002 samples taken, the
    // next one belongs to channel 2.
    for (uint32_t i = 0; i < got; ++i, ++taken_)
      channels_[taken_ % count].recent.push_back(buffer_[i]);
  } while (got == buffer_.size());
  if (taken_ == before) {
    // No time passes on the card by itself: read point by point.
    if (++quietTicks_ >= kQuietTicks) {
      // Stopped before the single reads begin, which start in this same tick so that it already
      // shows a value.
      Mv_Stop_Acquisition(h);
      streaming_ = false;
      readPointByPoint();
    }
    return;
  }
  // Only quiet ticks in a row count; one sample starts the count again.
  quietTicks_ = 0;
  for (size_t index = 0; index < count; ++index) {
    Channel &channel = channels_[index];
    // Drops the oldest samples, so at most 400 per channel remain.
    if (channel.recent.size() > kKeptScans)
      channel.recent.erase(channel.recent.begin(),
                           channel.recent.end() - kKeptScans);
    if (channel.recent.empty())
      continue;
    // From the last rise through the middle that leaves a whole trace.
    const std::vector<size_t> rises = risingCrossings(channel.recent);
    // The latest start that still leaves 200 samples to draw; it stands when no earlier rise is
    // found.
    size_t first = channel.recent.size() > size_t(kShownScans)
                       ? channel.recent.size() - kShownScans
                       : 0;
    // Searched from the newest rise back. With 400 samples first is 200; a 50 Hz signal at 5000
    // scans per second that rises at 30, 130, 230 and 330 is drawn from 130, so each refresh
    // starts at the same phase.
    for (auto rise = rises.rbegin(); rise != rises.rend(); ++rise) {
      if (*rise <= first) {
        first = *rise;
        break;
      }
    }
    const auto from = channel.recent.begin() + std::ptrdiff_t(first);
    // Shortly after the start fewer than 200 samples may exist; the trace then gets what there is.
    channel.trace->setValues(
        {from, from + std::min<std::ptrdiff_t>(kShownScans,
                                               channel.recent.end() - from)});
    // The number shown is the newest sample, which can lie beyond the end of the drawn piece.
    showLatest(channel, channel.recent.back());
    describe(channel, QString("AI %1").arg(index));
  }
}

void AnalogInputPanel::readPointByPoint() {
  const QString note =
      "Čas karty neběží sám (virtuální hodiny): vstupy se čtou po jednom "
      "vzorku při každém obnovení.";
  // The note's text also serves as the mark that the traces are already set up for this mode, so
  // their length and axes change only on the first call.
  if (note_->text() != note) {
    note_->setText(note);
    const QString span =
        QLocale().toString(traceLength_ * TryDevicePage::kTickMs / 1000.0, 'f',
                           0) +
        " s";
    for (Channel &channel : channels_) {
      channel.trace->setLength(traceLength_);
      channel.trace->setAxes(scale_.voltsText(0),
                             scale_.voltsText(scale_.highestCode()), span);
    }
  }
  for (size_t index = 0; index < channels_.size(); ++index) {
    uint32_t code = 0;
    // A failed read ends the round: this channel and those after it keep their last values until
    // the next refresh.
    if (!device().check(
            Mv_Get_SingleAcquisition(device().handle(), int32_t(index), &code)))
      return;
    channels_[index].trace->add(code);
    showLatest(channels_[index], code);
  }
}

void AnalogInputPanel::showLatest(Channel &channel, double latest) {
  channel.value->setText(QString::number(latest));
  channel.volts->setText(scale_.voltsText(latest));
}

// What the trace shows, for a screen reader: its range and, for a
// periodic signal, its frequency.
void AnalogInputPanel::describe(Channel &channel, const QString &name) const {
  const std::vector<double> &recent = channel.recent;
  // Dereferenced below, so recent must not be empty; readStream() skips such channels.
  const auto [low, high] = std::minmax_element(recent.begin(), recent.end());
  QString text = QString("%1: od %2 do %3").arg(name).arg(*low).arg(*high);
  if (scale_.hasVolts())
    text += QString(" (%1 až %2)")
                .arg(scale_.voltsText(*low), scale_.voltsText(*high));
  const std::vector<size_t> rises = risingCrossings(recent);
  if (rises.size() >= 2) {
    // The rises enclose one period fewer than their number: 30, 130, 230 and 330 give 3 * 5000 /
    // 300 = 50 Hz.
    const double hertz =
        double(rises.size() - 1) * rate_ / double(rises.back() - rises.front());
    text += ", asi " + QLocale().toString(std::round(hertz)) + " Hz";
  }
  // Set only when it differs, so that assistive tools are not told of a change on every tick.
  if (channel.trace->accessibleDescription() != text)
    channel.trace->setAccessibleDescription(text);
}
