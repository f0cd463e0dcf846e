/*
 * Holds the layouts of one unbroken run of lines, known by number alone, so a text that changes
 * under its number needs clear first.
 */
#include "LogTextCache.h"

#include <QFontMetrics>
#include <QTransform>
#include <algorithm>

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
                                         const QFont &font) const {
  Line line;
  line.text.setTextFormat(Qt::PlainText);
  line.text.setText(text);
  line.text.prepare(QTransform(), font);
  line.width = QFontMetrics(font).horizontalAdvance(text);
  return line;
}
