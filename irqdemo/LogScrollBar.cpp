#include "LogScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

LogScrollBar::LogScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent) {}

LogScrollBar::Look LogScrollBar::currentLook() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  Look look;
  look.handle = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                        QStyle::SC_ScrollBarSlider, this);
  look.atMinimum = value() == minimum();
  look.atMaximum = value() == maximum();
  look.empty = minimum() == maximum();
  return look;
}

void LogScrollBar::sliderChange(SliderChange change) {
  if (change == SliderOrientationChange || !painted_) {
    QScrollBar::sliderChange(change);
    return;
  }
  // Range, value and steps (the page step sizes the handle; setting it
  // reports a change even when it stays the same) only move or size the
  // handle and decide which ends it touches. They often come in a row - a
  // log that follows its end widens the range, then moves to the new end -
  // so the bar looks at the outcome once the row is done, and repaints only
  // if that differs from what it shows. Hover, presses, resizes and style
  // changes repaint through their own events.
  if (checkPending_)
    return;
  checkPending_ = true;
  QMetaObject::invokeMethod(
      this, [this] { repaintIfChanged(); }, Qt::QueuedConnection);
}

void LogScrollBar::repaintIfChanged() {
  checkPending_ = false;
  if (currentLook() != painted_)
    update();
}

void LogScrollBar::paintEvent(QPaintEvent *event) {
  QScrollBar::paintEvent(event);
  painted_ = currentLook();
}
