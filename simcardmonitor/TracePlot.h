// An oscilloscope screen for one stream: a time base from 1 ms to 10 s per
// screen, free-running or triggered on a rising edge of the first channel
// at a chosen level (so that a periodic signal stands still), codes on the
// left axis and volts on the right. Each pixel column shows the minimum and
// maximum of the samples that fall into it (the buffer's envelope gives
// them without a pass over the samples).
//
// Triggered, it behaves as an oscilloscope does: in normal mode a triggered
// screen stays until the next edge (until the first edge it rolls); in
// automatic mode it rolls whenever no edge is near. A stream that stopped
// keeps its last screen, marked as stopped.
#pragma once

#include <QImage>
#include <QStaticText>
#include <QWidget>
#include <vector>

class TraceBuffer;

class TracePlot : public QWidget {
  Q_OBJECT

public:
  explicit TracePlot(const QString &title, QWidget *parent = nullptr);

  void setBuffer(const TraceBuffer *buffer);
  void setTimeBase(double secondsPerScreen);
  enum class Trigger { Free, Automatic, Normal };
  void setTrigger(Trigger mode, int level);
  void setStopped(bool stopped);

  // One column of the screen: the smallest and largest code in it.
  struct Column {
    int min = 0;
    int max = 0;
    bool empty = true;
  };
  // The columns of the screen for one channel, `width` of them, and whether
  // the trigger found its edge; public for the benchmark and the tests.
  static std::vector<Column> reduce(const TraceBuffer &buffer, uint32_t channel,
                                    uint64_t firstFrame, uint64_t frames,
                                    int width);
  // The first frame of the screen: the latest rising edge through `level`
  // that still leaves a full screen after it, or the newest screen when
  // there is none (or no trigger).
  static uint64_t screenStart(const TraceBuffer &buffer, uint64_t frames,
                              bool trigger, int level, bool *triggered);

  // The volts of a code: 0 to the largest code spans -10 V to +10 V, 2048
  // is 0 V.
  static double voltsOf(double code) { return (code - 2048.0) * 10.0 / 2048.0; }

  QSize sizeHint() const override { return {640, 200}; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  // The screen to draw and how its start was found.
  enum class Start { Rolling, Triggered, Held };
  uint64_t chooseStart(uint64_t frames, Start *how);
  void drawTraces(QPainter &p, const QRect &plot, const QString &caption,
                  uint64_t first, uint64_t frames, Start how);
  QString triggerText(Start how) const;
  // The parts that stay while the trace moves, made again only when the
  // widget's size or the caption changes: the grid, the axes' labels, the
  // caption.
  const QImage &background(const QString &caption);
  void drawLabel(QPainter &p, QStaticText &label, const QString &text,
                 const QPoint &topLeft);

  QString title_;
  const TraceBuffer *buffer_ = nullptr;
  double timeBase_ = 0.1;
  Trigger trigger_ = Trigger::Free;
  int level_ = 2048;
  bool stopped_ = false;
  // The last triggered screen, as the buffer numbers its frames, and its
  // columns for when the buffer no longer holds it.
  bool haveHeld_ = false;
  uint64_t heldGeneration_ = 0;
  uint64_t heldStart_ = 0;
  std::vector<std::vector<Column>> heldColumns_;
  // Texts laid out once and drawn many times.
  QImage background_;
  QImage screen_; // the background with the traces over it
  QString backgroundCaption_;
  std::vector<QStaticText> channelLabels_;
};
