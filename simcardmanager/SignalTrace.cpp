/*
 * Draws a series of readings as a line inside a frame whose height stands for a fixed range of
 * codes. Values come in one at a time or as a whole block, and both ways trim the same deque to
 * the current length by dropping the oldest. A change only schedules a repaint; paintEvent then
 * works out the geometry afresh from the stored values, the texts, the font and the widget's size.
 */
#include "SignalTrace.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>

// Range and length are forced to usable values because paintEvent divides by highest_ - lowest_
// and by length_ - 1: a range of 5 to 5 becomes 5 to 6, and a length of 0 becomes 2.
SignalTrace::SignalTrace(double lowest, double highest, int length,
                         QWidget *parent)
    : QWidget(parent), lowest_(lowest),
      highest_(highest > lowest ? highest : lowest + 1),
      length_(size_t(std::max(length, 2))) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SignalTrace::add(double value) {
  values_.push_back(value);
  while (values_.size() > length_)
    values_.pop_front();
  update();
}

void SignalTrace::setLength(int length) {
  length_ = size_t(std::max(length, 2));
  while (values_.size() > length_)
    values_.pop_front();
  update();
}

void SignalTrace::setValues(const std::vector<double> &values) {
  // With 500 values and a length of 200, first is 300 and values 300 to 499 are kept.
  const size_t first = values.size() > length_ ? values.size() - length_ : 0;
  values_.assign(values.begin() + std::ptrdiff_t(first), values.end());
  update();
}

void SignalTrace::setAxes(const QString &lowVolts, const QString &highVolts,
                          const QString &span) {
  lowVolts_ = lowVolts;
  highVolts_ = highVolts;
  span_ = span;
  update();
}

void SignalTrace::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QFontMetrics metrics = fontMetrics();
  const QString lowCode = QString::number(lowest_);
  const QString highCode = QString::number(highest_);
  const int left = metrics.horizontalAdvance(highCode) + 4;
  const int right = std::max(metrics.horizontalAdvance(lowVolts_),
                             metrics.horizontalAdvance(highVolts_)) +
                    (highVolts_.isEmpty() ? 1 : 4);
  const int bottom = metrics.height();
  // Half a text line stays free above and below the frame, since the labels centred on its top and
  // bottom edges stick out that far.
  const QRectF area = QRectF(rect()).adjusted(
      left, metrics.height() / 2.0, -right, -bottom - metrics.height() / 2.0);
  painter.fillRect(area, palette().base());
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(area);
  painter.drawLine(QPointF(area.left(), area.center().y()),
                   QPointF(area.right(), area.center().y()));
  painter.setPen(palette().color(QPalette::WindowText));
  const auto textAt = [&](double y, const QString &text, bool atRight) {
    const QRectF box(atRight ? area.right() + 3 : 0, y - metrics.height() / 2.0,
                     atRight ? right : left - 3, metrics.height());
    painter.drawText(
        box, Qt::AlignVCenter | (atRight ? Qt::AlignLeft : Qt::AlignRight),
        text);
  };
  textAt(area.top(), highCode, false);
  textAt(area.bottom(), lowCode, false);
  textAt(area.top(), highVolts_, true);
  textAt(area.bottom(), lowVolts_, true);
  painter.drawText(QRectF(area.left(), area.bottom() + 1, area.width(),
                          bottom + metrics.height() / 2.0),
                   Qt::AlignRight | Qt::AlignVCenter, span_);
  if (values_.size() < 2)
    return;
  QPolygonF line;
  // The step follows the full length, not the number of values held, so a part-filled trace grows
  // from the right edge: at length 5 and width 100 the step is 25, and three values start 50 left
  // of that edge.
  const double step = area.width() / double(length_ - 1);
  double x = area.right() - step * double(values_.size() - 1);
  for (double value : values_) {
    // A value outside the range is drawn on the frame's edge instead of leaving it.
    const double share =
        std::clamp((value - lowest_) / (highest_ - lowest_), 0.0, 1.0);
    line << QPointF(x, area.bottom() - share * area.height());
    x += step;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
  painter.drawPolyline(line);
}
