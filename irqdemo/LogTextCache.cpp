#include "LogTextCache.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLine>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The widest line QTextLine takes: the largest of its fixed-point widths
// (26.6 bits). A line this wide never wraps.
constexpr qreal kUnboundedWidth = INT_MAX / 256;

} // namespace

void LogTextCache::Line::draw(QPainter &painter, QPointF topLeft) const {
  layout->draw(&painter, topLeft);
}

void LogTextCache::keep(qsizetype first, qsizetype end, const QFont &font,
                        const TextOf &textOf) {
  if (font != font_) {
    clear();
    font_ = font;
  }
  const qsizetype oldEnd = first_ + qsizetype(lines_.size());
  std::vector<Line> kept;
  kept.reserve(size_t(std::max<qsizetype>(0, end - first)));
  for (qsizetype line = first; line < end; ++line) {
    if (line >= first_ && line < oldEnd)
      kept.push_back(std::move(lines_[size_t(line - first_)]));
    else
      kept.push_back(laidOut(textOf(line), font));
  }
  lines_ = std::move(kept);
  first_ = first;
}

void LogTextCache::clear() {
  lines_.clear();
  first_ = 0;
}

LogTextCache::Line LogTextCache::laidOut(const QString &text,
                                         const QFont &font) {
  Line line;
  line.layout = std::make_unique<QTextLayout>(text, font);
  QTextLayout &layout = *line.layout;
  // The glyphs stay with the layout, which draws the line again in the
  // frames that follow.
  layout.setCacheEnabled(true);
  // Laid out as QStaticText lays out plain text: unbounded lines, each
  // with its leading, one below the other. A log line is a single line
  // unless it holds a line or paragraph separator.
  layout.beginLayout();
  qreal height = 0;
  for (QTextLine row = layout.createLine(); row.isValid();
       row = layout.createLine()) {
    row.setLeadingIncluded(true);
    row.setLineWidth(kUnboundedWidth);
    row.setPosition(QPointF(0, height));
    height += row.height();
    if (row.leading() < 0)
      height += std::ceil(row.leading());
  }
  layout.endLayout();
  // One line's advance is what QFontMetrics measures for its text; for
  // several the font metrics measure the text as a whole.
  line.width = layout.lineCount() == 1
                   ? qRound(layout.lineAt(0).horizontalAdvance())
                   : QFontMetrics(font).horizontalAdvance(text);
  return line;
}
