// The laid-out text of the log lines in view, kept from one paint to the
// next. While lines pour in, a frame moves the view by a few lines: only
// those are shaped anew (shaping is most of what drawing a line of text
// costs), the rest are drawn from what the last frame laid out.
//
// A line is shaped once: the same layout draws it and gives its width.
// Measuring it apart with QFontMetrics would shape it a second time, and at
// a thousand lines a second nearly every line in view is a new one.
#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

class LogTextCache {
public:
  struct Line {
    std::unique_ptr<QTextLayout> layout;
    // The line's width in pixels, as QFontMetrics::horizontalAdvance gives.
    int width = 0;
    // Draws the line with its top left corner at `topLeft`, in the
    // painter's pen.
    void draw(QPainter &painter, QPointF topLeft) const;
  };
  using TextOf = std::function<QString(qsizetype line)>;

  // Makes lines [first, end) the kept ones, laying out in `font` those
  // that were not kept before and forgetting the others.
  void keep(qsizetype first, qsizetype end, const QFont &font,
            const TextOf &textOf);
  // A kept line.
  const Line &line(qsizetype line) const {
    return lines_[size_t(line - first_)];
  }
  // Forgets every line: their text or the font changed.
  void clear();

private:
  static Line laidOut(const QString &text, const QFont &font);

  qsizetype first_ = 0;
  std::vector<Line> lines_;
  QFont font_;
};
