/*
 * Draws the recent samples of a TraceBuffer as an oscilloscope screen. paintEvent turns the time
 * base and the sample rate into a number of frames, chooseStart picks the first of them, and
 * drawTraces reduces the channels to pixel columns and writes them over a cached background image.
 * Painting also changes state: chooseStart records the triggered screen that drawTraces later
 * falls back on, so within one paint it must run first. The buffer is not owned, so it has to
 * outlive its use here or be replaced through setBuffer.
 */
#include "TracePlot.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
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

// One channel's columns written straight into the screen's image, in the
// plot's rectangle (in the widget's units; the image may have more pixels
// to each): each column's span from its smallest to its largest code, and
// a step from the last column's middle to this one's, half in each column.
// Pixel by pixel, since a painter's line costs a call per pixel of a steep
// line. A code beyond the largest (a segment is the card's to write) stays
// inside.
void drawColumns(QImage &image, const QRect &plot,
                 const std::vector<TracePlot::Column> &columns, QRgb colour) {
  const int height = plot.height();
  const int width = std::min(plot.width(), int(columns.size()));
  if (height <= 0 || width <= 0)
    return;
  const double ratio = image.devicePixelRatio();
  // Rounds edges, not widths, so neighbouring columns share a border at a fractional ratio. At 1.5
  // the edges 0, 1, 2 become 0, 2, 3: the first column is two pixels wide, the second one, with no
  // gap. The clamp keeps the raw writes inside the image.
  const auto device = [ratio](int units, int limit) {
    return std::clamp(static_cast<int>(std::lround(units * ratio)), 0, limit);
  };
  // Needs an image of 32 bits per pixel, which background() ensures by its format.
  auto *const bits = reinterpret_cast<QRgb *>(image.bits());
  const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
  const auto rowOf = [&](double code) {
    // Code 0 falls on the last row and kCodeMax on row 0, as rows count downwards.
    const double y = (height - 1) - (code / kCodeMax) * (height - 1);
    return std::clamp(static_cast<int>(y), 0, height - 1);
  };
  // Fills from y0 to y1 with both ends included, so a flat signal still gets one row. The ends may
  // come in either order, since a step can rise or fall.
  const auto span = [&](int x, int y0, int y1) {
    if (y0 > y1)
      std::swap(y0, y1);
    const int left = device(plot.left() + x, image.width());
    const int right = device(plot.left() + x + 1, image.width());
    const int top = device(plot.top() + y0, image.height());
    const int bottom = device(plot.top() + y1 + 1, image.height());
    for (int row = top; row < bottom; ++row) {
      QRgb *const line = bits + row * stride;
      std::fill(line + left, line + right, colour);
    }
  };
  // -1 means that nothing is drawn yet. The step loop then starts past x and does not run, so yAt
  // never divides by a distance that has no left end.
  int lastX = -1;
  int lastMiddle = 0;
  for (int x = 0; x < width; ++x) {
    const TracePlot::Column &c = columns[static_cast<size_t>(x)];
    if (c.empty)
      continue;
    const int middle = rowOf((c.min + c.max) / 2.0);
    span(x, rowOf(c.max), rowOf(c.min));
    // The step, over any empty columns between.
    for (int step = lastX >= 0 ? lastX + 1 : x + 1; step <= x; ++step) {
      // The straight line between the two middles. From row 10 at column 2 to row 30 at column 4
      // it gives 20 at column 3; step 3 then fills rows 10 to 15 in column 2 and 15 to 20 in
      // column 3.
      const auto yAt = [&](int at) {
        return lastMiddle + (middle - lastMiddle) * (at - lastX) / (x - lastX);
      };
      const int from = yAt(step - 1);
      const int to = yAt(step);
      span(step - 1, from, (from + to) / 2);
      span(step, (from + to) / 2, to);
    }
    lastX = x;
    lastMiddle = middle;
  }
}

// The height of a code in the plot's rectangle.
int yOf(const QRect &plot, double code) {
  // The same scale as rowOf in drawColumns, but in widget coordinates and without the clamp. Both
  // must change together, or the grid and the trigger line no longer match the traces.
  return static_cast<int>(plot.bottom() -
                          (code / kCodeMax) * (plot.height() - 1));
}

} // namespace

TracePlot::TracePlot(const QString &title, QWidget *parent)
    : QWidget(parent), title_(title) {
  setMinimumSize(240, 100);
  // Qt no longer clears the widget before painting, so paintEvent has to cover all of it; both its
  // branches start with an image of the widget's full size.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TracePlot::setBuffer(const TraceBuffer *buffer) {
  // Null is allowed and shows the empty grid.
  buffer_ = buffer;
  update();
}

void TracePlot::setTimeBase(double secondsPerScreen) {
  timeBase_ = secondsPerScreen;
  update();
}

void TracePlot::setTrigger(Trigger mode, int level) {
  // A held screen belongs to the mode and level that found it. After a change normal mode rolls
  // again until a new edge; setting the same values keeps the screen.
  if (mode != trigger_ || level != level_)
    haveHeld_ = false;
  trigger_ = mode;
  level_ = level;
  update();
}

void TracePlot::setStopped(bool stopped) {
  // update() merely queues the paint, so the new value is in place by the time the caption is
  // made.
  if (stopped != stopped_)
    update();
  stopped_ = stopped;
}

// The result counts from the oldest frame still in the buffer. With 10000 frames held and 1000 to
// a screen, the newest start is 9000 and the search is given the bounds 8001 and 9000.
uint64_t TracePlot::screenStart(const TraceBuffer &buffer, uint64_t frames,
                                bool trigger, int level, bool *triggered) {
  const uint64_t total = buffer.frames();
  // The subtraction is unsigned, so a buffer shorter than one screen has to start at 0 here.
  const uint64_t newest = total > frames ? total - frames : 0;
  if (triggered)
    *triggered = false;
  if (!trigger || total < 2 || buffer.channels() == 0)
    return newest;
  // Search back from the newest possible start over at most one more
  // screen (and a little), so a slow signal does not scan the whole buffer.
  const uint64_t reach = std::max<uint64_t>(frames, 16);
  const uint64_t stop = newest > reach ? newest - reach : 0;
  // With less than a screen of data both bounds become 1, since an edge needs a frame before it.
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
  // Columns start out empty, and those past the end of the data stay so; drawColumns skips them.
  std::vector<Column> columns(static_cast<size_t>(std::max(width, 0)));
  if (width <= 0 || frames == 0)
    return columns;
  const uint64_t end = std::min(buffer.frames(), firstFrame + frames);
  for (int x = 0; x < width; ++x) {
    // Frames [a, b) fall into column x.
    const uint64_t a = firstFrame + frames * static_cast<uint64_t>(x) / width;
    // The same formula as the next column's a, so no frame is lost between two columns.
    uint64_t b = firstFrame + frames * static_cast<uint64_t>(x + 1) / width;
    // With fewer frames than columns a range can come out empty: 10 frames over 100 columns give a
    // = b = 0 at x = 3. One frame is then shown in several columns.
    b = std::max(b, a + 1);
    if (a >= end)
      break;
    const auto e = buffer.extremes(channel, a, std::min(b, end));
    columns[static_cast<size_t>(x)] = {e.min, e.max, false};
  }
  return columns;
}

uint64_t TracePlot::chooseStart(uint64_t frames, Start *how) {
  bool triggered = false;
  const uint64_t first = screenStart(
      *buffer_, frames, trigger_ != Trigger::Free, level_, &triggered);
  *how = triggered ? Start::Triggered : Start::Rolling;
  if (triggered) {
    haveHeld_ = true;
    heldGeneration_ = buffer_->generation();
    // Kept as an absolute frame number, so it stays right while old frames drop out: start 300
    // with oldest 5000 is held as 5300, and once oldest is 5200 it is returned as 100.
    heldStart_ = buffer_->oldest() + first;
    heldColumns_.clear();
  } else if (trigger_ == Trigger::Normal && haveHeld_) {
    *how = Start::Held;
    // When this fails, the rolling start is returned but not used: drawTraces tests the same
    // condition and draws heldColumns_ instead. Keep the two tests in step.
    const bool stillHeld = heldGeneration_ == buffer_->generation() &&
                           heldStart_ >= buffer_->oldest();
    if (stillHeld)
      return heldStart_ - buffer_->oldest();
  }
  return first;
}

QString TracePlot::triggerText(Start how) const {
  // Normal mode leaves this switch for the next one, where Rolling means that no edge has been
  // found yet.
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
  case Start::Rolling:
    break;
  }
  return QStringLiteral(", čeká na hranu %1").arg(level_);
}

void TracePlot::drawTraces(QPainter &p, const QRect &plot,
                           const QString &caption, uint64_t first,
                           uint64_t frames, Start how) {
  // A held screen that went out of the buffer is drawn from its columns.
  const bool fromHeld =
      how == Start::Held && (heldGeneration_ != buffer_->generation() ||
                             heldStart_ < buffer_->oldest());
  // The columns are saved at each paint for which the buffer still has the frames, so a copy is
  // ready when they are overwritten.
  const bool keep =
      how == Start::Triggered || (how == Start::Held && !fromHeld);
  if (keep)
    heldColumns_.clear();
  // The fixed parts, then the traces over them, in one image.
  const QImage &ground = background(caption);
  if (screen_.size() != ground.size() || screen_.format() != ground.format())
    screen_ = QImage(ground.size(), ground.format());
  screen_.setDevicePixelRatio(ground.devicePixelRatio());
  // Equal size and format make this a single block copy, and it wipes the traces of the last
  // paint.
  std::memcpy(screen_.bits(), ground.constBits(),
              static_cast<size_t>(ground.sizeInBytes()));
  // bit is the number in the channel mask, channel the position in the buffer. Mask 5 puts bit 0
  // at position 0 and bit 2 at position 1, labelled k2. The colour follows the bit, so it does not
  // depend on which other channels are on.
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
    drawColumns(screen_, plot, columns, kChannels[bit % 8].rgba());
    // After drawing, because the move empties columns.
    if (keep)
      heldColumns_.push_back(std::move(columns));
    ++channel;
  }
  p.drawImage(0, 0, screen_);
  channelLabels_.resize(size_t(channel));
  channel = 0;
  for (uint32_t bit = 0; bit < 32 && channel < int(buffer_->channels());
       ++bit) {
    if (!(buffer_->channelMask() & (1u << bit)))
      continue;
    p.setPen(kChannels[bit % 8]);
    drawLabel(p, channelLabels_[size_t(channel)],
              QStringLiteral("k%1").arg(bit),
              QPoint(plot.left() + 4 + channel * 40,
                     plot.bottom() - 4 - p.fontMetrics().ascent()));
    ++channel;
  }
}

const QImage &TracePlot::background(const QString &caption) {
  const qreal ratio = devicePixelRatioF();
  // The reference returned stays valid until the image is next remade. The caption is part of the
  // key, so a change of trigger state also redraws the grid.
  if (!background_.isNull() && background_.size() == size() * ratio &&
      background_.devicePixelRatio() == ratio && caption == backgroundCaption_)
    return background_;
  backgroundCaption_ = caption;
  background_ = QImage(size() * ratio, QImage::Format_RGB32);
  background_.setDevicePixelRatio(ratio);
  QPainter p(&background_);
  p.setFont(font());
  p.fillRect(rect(), kBackground);
  const QRect plot = rect().adjusted(kLeft, kTop, -kRight, -kBottom);
  // Grid: ten divisions across, codes 0, 1024 ... the largest up.
  p.setPen(kGrid);
  for (int i = 0; i <= 10; ++i) {
    // Width less one puts the eleventh line exactly on the plot's right edge.
    const int x = plot.left() + i * (plot.width() - 1) / 10;
    p.drawLine(x, plot.top(), x, plot.bottom());
  }
  for (int code : {0, 1024, 2048, 3072, int{MV_SAMPLE_CODE_MAX}}) {
    const int y = yOf(plot, code);
    p.setPen(kGrid);
    p.drawLine(plot.left(), y, plot.right(), y);
    p.setPen(kLabel);
    p.drawText(QRect(0, y - 8, kLeft - 4, 16),
               Qt::AlignRight | Qt::AlignVCenter, QString::number(code));
    p.drawText(QRect(plot.right() + 4, y - 8, kRight - 4, 16),
               Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(voltsOf(code), 'f', 1) + " V");
  }
  p.setPen(kCaption);
  p.drawText(QRect(kLeft, 0, width() - kLeft, kTop),
             Qt::AlignLeft | Qt::AlignVCenter, caption);
  return background_;
}

void TracePlot::drawLabel(QPainter &p, QStaticText &label, const QString &text,
                          const QPoint &topLeft) {
  // Setting the text discards the prepared layout, so it is done only on a change.
  if (label.text() != text) {
    label.setText(text);
    label.setTextFormat(Qt::PlainText);
  }
  p.drawStaticText(topLeft, label);
}

void TracePlot::resizeEvent(QResizeEvent *) { background_ = QImage(); }

void TracePlot::changeEvent(QEvent *event) {
  // A new font changes neither size nor caption, so background() would not notice it by itself.
  if (event->type() == QEvent::FontChange ||
      event->type() == QEvent::StyleChange)
    background_ = QImage();
  QWidget::changeEvent(event);
}

void TracePlot::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRect plot = rect().adjusted(kLeft, kTop, -kRight, -kBottom);
  QString caption = title_ + QStringLiteral(" — ") + timeText(timeBase_) +
                    QStringLiteral("/obrazovku");
  const bool haveData = buffer_ && buffer_->frames() > 0;
  if (haveData) {
    caption += QStringLiteral(", %1 vz./s").arg(buffer_->rate(), 0, 'f', 0);
    // 0.1 s at 50000 samples a second is 5000 frames. The minimum of 1 keeps a very low rate from
    // asking for an empty screen.
    const uint64_t frames = std::max<uint64_t>(
        1, static_cast<uint64_t>(std::llround(timeBase_ * buffer_->rate())));
    Start how = Start::Rolling;
    const uint64_t first = chooseStart(frames, &how);
    caption += triggerText(how);
    if (stopped_)
      caption += QStringLiteral(", zastaveno");
    drawTraces(p, plot, caption, first, frames, how);
    if (trigger_ != Trigger::Free) {
      p.setPen(QPen(kAlarm, 1, Qt::DashLine));
      const int y = yOf(plot, level_);
      p.drawLine(plot.left(), y, plot.right(), y);
    }
  } else {
    p.drawImage(0, 0, background(caption));
    p.setPen(kLabel);
    p.drawText(plot, Qt::AlignCenter, QStringLiteral("žádná data"));
  }
  p.setPen(kFrame);
  // An outline reaches one unit beyond the rectangle's width and height, hence the smaller
  // rectangle.
  p.drawRect(plot.adjusted(0, 0, -1, -1));
}
