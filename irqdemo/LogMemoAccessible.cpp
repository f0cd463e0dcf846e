/*
 * Serves the log as one read-only string addressed by character offset. Offsets become lines and
 * columns through starts_, a table of line starts that sync() extends on demand, so a method must
 * call sync(), directly or through lineAt(), before it indexes the table. Places on the screen
 * come from the memo's own geometry and font, mapped between viewport and global coordinates. The
 * text and the selection stay in the memo; only the line starts are kept here.
 */
#include "LogMemoAccessible.h"

#include <QLabel>
#include <QScrollBar>
#include <algorithm>

#include "LogMemo.h"

namespace {

QAccessibleInterface *logMemoFactory(const QString &className,
                                     QObject *object) {
  if (className == QLatin1String("LogMemo"))
    if (auto *memo = qobject_cast<LogMemo *>(object))
      return new LogMemoAccessible(memo);
  return nullptr;
}

} // namespace

LogMemoAccessible::LogMemoAccessible(LogMemo *memo)
    : QAccessibleWidget(memo, QAccessible::EditableText) {}

void LogMemoAccessible::install() {
  // The static's initializer runs on the first call only, so calling install() again does not add
  // the factory twice.
  static const bool installed = [] {
    QAccessible::installFactory(logMemoFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

LogMemo *LogMemoAccessible::memo() const {
  return static_cast<LogMemo *>(widget());
}

void *LogMemoAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The cast must come before the conversion to void *: the text interface is a second base class
  // and lies at another address than the object itself.
  if (type == QAccessible::TextInterface)
    return static_cast<QAccessibleTextInterface *>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LogMemoAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.readOnly = true;
  state.multiLine = true;
  state.selectableText = true;
  return state;
}

// The label that heads the log's columns is the log's buddy, though it sits
// in a frame of its own: Qt looks for buddies among siblings only.
QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
LogMemoAccessible::relations(QAccessible::Relation match) const {
  auto related = QAccessibleWidget::relations(match);
  if (!(match & QAccessible::Label))
    return related;
  // Labels that share the log's parent are skipped, because the base class has already reported
  // them.
  for (QLabel *label : widget()->window()->findChildren<QLabel *>())
    if (label->buddy() == widget() &&
        label->parentWidget() != widget()->parentWidget())
      related.append(
          {QAccessible::queryAccessibleInterface(label), QAccessible::Label});
  return related;
}

void LogMemoAccessible::sync() const {
  const LogMemo *log = memo();
  // Appending leaves the earlier starts valid, so only a clear, or a table longer than the log,
  // discards them.
  if (clears_ != log->clearCount() ||
      qsizetype(starts_.size()) > log->lineCount()) {
    starts_.clear();
    clears_ = log->clearCount();
  }
  for (auto line = qsizetype(starts_.size()); line < log->lineCount(); ++line) {
    // The 1 counts the line feed: lines "ab" and "cde" start at 0 and 3.
    const qsizetype start =
        line == 0 ? 0 : starts_.back() + log->lineText(line - 1).size() + 1;
    starts_.push_back(start);
  }
}

int LogMemoAccessible::characterCount() const {
  return int(std::min<qsizetype>(memo()->characterCount(), INT_MAX));
}

qsizetype LogMemoAccessible::lineAt(int offset) const {
  sync();
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return std::max<qsizetype>(0, (after - starts_.begin()) - 1);
}

QString LogMemoAccessible::text(int startOffset, int endOffset) const {
  const int count = characterCount();
  if (endOffset < 0 || endOffset > count)
    endOffset = count;
  startOffset = std::clamp(startOffset, 0, endOffset);
  if (startOffset == endOffset)
    return {};
  const qsizetype first = lineAt(startOffset);
  const qsizetype last = lineAt(endOffset);
  QString joined;
  for (qsizetype line = first; line <= last; ++line) {
    if (line > first)
      joined += u'\n';
    joined += memo()->lineText(line);
  }
  // The joined text begins at the first line's start, not at 0. In "ab\ncde", offsets 1 to 4 give
  // "b\nc".
  const qsizetype from = startOffset - starts_[first];
  return joined.mid(from, endOffset - startOffset);
}

void LogMemoAccessible::selection(int selectionIndex, int *startOffset,
                                  int *endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex != 0 || !memo()->hasSelection())
    return;
  sync();
  const qsizetype first = memo()->firstSelected();
  const qsizetype last = memo()->lastSelected();
  *startOffset = int(starts_[first]);
  *endOffset = int(starts_[last] + memo()->lineText(last).size());
}

int LogMemoAccessible::selectionCount() const {
  return memo()->hasSelection() ? 1 : 0;
}

QRect LogMemoAccessible::characterRect(int offset) const {
  if (memo()->lineCount() == 0)
    return {};
  const qsizetype line = lineAt(offset);
  const QString shown = memo()->lineText(line);
  const int column =
      int(std::clamp<qsizetype>(offset - starts_[line], 0, shown.size()));
  const QFontMetrics metrics = memo()->fontMetrics();
  QRect rect = memo()->lineRect(line);
  // setLeft() keeps the right edge, so the width has to be set after it. Past the last character
  // there is nothing to measure, and the width is one pixel.
  rect.setLeft(memo()->textLeft() +
               metrics.horizontalAdvance(shown.left(column)));
  rect.setWidth(column < shown.size() ? metrics.horizontalAdvance(shown[column])
                                      : 1);
  return QRect(memo()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int LogMemoAccessible::offsetAtPoint(const QPoint &point) const {
  const QPoint local = memo()->viewport()->mapFromGlobal(point);
  if (memo()->lineCount() == 0 || !memo()->viewport()->rect().contains(local))
    return -1;
  const qsizetype line = memo()->lineAt(local);
  sync();
  const QString shown = memo()->lineText(line);
  const QFontMetrics metrics = memo()->fontMetrics();
  int column = 0;
  // Counts the characters that end at or before the point. With 8-pixel glyphs from x = 4, a point
  // at 21 gives column 2; a point beyond the text gives the line's length.
  while (column < shown.size() &&
         memo()->textLeft() +
                 metrics.horizontalAdvance(shown.left(column + 1)) <=
             local.x())
    ++column;
  return int(starts_[line] + column);
}

void LogMemoAccessible::scrollToSubstring(int startIndex, int) {
  if (memo()->lineCount() > 0)
    memo()->verticalScrollBar()->setValue(int(lineAt(startIndex)));
}

QString LogMemoAccessible::attributes(int offset, int *startOffset,
                                      int *endOffset) const {
  *startOffset = *endOffset = offset;
  return {};
}
