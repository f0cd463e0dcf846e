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
//
// The screen is kept between frames: new samples change only the columns
// whose traces moved, and only the rectangle around them is drawn again.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QStaticText>
#include <QWidget>
#include <algorithm>
#include <utility>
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
  // The buffer took new samples: the screen is brought up to date now and
  // only the part of the widget that changed is drawn again.
  void refresh();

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

  // The volts of a code in the stream's converter range (the device type's
  // catalogue, published by the card with the samples): code 0 is its
  // lowest volts, the largest code its highest.
  double voltsOf(double code) const;

  QSize sizeHint() const override { return {640, 200}; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  // The rows that one channel's trace covers in one column, top to bottom:
  // one run, since a column's span and its steps to the neighbours touch.
  struct Span {
    int top = 0;
    int bottom = -1; // empty when above top
    bool operator==(const Span &) const = default;
    bool empty() const { return bottom < top; }
    // The rows of both (the ones between too).
    Span joined(const Span &other) const {
      if (empty() || other.empty())
        return empty() ? other : *this;
      return {std::min(top, other.top), std::max(bottom, other.bottom)};
    }
  };
  // One channel's trace: its colour and its span in each column.
  struct Trace {
    QRgb colour = 0;
    std::vector<Span> spans;
  };
  // One channel's spans over a plot `width` columns wide and `height`
  // rows high: each column's span from its smallest to its largest code,
  // and a step from the last column's middle to this one's, half in each
  // column.
  static std::vector<Span> spansOf(const std::vector<Column> &columns,
                                   int width, int height);
  // The screen to draw and how its start was found.
  enum class Start { Rolling, Triggered, Held };
  uint64_t chooseStart(uint64_t frames, Start *how);
  // Brings screen_ up to the buffer and the settings; returns the part of
  // the widget whose pixels changed.
  QRect compose();
  std::vector<Trace> tracesOf(const QRect &plot, uint64_t first,
                              uint64_t frames, Start how);
  QRect redraw(const QRect &plot, std::vector<Trace> traces, bool whole);
  // The channels' names at the plot's foot, those that reach `exposed`.
  void drawLabels(QPainter &p, const QRect &plot, const QRect &exposed);
  QString triggerText(Start how) const;
  // The frame around the traces, and the area inside it that the codes
  // span: the largest code's trace lies just below the frame's top line,
  // the smallest's just above its bottom, never under the frame.
  QRect frameRect() const;
  QRect plotRect() const;
  // Tells a screen reader what the screen shows (the caption and each
  // channel's range on it), at most once a second.
  void describe(const QString &caption, bool now);
  bool haveData() const;
  // What the screen was composed from: when it is still the same, a paint
  // only copies the screen.
  struct Stamp {
    const TraceBuffer *buffer = nullptr;
    uint64_t generation = 0;
    uint64_t oldest = 0;
    uint64_t frames = 0;
    bool operator==(const Stamp &) const = default;
  };
  Stamp stampNow() const;
  // The parts that stay while the trace moves, made again only when the
  // widget's size or the caption changes: the grid, the axes' labels, the
  // caption.
  const QImage &background(const QString &caption);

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
  QImage background_;
  QString backgroundCaption_;
  // The volts of the lowest and highest code the background shows.
  std::pair<double, double> backgroundVolts_;
  uint64_t backgroundSerial_ = 0; // counts the backgrounds made
  // The background with the traces over it, and the traces drawn into it.
  QImage screen_;
  uint64_t screenSerial_ = 0; // the background it was made from
  std::vector<Trace> traces_;
  Stamp composed_;
  bool stale_ = true; // a setting changed since the screen was composed
  // Texts laid out once and drawn many times.
  std::vector<QStaticText> channelLabels_;
  // Each channel's smallest and largest code on the screen, as composed.
  std::vector<std::pair<int, int>> ranges_;
  QElapsedTimer described_;
};
