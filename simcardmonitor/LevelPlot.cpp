/*
 * Keeps the readings of the last minute and draws them as two curves, with a vertical line at each
 * reading that reports an underrun or overflow. add() appends a reading, drops those too old and
 * asks for a repaint; paintEvent() then copies the cached grid from background() and draws marks,
 * curves and captions over it. Readings must come in rising time, since the front of the queue is
 * taken as the oldest and the back as the newest.
 */
#include "LevelPlot.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <vector>

#include "PlotStyle.h"

using namespace plotstyle;

namespace {

constexpr double kSpan = 60.0; // seconds shown
// The output and the input in the colours of the traces' first channels.
const QColor &kOutput = kChannels[0];
const QColor &kInput = kChannels[1];

} // namespace

LevelPlot::LevelPlot(QWidget *parent)
    : QWidget(parent), outputText_(QStringLiteral("Výstupní buffer")),
      inputText_(QStringLiteral("Vstupní buffer (poslední minuta)")),
      underrunText_(QStringLiteral("podtečení")),
      overflowText_(QStringLiteral("přetečení")) {
  setMinimumSize(240, 60);
  // Qt does not erase the widget before a paint; the image from background() has to cover every
  // pixel of it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(QStringLiteral("Úrovně bufferů"));
  describe(true);
}

// Unless `now` is set, the text stays as it is until a second has passed since it was last made.
// The constructor and clear() set `now`, so that "no data" is told at once.
void LevelPlot::describe(bool now) {
  if (!now && described_.isValid() && described_.elapsed() < 1000)
    return;
  described_.start();
  QString description = QStringLiteral("žádná data");
  if (!points_.empty()) {
    int underruns = 0;
    int overflows = 0;
    for (const Point &point : points_) {
      underruns += point.underrun;
      overflows += point.overflow;
    }
    const Point &last = points_.back();
    description = QStringLiteral("Výstupní buffer %1 %, vstupní buffer %2 %; "
                                 "za poslední minutu podtečení: %3, "
                                 "přetečení: %4")
                      .arg(last.output * 100.0, 0, 'f', 0)
                      .arg(last.input * 100.0, 0, 'f', 0)
                      .arg(underruns)
                      .arg(overflows);
  }
  if (description != accessibleDescription())
    setAccessibleDescription(description);
}

void LevelPlot::add(double seconds, double output, double input, bool underrun,
                    bool overflow) {
  points_.push_back({seconds, output, input, underrun, overflow});
  // A reading exactly 60 s old stays, as it still falls on the plot's left edge.
  while (!points_.empty() && points_.front().seconds < seconds - kSpan)
    points_.pop_front();
  describe(false);
  update();
}

void LevelPlot::clear() {
  points_.clear();
  describe(true);
  update();
}

const QImage &LevelPlot::background() {
  const qreal ratio = devicePixelRatioF();
  // The ratio is compared too: a window moved to a screen of another scale needs a new image.
  if (!background_.isNull() && background_.size() == size() * ratio &&
      background_.devicePixelRatio() == ratio)
    return background_;
  background_ = QImage(size() * ratio, QImage::Format_RGB32);
  background_.setDevicePixelRatio(ratio);
  QPainter p(&background_);
  p.setFont(font());
  p.fillRect(rect(), kBackground);
  const QRect plot = rect().adjusted(kLeft, kTop, -kRight, -kBottom);
  // Every quarter where the labels have room, else every half, else the
  // ends only: a short plot (a small or scaled screen) would stack them.
  const int labelHeight = p.fontMetrics().height();
  int step = 25;
  // With a plot 41 pixels high and labels 15 high, a step of 25 gives 10 pixels, too few, and 50
  // gives 20, so 0, 50 and 100 % are labelled. Grid lines stay at every quarter.
  while (step < 100 && step * (plot.height() - 1) / 100 < labelHeight)
    step *= 2;
  p.setPen(kGrid);
  for (int percent = 0; percent <= 100; percent += 25) {
    const int y = plot.bottom() - percent * (plot.height() - 1) / 100;
    p.drawLine(plot.left(), y, plot.right(), y);
    if (percent % step != 0 && percent != 100)
      continue;
    p.setPen(kLabel);
    p.drawText(QRect(0, y - labelHeight / 2, kLeft - 4, labelHeight),
               Qt::AlignRight | Qt::AlignVCenter,
               QString::number(percent) + " %");
    p.setPen(kGrid);
  }
  return background_;
}

void LevelPlot::resizeEvent(QResizeEvent *) { background_ = QImage(); }

void LevelPlot::changeEvent(QEvent *event) {
  if (event->type() == QEvent::FontChange ||
      event->type() == QEvent::StyleChange)
    background_ = QImage();
  QWidget::changeEvent(event);
}

void LevelPlot::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawImage(0, 0, background());
  const QRect plot = rect().adjusted(kLeft, kTop, -kRight, -kBottom);
  const double end = points_.empty() ? 0.0 : points_.back().seconds;
  // The newest reading lies on the right edge and time runs left from it: in a plot 601 pixels
  // wide, a reading 30 s older is drawn 300 pixels to the left.
  const auto xOf = [&](double s) {
    return plot.right() - (end - s) / kSpan * (plot.width() - 1);
  };
  const auto yOf = [&](double level) {
    return plot.bottom() - level * (plot.height() - 1);
  };
  QPainterPath output;
  QPainterPath input;
  std::vector<QLineF> marks;
  std::vector<std::pair<QPointF, const QStaticText *>> words;
  // A mark's word only where it does not run into the last word written.
  const int wordWidth = p.fontMetrics().horizontalAdvance(underrunText_.text());
  double lastWord = -1e9;
  for (const Point &point : points_) {
    const double x = xOf(point.seconds);
    if (output.elementCount() == 0) {
      output.moveTo(x, yOf(point.output));
      input.moveTo(x, yOf(point.input));
    } else {
      output.lineTo(x, yOf(point.output));
      input.lineTo(x, yOf(point.input));
    }
    if (point.underrun || point.overflow) {
      marks.emplace_back(x, plot.top(), x, plot.bottom());
      // The distance is taken from the last word written, not the last mark, so a dense row of
      // marks still gets a word at intervals. A reading with both events is labelled as an
      // underrun.
      if (x - lastWord > wordWidth + 6) {
        words.emplace_back(QPointF(x + 3, plot.top() + 2),
                           point.underrun ? &underrunText_ : &overflowText_);
        lastWord = x;
      }
    }
  }
  p.setPen(QPen(kAlarm, 2));
  p.drawLines(marks.data(), int(marks.size()));
  for (const auto &[at, word] : words)
    p.drawStaticText(at, *word);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kOutput, 1.5));
  p.drawPath(output);
  p.setPen(QPen(kInput, 1.5));
  p.drawPath(input);
  p.setRenderHint(QPainter::Antialiasing, false);
  const int captionTop = (kTop - p.fontMetrics().height()) / 2;
  p.setPen(kOutput);
  p.drawStaticText(kLeft, captionTop, outputText_);
  p.setPen(kInput);
  // After the first caption as wide as it is in this font.
  const int gap = p.fontMetrics().horizontalAdvance(QStringLiteral("    "));
  p.drawStaticText(kLeft + std::max(130, int(outputText_.size().width()) + gap),
                   captionTop, inputText_);
  p.setPen(kFrame);
  // An outline one pixel wide reaches one pixel beyond its rectangle's size, hence the smaller
  // rectangle to stay within the plot.
  p.drawRect(plot.adjusted(0, 0, -1, -1));
}
