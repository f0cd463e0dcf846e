// A scroll bar that repaints only when what it shows has changed.
//
// While lines pour into the log its range grows every display frame, and a
// plain scroll bar repaints itself for every change. Once the log is long,
// the handle moves by less than a pixel for many frames: the repaint would
// draw the same pixels again, sixty times a second. This one compares the
// handle's place and the ends it touches with what it last painted.
#pragma once

#include <QRect>
#include <QScrollBar>
#include <optional>

class LogScrollBar : public QScrollBar {
  Q_OBJECT

public:
  explicit LogScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent *event) override;

private:
  // What a change of range, value or steps can alter in the painting.
  struct Look {
    QRect handle;
    bool atMinimum = false;
    bool atMaximum = false;
    bool empty = false;
    bool operator==(const Look &) const = default;
  };
  Look currentLook() const;
  void repaintIfChanged();

  // What the last paint showed; empty before the first.
  std::optional<Look> painted_;
  bool checkPending_ = false;
};
