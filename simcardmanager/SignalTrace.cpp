/*
 * Keeps the latest values in a queue and draws them as one line that ends at the right edge. add()
 * only stores the value and asks for a repaint; paintEvent() works out every position anew from
 * the queue.
 */
#include "SignalTrace.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>

// A range above zero and a length of at least 2 keep both divisions in paintEvent() from dividing
// by zero.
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

void SignalTrace::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
  painter.fillRect(rect(), palette().base());
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(area);
  if (values_.size() < 2)
    return;
  QPolygonF line;
  const double step = area.width() / double(length_ - 1);
  // With a length of 50 and 10 values, the line starts 9 steps left of the edge.
  double x = area.right() - step * double(values_.size() - 1);
  for (double value : values_) {
    const double share =
        std::clamp((value - lowest_) / (highest_ - lowest_), 0.0, 1.0);
    line << QPointF(x, area.bottom() - share * area.height());
    x += step;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
  painter.drawPolyline(line);
}
