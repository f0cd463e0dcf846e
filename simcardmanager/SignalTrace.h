// A small trace of the last values of an input, newest on the right,
// scaled to the input's full range of codes.
#pragma once

#include <QWidget>

#include <deque>

class SignalTrace : public QWidget {
  Q_OBJECT

public:
  SignalTrace(double lowest, double highest, int length, QWidget *parent);

  void add(double value);
  const std::deque<double> &values() const { return values_; }

  QSize sizeHint() const override { return {240, 36}; }
  QSize minimumSizeHint() const override { return {60, 24}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  double lowest_;
  double highest_;
  size_t length_;
  std::deque<double> values_;
};
