// A small trace of an input: either its last values, one per tick, newest
// on the right, or a block of samples as the converter took them; scaled
// to the input's full range of codes, with the codes of the frame's bottom
// and top on the left, their volts on the right and the time the trace
// spans below.
#pragma once

#include <QWidget>

#include <deque>
#include <vector>

class SignalTrace : public QWidget {
  Q_OBJECT

public:
  SignalTrace(double lowest, double highest, int length, QWidget *parent);

  void add(double value);
  // How many values the trace spans.
  void setLength(int length);
  // Shows these values instead, the last `length` of them.
  void setValues(const std::vector<double> &values);
  const std::deque<double> &values() const { return values_; }
  // The axes' texts: the volts of the lowest and highest code (empty
  // without a stated range) and the time the trace spans ("40 ms").
  void setAxes(const QString &lowVolts, const QString &highVolts,
               const QString &span);

  QSize sizeHint() const override { return {320, 84}; }
  QSize minimumSizeHint() const override { return {120, 60}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  double lowest_;
  double highest_;
  size_t length_;
  std::deque<double> values_;
  QString lowVolts_;
  QString highVolts_;
  QString span_;
};
