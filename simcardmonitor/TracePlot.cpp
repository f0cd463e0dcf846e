/*
 * Draws the newest screen of a TraceBuffer as an oscilloscope picture. compose() picks the first
 * frame, has tracesOf() reduce each channel to one range of codes per pixel column, turns those
 * into spans of rows, and lets redraw() change just the columns of the screen image that differ.
 * paintEvent() copies the exposed part of that image and draws labels, trigger line and frame over
 * it. Setters mark the picture stale, and a stamp of the buffer's position tells whether samples
 * came since the last composing. compose() reads the buffer unchecked, so its callers test
 * haveData() first.
 */
#include "TracePlot.h"

#include <QAccessible>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "PlotStyle.h"
#include "TraceBuffer.h"
#include "morvik_vez01.h"

using namespace plotstyle;

namespace {

constexpr double kCodeMax = MV_SAMPLE_CODE_MAX;

QString timeText(double seconds) {
  if (seconds >= 1.0)
    return QString::number(seconds, 'g', 3) + " s";
  return QString::number(seconds * 1000.0, 'g', 3) + " ms";
}

// Widget units to the image's pixels (it may have more to each unit),
// within `limit`.
int toDevice(int units, double ratio, int limit) {
  // Both edges of a column are rounded by this one rule, so neighbours meet without a gap or
  // overlap. At a ratio of 1.5, units 0, 1, 2, 3 become pixels 0, 2, 3, 5: columns 2, 1 and 2
  // pixels wide.
  const int pixels =
      ratio == 1.0 ? units : static_cast<int>(std::lround(units * ratio));
  return std::clamp(pixels, 0, limit);
}

// Fills one column's rows [top, bottom] of the plot (in widget units) in the
// image, with `colour`, or with the pixels of `from` when that is given.
template <typename Span>
void fillColumn(QImage &image, const QRect &plot, int x, const Span &rows,
                QRgb colour, const QImage *from = nullptr) {
  const double ratio = image.devicePixelRatio();
  const int left = toDevice(plot.left() + x, ratio, image.width());
  const int right = toDevice(plot.left() + x + 1, ratio, image.width());
  const int first = toDevice(plot.top() + rows.top, ratio, image.height());
  // The bottom row belongs to the span, so the end is the first pixel of the row after it.
  const int last =
      toDevice(plot.top() + rows.bottom + 1, ratio, image.height());
  // Counted in pixels, not bytes. The same stride and offset serve `from` too, so both images must
  // have the same size and a 32-bit format; compose() sees to that by making the screen a copy of
  // the background.
  const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
  auto *const bits = reinterpret_cast<QRgb *>(image.bits()) + left;
  const auto *const source =
      from ? reinterpret_cast<const QRgb *>(from->constBits()) + left : nullptr;
  for (int row = first; row < last; ++row) {
    QRgb *const line = bits + row * stride;
    if (source)
      std::copy(source + row * stride, source + row * stride + (right - left),
                line);
    else
      std::fill(line, line + (right - left), colour);
  }
}

// The height of a code in the plot's rectangle.
int yOf(const QRect &plot, double code) {
  // Code 0 lies on the plot's bottom row and the largest code on its top row, hence the height
  // less one.
  return static_cast<int>(plot.bottom() -
                          (code / kCodeMax) * (plot.height() - 1));
}

} // namespace

TracePlot::TracePlot(const QString &title, QWidget *parent)
    : QWidget(parent), title_(title) {
  setMinimumSize(240, 100);
  // Qt then does not clear the widget before a paint, so paintEvent() has to cover its whole
  // region, which it does from an image as large as the widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(QStringLiteral("Osciloskop: %1").arg(title.toLower()));
  describe(QStringLiteral("žádná data"), true);
}

void TracePlot::describe(const QString &caption, bool now) {
  // Within a second of the last description a call is dropped, not postponed; a later composing
  // brings newer ranges anyway. `now` passes this limit, for a new caption or the loss of data.
  if (!now && described_.isValid() && described_.elapsed() < 1000)
    return;
  described_.start();
  QStringList parts{caption};
  int channel = 0;
  // Ranges are stored by channel, in the order of the mask's set bits. With mask 0b101, ranges_[0]
  // is named k0 and ranges_[1] is named k2.
  for (uint32_t bit = 0; buffer_ && bit < 32 && channel < int(ranges_.size());
       ++bit) {
    if (!(buffer_->channelMask() & (1u << bit)))
      continue;
    const auto [low, high] = ranges_[size_t(channel++)];
    // A low above the high is the untouched starting range of tracesOf(): the channel had no
    // samples on the screen.
    if (low <= high)
      parts << QStringLiteral("k%1 od %2 V do %3 V (kód %4 až %5)")
                   .arg(bit)
                   .arg(voltsOf(low), 0, 'f', 2)
                   .arg(voltsOf(high), 0, 'f', 2)
                   .arg(low)
                   .arg(high);
    else
      parts << QStringLiteral("k%1 bez vzorků").arg(bit);
  }
  const QString description = parts.join(QStringLiteral("; "));
  if (description != accessibleDescription())
    setAccessibleDescription(description);
}

// Keeps the pointer only, and later paints read through it, so the buffer must live until another
// one, or null, is set.
void TracePlot::setBuffer(const TraceBuffer *buffer) {
  buffer_ = buffer;
  stale_ = true;
  update();
}

void TracePlot::setTimeBase(double secondsPerScreen) {
  timeBase_ = secondsPerScreen;
  stale_ = true;
  update();
}

// An edge held for the normal mode was found with the old mode and level, so a change of either
// forgets it, and the plot waits for a new one.
void TracePlot::setTrigger(Trigger mode, int level) {
  if (mode != trigger_ || level != level_)
    haveHeld_ = false;
  trigger_ = mode;
  level_ = level;
  stale_ = true;
  update();
}

// Affects the caption alone: whatever the buffer holds is still drawn, so halting the samples is
// up to the caller.
void TracePlot::setStopped(bool stopped) {
  if (stopped != stopped_) {
    stale_ = true;
    update();
  }
  stopped_ = stopped;
}

uint64_t TracePlot::screenStart(const TraceBuffer &buffer, uint64_t frames,
                                bool trigger, int level, bool *triggered) {
  const uint64_t total = buffer.frames();
  const uint64_t newest = total > frames ? total - frames : 0;
  if (triggered)
    *triggered = false;
  if (!trigger || total < 2 || buffer.channels() == 0)
    return newest;
  // Search back from the newest possible start over at most one more
  // screen (and a little), so a slow signal does not scan the whole buffer.
  const uint64_t reach = std::max<uint64_t>(frames, 16);
  // The edge becomes the screen's first frame, so it may lie no later than `newest`, or the screen
  // would not be full. With 10000 frames held and 2000 on a screen, newest is 8000, stop is 6000,
  // and frames 6001 to 8000 are searched. The search begins one past `stop` because an edge needs
  // the frame before it.
  const uint64_t stop = newest > reach ? newest - reach : 0;
  const auto edge =
      buffer.lastRisingEdge(0, level, stop + 1, std::max<uint64_t>(newest, 1));
  if (!edge)
    return newest;
  if (triggered)
    *triggered = true;
  return *edge;
}

std::vector<TracePlot::Column> TracePlot::reduce(const TraceBuffer &buffer,
                                                 uint32_t channel,
                                                 uint64_t firstFrame,
                                                 uint64_t frames, int width) {
  std::vector<Column> columns(static_cast<size_t>(std::max(width, 0)));
  if (width <= 0 || frames == 0)
    return columns;
  const uint64_t end = std::min(buffer.frames(), firstFrame + frames);
  for (int x = 0; x < width; ++x) {
    // Frames [a, b) fall into column x.
    const uint64_t a = firstFrame + frames * static_cast<uint64_t>(x) / width;
    // With 1000 frames on 400 columns, column 0 takes frames 0 and 1, and column 1 takes 2 to 4.
    // With fewer frames than columns the division gives empty ranges, so each is widened to one
    // frame: 100 frames on 400 columns show every frame four times.
    uint64_t b = firstFrame + frames * static_cast<uint64_t>(x + 1) / width;
    b = std::max(b, a + 1);
    // `a` never falls as x grows, so the columns after this one have no frames either and stay as
    // they were constructed.
    if (a >= end)
      break;
    const auto e = buffer.extremes(channel, a, std::min(b, end));
    columns[static_cast<size_t>(x)] = {e.min, e.max, false};
  }
  return columns;
}

// Returns the first frame of the screen and tells how it was found. The held state is updated
// here, so this must run before tracesOf(), which relies on it.
uint64_t TracePlot::chooseStart(uint64_t frames, Start *how) {
  bool triggered = false;
  const uint64_t first = screenStart(
      *buffer_, frames, trigger_ != Trigger::Free, level_, &triggered);
  *how = triggered ? Start::Triggered : Start::Rolling;
  if (triggered) {
    haveHeld_ = true;
    heldGeneration_ = buffer_->generation();
    // Kept as an absolute number, since frame numbers shift as old samples leave. An edge at frame
    // 300 with oldest 5000 is held as 5300; once oldest is 5200 it is frame 100.
    heldStart_ = buffer_->oldest() + first;
    heldColumns_.clear();
  } else if (trigger_ == Trigger::Normal && haveHeld_) {
    *how = Start::Held;
    const bool stillHeld = heldGeneration_ == buffer_->generation() &&
                           heldStart_ >= buffer_->oldest();
    // If the held frames are gone, the value returned below is not used for drawing: tracesOf()
    // takes the kept columns instead.
    if (stillHeld)
      return heldStart_ - buffer_->oldest();
  }
  return first;
}

QString TracePlot::triggerText(Start how) const {
  switch (trigger_) {
  case Trigger::Free:
    return QStringLiteral(", volně běžící");
  case Trigger::Automatic:
    return how == Start::Triggered
               ? QStringLiteral(", spouštění ↑ %1 (automatické)").arg(level_)
               : QStringLiteral(", bez hrany %1, běží (automatické)")
                     .arg(level_);
  case Trigger::Normal:
    break;
  }
  switch (how) {
  case Start::Triggered:
    return QStringLiteral(", spouštění ↑ %1").arg(level_);
  case Start::Held:
    return QStringLiteral(", drží poslední hranu %1").arg(level_);
  // Normal mode before its first edge: the newest samples run on under a caption that says it
  // waits.
  case Start::Rolling:
    break;
  }
  return QStringLiteral(", čeká na hranu %1").arg(level_);
}

std::vector<TracePlot::Span>
TracePlot::spansOf(const std::vector<Column> &columns, int width, int height) {
  std::vector<Span> spans(static_cast<size_t>(std::max(width, 0)));
  width = std::min(width, int(columns.size()));
  if (height <= 0 || width <= 0)
    return spans;
  // Row 0 is the top. With a height of 101, code 0 gives row 100 and the largest code row 0; the
  // clamp keeps a code beyond the range inside the plot.
  const auto rowOf = [&](double code) {
    const double y = (height - 1) - (code / kCodeMax) * (height - 1);
    return std::clamp(static_cast<int>(y), 0, height - 1);
  };
  const auto cover = [&](int x, int y0, int y1) {
    Span &span = spans[static_cast<size_t>(x)];
    span = span.joined({std::min(y0, y1), std::max(y0, y1)});
  };
  int lastX = -1;
  int lastMiddle = 0;
  for (int x = 0; x < width; ++x) {
    const Column &c = columns[static_cast<size_t>(x)];
    if (c.empty)
      continue;
    const int middle = rowOf((c.min + c.max) / 2.0);
    cover(x, rowOf(c.max), rowOf(c.min));
    // The step, over any empty columns between.
    for (int step = lastX >= 0 ? lastX + 1 : x + 1; step <= x; ++step) {
      // Interpolates between the middles of the last filled column and this one, and each step is
      // split half and half between its two columns. From row 10 in column 3 to row 50 in column
      // 7, the first step runs from 10 to 20: column 3 gets rows 10 to 15, column 4 gets 15 to 20.
      // The first filled column has nothing to join, so the loop is skipped.
      const auto yAt = [&](int at) {
        return lastMiddle + (middle - lastMiddle) * (at - lastX) / (x - lastX);
      };
      const int from = yAt(step - 1);
      const int to = yAt(step);
      cover(step - 1, from, (from + to) / 2);
      cover(step, (from + to) / 2, to);
    }
    lastX = x;
    lastMiddle = middle;
  }
  return spans;
}

std::vector<TracePlot::Trace> TracePlot::tracesOf(const QRect &plot,
                                                  uint64_t first,
                                                  uint64_t frames, Start how) {
  // A held screen that went out of the buffer is drawn from its columns.
  const bool fromHeld =
      how == Start::Held && (heldGeneration_ != buffer_->generation() ||
                             heldStart_ < buffer_->oldest());
  // While the held frames are in the buffer their columns are computed anew at each composing, so
  // they follow a change of width or time base. Once the frames are gone, the last set is drawn as
  // it is, and spansOf() copes with a width that no longer matches.
  const bool keep =
      how == Start::Triggered || (how == Start::Held && !fromHeld);
  if (keep)
    heldColumns_.clear();
  ranges_.clear();
  std::vector<Trace> traces;
  int channel = 0;
  for (uint32_t bit = 0; bit < 32 && channel < int(buffer_->channels());
       ++bit) {
    if (!(buffer_->channelMask() & (1u << bit)))
      continue;
    std::vector<Column> columns;
    if (!fromHeld)
      columns = reduce(*buffer_, static_cast<uint32_t>(channel), first, frames,
                       plot.width());
    else if (size_t(channel) < heldColumns_.size())
      columns = heldColumns_[size_t(channel)];
    // Starts inverted, so the first filled column sets both ends; if none is filled it stays
    // inverted, which describe() reads as no samples.
    std::pair<int, int> range{INT_MAX, INT_MIN};
    for (const Column &column : columns)
      if (!column.empty)
        range = {std::min(range.first, column.min),
                 std::max(range.second, column.max)};
    ranges_.push_back(range);
    traces.push_back({kChannels[bit % 8].rgba(),
                      spansOf(columns, plot.width(), plot.height())});
    if (keep)
      heldColumns_.push_back(std::move(columns));
    ++channel;
  }
  return traces;
}

// A column where any channel's span differs from the one the screen has
// gets its old spans' rows back from the background and the new spans
// drawn, in the channels' order as they overlap. Pixel by pixel, since a
// painter's line costs a call per pixel of a steep line.
QRect TracePlot::redraw(const QRect &plot, std::vector<Trace> traces,
                        bool whole) {
  if (whole || traces_.size() != traces.size())
    traces_.assign(traces.size(), {});
  QRect changed;
  for (int x = 0; x < plot.width(); ++x) {
    const size_t at = static_cast<size_t>(x);
    Span before;
    Span after;
    // A freshly copied screen has no traces on it, so then every column is drawn, whatever was
    // there before.
    bool same = !whole;
    for (size_t c = 0; c < traces.size(); ++c) {
      const Span old =
          at < traces_[c].spans.size() ? traces_[c].spans[at] : Span{};
      const Span &now = traces[c].spans[at];
      same = same && old == now && traces_[c].colour == traces[c].colour;
      before = before.joined(old);
      after = after.joined(now);
    }
    if (same)
      continue;
    // This erases the rows of all channels together, also those of a channel that did not change,
    // so every channel is drawn again below.
    if (!before.empty())
      fillColumn(screen_, plot, x, before, 0, &background_);
    for (const Trace &trace : traces) {
      if (!trace.spans[at].empty())
        fillColumn(screen_, plot, x, trace.spans[at], trace.colour);
    }
    const Span both = before.joined(after);
    if (!both.empty())
      changed |= QRect(plot.left() + x, plot.top() + both.top, 1,
                       both.bottom - both.top + 1);
  }
  traces_ = std::move(traces);
  return changed;
}

QRect TracePlot::compose() {
  const QRect plot = plotRect();
  QString caption =
      title_ + QStringLiteral(" — ") + timeText(timeBase_) +
      QStringLiteral("/obrazovku") +
      QStringLiteral(", %1 vz./s").arg(buffer_->rate(), 0, 'f', 0);
  // A screen of 0.02 s at 50000 frames per second is 1000 frames. At least one is kept, so a very
  // short time base or a rate of 0 still gives a screen.
  const uint64_t frames = std::max<uint64_t>(
      1, static_cast<uint64_t>(std::llround(timeBase_ * buffer_->rate())));
  Start how = Start::Rolling;
  const uint64_t first = chooseStart(frames, &how);
  caption += triggerText(how);
  if (stopped_)
    caption += QStringLiteral(", zastaveno");
  // A new background (a new size or caption) is copied whole; the screen
  // is then the background alone.
  const QImage &ground = background(caption);
  const bool whole = screen_.size() != ground.size() ||
                     screen_.format() != ground.format() ||
                     screenSerial_ != backgroundSerial_;
  if (whole) {
    screen_ = ground.copy();
    screen_.setDevicePixelRatio(ground.devicePixelRatio());
    screenSerial_ = backgroundSerial_;
  }
  composed_ = stampNow();
  stale_ = false;
  const QRect changed = redraw(plot, tracesOf(plot, first, frames, how), whole);
  // Must follow tracesOf(), which fills the ranges that are read out here.
  describe(caption, whole);
  if (whole)
    return rect();
  if (changed.isEmpty())
    return {};
  // A pixel more on each side: the screen's pixels may not fall exactly on
  // the widget's units.
  return changed.adjusted(-1, -1, 1, 1) & rect();
}

// The labels are painted over the screen image and never into it: redraw() restores columns from
// the background and would wipe out parts of them.
void TracePlot::drawLabels(QPainter &p, const QRect &plot,
                           const QRect &exposed) {
  const int channels = int(buffer_->channels());
  channelLabels_.resize(size_t(channels));
  int channel = 0;
  for (uint32_t bit = 0; bit < 32 && channel < channels; ++bit) {
    if (!(buffer_->channelMask() & (1u << bit)))
      continue;
    QStaticText &label = channelLabels_[size_t(channel)];
    const QString text = QStringLiteral("k%1").arg(bit);
    // Set only when it differs, so that the layout QStaticText has prepared is used again from
    // paint to paint.
    if (label.text() != text) {
      label.setText(text);
      label.setTextFormat(Qt::PlainText);
    }
    const QPoint at(plot.left() + 4 + channel * 40,
                    plot.bottom() - 4 - p.fontMetrics().ascent());
    // A few pixels more for the glyphs' overhang.
    if (exposed.intersects(
            QRect(at, label.size().toSize()).adjusted(-4, -4, 4, 4))) {
      p.setPen(kChannels[bit % 8]);
      p.drawStaticText(at, label);
    }
    ++channel;
  }
}

// Returns the cached image while size, pixel ratio, caption and volt range are unchanged. The
// caption carries the trigger's state, so going from triggered to rolling makes a new image and a
// full repaint. The reference is to a member that the next call may replace.
const QImage &TracePlot::background(const QString &caption) {
  const qreal ratio = devicePixelRatioF();
  if (!background_.isNull() && background_.size() == size() * ratio &&
      background_.devicePixelRatio() == ratio &&
      caption == backgroundCaption_ &&
      backgroundVolts_ == std::pair(voltsOf(0), voltsOf(MV_SAMPLE_CODE_MAX)))
    return background_;
  backgroundCaption_ = caption;
  backgroundVolts_ = {voltsOf(0), voltsOf(MV_SAMPLE_CODE_MAX)};
  // Tells compose() that the image is new even when its size and format are the same as before.
  ++backgroundSerial_;
  background_ = QImage(size() * ratio, QImage::Format_RGB32);
  // Set before the painter is opened, so that all drawing below is in widget units.
  background_.setDevicePixelRatio(ratio);
  QPainter p(&background_);
  p.setFont(font());
  p.fillRect(rect(), kBackground);
  const QRect plot = plotRect();
  // Grid: ten divisions across, codes 0, 1024 ... the largest up.
  p.setPen(kGrid);
  for (int i = 0; i <= 10; ++i) {
    const int x = plot.left() + i * (plot.width() - 1) / 10;
    p.drawLine(x, plot.top(), x, plot.bottom());
  }
  // Every line labelled where the labels have room, else every other: a
  // short plot (a small or scaled screen) would stack them.
  const int labelHeight = p.fontMetrics().height();
  // The gap between lines is a quarter of the plot. With a label height of 20, a plot 101 high has
  // gaps of 25 and gets all five labels; one 61 high has gaps of 15 and keeps the first, third and
  // last.
  const bool everyLine = (plot.height() - 1) / 4 >= labelHeight;
  const int codes[] = {0, 1024, 2048, 3072, int{MV_SAMPLE_CODE_MAX}};
  for (size_t i = 0; i < std::size(codes); ++i) {
    const int code = codes[i];
    const int y = yOf(plot, code);
    p.setPen(kGrid);
    p.drawLine(plot.left(), y, plot.right(), y);
    if (!everyLine && i % 2 != 0)
      continue;
    p.setPen(kLabel);
    const int top = y - labelHeight / 2;
    p.drawText(QRect(0, top, kLeft - 4, labelHeight),
               Qt::AlignRight | Qt::AlignVCenter, QString::number(code));
    p.drawText(QRect(plot.right() + 4, top, kRight - 4, labelHeight),
               Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(voltsOf(code), 'f', 1) + " V");
  }
  p.setPen(kCaption);
  p.drawText(QRect(kLeft, 0, width() - kLeft, kTop),
             Qt::AlignLeft | Qt::AlignVCenter, caption);
  return background_;
}

double TracePlot::voltsOf(double code) const {
  const double low = buffer_ ? buffer_->voltsMin() : -10.0;
  const double high = buffer_ ? buffer_->voltsMax() : 10.0;
  // A straight line between the converter's ends: with -10 V to 10 V, half the largest code is 0
  // V.
  return low + code * (high - low) / double{MV_SAMPLE_CODE_MAX};
}

// No update() is needed, since Qt paints a widget after resizing it.
void TracePlot::resizeEvent(QResizeEvent *) {
  background_ = QImage();
  stale_ = true;
}

void TracePlot::changeEvent(QEvent *event) {
  if (event->type() == QEvent::FontChange ||
      event->type() == QEvent::StyleChange) {
    // The font is not among the things background() compares, so the image must be dropped here to
    // be made with the new one.
    background_ = QImage();
    stale_ = true;
  }
  QWidget::changeEvent(event);
}

QRect TracePlot::frameRect() const {
  return rect().adjusted(kLeft, kTop, -kRight, -kBottom);
}

// One unit inside the frame on each side, so that the traces do not run over its lines.
QRect TracePlot::plotRect() const { return frameRect().adjusted(1, 1, -1, -1); }

bool TracePlot::haveData() const { return buffer_ && buffer_->frames() > 0; }

TracePlot::Stamp TracePlot::stampNow() const {
  // Appended frames raise the count while the buffer fills and the oldest number once it is full,
  // and a restart raises the generation, so new samples always change the stamp. Needs a buffer to
  // be set.
  return {buffer_, buffer_->generation(), buffer_->oldest(), buffer_->frames()};
}

void TracePlot::refresh() {
  if (!haveData() || stale_) {
    update();
    return;
  }
  // A hidden plot costs nothing: its stamp stays old, and paintEvent() notices that when the plot
  // is shown.
  if (!isVisible() || stampNow() == composed_)
    return; // composed when it is shown
  const QRect changed = compose();
  if (!changed.isEmpty())
    update(changed);
}

void TracePlot::paintEvent(QPaintEvent *event) {
  QPainter p(this);
  const QRect plot = plotRect();
  if (haveData()) {
    if (stale_ || stampNow() != composed_ ||
        screen_.devicePixelRatio() != devicePixelRatioF()) {
      // Samples came without refresh(): what changed outside this paint's
      // region is drawn by the next one.
      const QRect changed = compose();
      if (!event->region().contains(changed))
        update(changed);
    }
    const double ratio = screen_.devicePixelRatio();
    // The target is in widget units but the source in image pixels: at a ratio of 2, a rectangle
    // of 30 by 40 at (10, 20) is read as 60 by 80 at (20, 40).
    for (const QRect &r : event->region())
      p.drawImage(
          r, screen_,
          QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
    // What lies over the traces, where this paint reaches it (a moving
    // trace mostly repaints a strip that misses them).
    drawLabels(p, plot, event->rect());
    const int y = yOf(plot, level_);
    if (trigger_ != Trigger::Free &&
        event->rect().intersects(QRect(plot.left(), y - 1, plot.width(), 3))) {
      p.setPen(QPen(kAlarm, 1, Qt::DashLine));
      p.drawLine(plot.left(), y, plot.right(), y);
    }
    if (plot.adjusted(1, 1, -1, -1).contains(event->rect()))
      return; // inside the frame
  } else {
    p.drawImage(0, 0,
                background(title_ + QStringLiteral(" — ") +
                           timeText(timeBase_) + QStringLiteral("/obrazovku")));
    p.setPen(kLabel);
    p.drawText(plot, Qt::AlignCenter, QStringLiteral("žádná data"));
    // Emptied first, or the description would go on listing the ranges of samples that are gone.
    ranges_.clear();
    describe(QStringLiteral("žádná data"), true);
  }
  p.setPen(kFrame);
  // A one-unit pen draws the right and bottom lines just outside the rectangle it is given, hence
  // one less each way.
  p.drawRect(frameRect().adjusted(0, 0, -1, -1));
}
