#include "LevelPlot.h"

#include <QPainter>
#include <QPainterPath>

#include "PlotStyle.h"

using namespace plotstyle;

namespace {

constexpr double kSpan = 60.0; // seconds shown
// The output and the input in the colours of the traces' first channels.
const QColor &kOutput = kChannels[0];
const QColor &kInput = kChannels[1];

} // namespace

LevelPlot::LevelPlot(QWidget *parent) : QWidget(parent) {
  setMinimumSize(240, 60);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void LevelPlot::add(double seconds, double output, double input, bool underrun,
                    bool overflow) {
  points_.push_back({seconds, output, input, underrun, overflow});
  while (!points_.empty() && points_.front().seconds < seconds - kSpan)
    points_.pop_front();
  update();
}

void LevelPlot::clear() {
  points_.clear();
  update();
}

void LevelPlot::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  const QRect plot = rect().adjusted(kLeft, kTop, -kRight, -kBottom);
  p.setPen(kGrid);
  for (int percent = 0; percent <= 100; percent += 25) {
    const int y = plot.bottom() - percent * (plot.height() - 1) / 100;
    p.drawLine(plot.left(), y, plot.right(), y);
    p.setPen(kLabel);
    p.drawText(QRect(0, y - 8, kLeft - 4, 16),
               Qt::AlignRight | Qt::AlignVCenter,
               QString::number(percent) + " %");
    p.setPen(kGrid);
  }
  const double end = points_.empty() ? 0.0 : points_.back().seconds;
  const auto xOf = [&](double s) {
    return plot.right() - (end - s) / kSpan * (plot.width() - 1);
  };
  const auto yOf = [&](double level) {
    return plot.bottom() - level * (plot.height() - 1);
  };
  QPainterPath output;
  QPainterPath input;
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
      p.setPen(QPen(kAlarm, 2));
      p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
      p.drawText(QPointF(x + 3, plot.top() + 12),
                 point.underrun ? QStringLiteral("podtečení")
                                : QStringLiteral("přetečení"));
    }
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kOutput, 1.5));
  p.drawPath(output);
  p.setPen(QPen(kInput, 1.5));
  p.drawPath(input);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(kOutput);
  p.drawText(QRect(kLeft, 0, 300, kTop), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Výstupní buffer"));
  p.setPen(kInput);
  p.drawText(QRect(kLeft + 130, 0, 300, kTop), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Vstupní buffer (poslední minuta)"));
  p.setPen(kFrame);
  p.drawRect(plot.adjusted(0, 0, -1, -1));
}
