// The output and input buffer levels over the last minute, with each
// underrun of the output and each overflow of the input marked.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QStaticText>
#include <QWidget>
#include <deque>

class LevelPlot : public QWidget {
  Q_OBJECT

public:
  explicit LevelPlot(QWidget *parent = nullptr);

  // One reading, `seconds` on the monitor's clock; levels from 0 to 1.
  void add(double seconds, double output, double input, bool underrun,
           bool overflow);
  void clear();

  QSize sizeHint() const override { return {640, 120}; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  struct Point {
    double seconds;
    double output;
    double input;
    bool underrun;
    bool overflow;
  };
  // The grid and the percentages, made again only when the size or the
  // font changes: a paint comes with every reading.
  const QImage &background();
  // Tells a screen reader the levels of the last reading, at most once a
  // second.
  void describe(bool now);

  std::deque<Point> points_;
  QImage background_;
  // Texts laid out once and drawn at every paint.
  QStaticText outputText_;
  QStaticText inputText_;
  QStaticText underrunText_;
  QStaticText overflowText_;
  QElapsedTimer described_;
};
