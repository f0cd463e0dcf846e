#include "LogMemo.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStringTokenizer>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "LogMemoAccessible.h"
#include "LogScrollBar.h"

namespace {

// The blank border around the text, as a plain text edit leaves it.
constexpr int kMargin = 4;
// Pixels one step of the horizontal scroll bar moves.
constexpr int kHorizontalStep = 20;

} // namespace

LogMemo::LogMemo(QWidget *parent) : QAbstractScrollArea(parent) {
  LogMemoAccessible::install();
  setVerticalScrollBar(new LogScrollBar(Qt::Vertical, this));
  setHorizontalScrollBar(new LogScrollBar(Qt::Horizontal, this));
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(kHorizontalStep);
  // A scroll bar that paints its own background is opaque to the window
  // system: when it moves, as it does every frame while lines pour in, only
  // it is repainted, not the group box and frames beneath it as well.
  for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()})
    bar->setAutoFillBackground(true);
  updateScrollBars();
}

LogMemo::~LogMemo() = default;

void LogMemo::appendPlainText(const QString &text) {
  if (lines_.isEmpty() && text.isEmpty())
    return;
  // Only the first append of a batch sets this, so that updateView learns the earliest line the
  // view has not caught up with.
  if (!viewPending_)
    firstPending_ = lines_.size();
  // Empty parts count as lines: "a\nb\n" adds "a", "b" and an empty line.
  for (QStringView line : QStringTokenizer(text, u'\n'))
    appendLine(line);
  // One timer serves the whole batch; later appends find it running and only store their lines.
  if (!viewPending_) {
    viewPending_ = true;
    scheduleView();
  }
}

int LogMemo::frameInterval() const {
  // Nobody sees more than the screen shows; a screen that reports no
  // plausible rate (a virtual one) counts as 60 Hz.
  constexpr qreal kDefaultRate = 60;
  const QScreen *shownOn = screen();
  qreal rate = shownOn ? shownOn->refreshRate() : kDefaultRate;
  // Negated so that a rate that is not a number falls back to the default too.
  if (!(rate >= 24 && rate <= 500))
    rate = kDefaultRate;
  // Rounded up so that a catch-up never comes sooner than a frame: 60 Hz gives 16.7, so 17 ms.
  return int(std::ceil(1000 / rate));
}

void LogMemo::scheduleView() {
  // Scroll bars, text layout and painting cost far more than storing a
  // line: a log filling at thousands of lines a second catches up once a
  // frame, and a line after a quiet frame at once.
  const qint64 sinceLast =
      sinceView_.isValid() ? sinceView_.elapsed() : frameInterval();
  // At 60 Hz, an append 5 ms after the last catch-up waits 12 ms; one 40 ms after it waits 0 and
  // runs at the next pass of the event loop.
  const int wait = int(std::max<qint64>(0, frameInterval() - sinceLast));
  viewTimer_.start(wait, Qt::PreciseTimer, this);
}

void LogMemo::timerEvent(QTimerEvent *event) {
  if (event->timerId() != viewTimer_.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  // A QBasicTimer repeats until stopped, while each batch needs a single catch-up.
  viewTimer_.stop();
  sinceView_.start();
  updateView();
}

void LogMemo::updateView() {
  viewPending_ = false;
  announcePending();
  QScrollBar *bar = verticalScrollBar();
  // The range still ends where the lines ended before the new ones: a view
  // at its end follows them, one the user scrolled elsewhere stays put.
  const bool followEnd = bar->value() == bar->maximum();
  updateScrollBars();
  // Following the end scrolls the lines already drawn up (scrollContentsBy);
  // only the new lines' rows are drawn. A user reading older lines costs no
  // repaint.
  if (followEnd)
    bar->setValue(bar->maximum());
  if (firstPending_ <= qsizetype(bar->value()) + linesInView())
    updateFromLine(firstPending_);
}

void LogMemo::updateFromLine(qsizetype line) {
  const int top = std::max(0, lineRect(line).top());
  viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
}

void LogMemo::announcePending() {
  if (!QAccessible::isActive() || firstPending_ >= lines_.size())
    return;
  QString added = lines_.joined(firstPending_, lines_.size() - 1);
  if (firstPending_ > 0)
    added.prepend(u'\n');
  QAccessibleTextInsertEvent inserted(this, int(characters_ - added.size()),
                                      added);
  QAccessible::updateAccessibility(&inserted);
}

void LogMemo::appendLine(QStringView line) {
  if (!lines_.isEmpty())
    ++characters_;
  characters_ += line.size();
  lines_.append(line);
  const qsizetype added = lines_.size() - 1;
  if (longest_ < 0 || lines_.byteLength(added) > lines_.byteLength(longest_)) {
    longest_ = added;
    widest_ = std::max(widest_, textWidth(line.toString()));
  }
}

void LogMemo::clear() {
  // Fresh containers hand the memory of a long log back.
  lines_.clear();
  characters_ = 0;
  ++clears_;
  textCache_.clear();
  viewTimer_.stop();
  viewPending_ = false;
  anchor_ = current_ = -1;
  dragging_ = false;
  longest_ = -1;
  widest_ = 0;
  updateScrollBars();
  viewport()->update();
}

QString LogMemo::toPlainText() const {
  return lines_.isEmpty() ? QString() : lines_.joined(0, lines_.size() - 1);
}

int LogMemo::blockCount() const {
  return int(
      std::clamp<qsizetype>(lines_.size(), 1, std::numeric_limits<int>::max()));
}

QString LogMemo::lineText(qsizetype line) const {
  if (line < 0 || line >= lines_.size())
    return QString();
  return lines_.text(line);
}

// Both ends are -1 without a selection, so callers check hasSelection() first.
qsizetype LogMemo::firstSelected() const { return std::min(anchor_, current_); }

qsizetype LogMemo::lastSelected() const { return std::max(anchor_, current_); }

QString LogMemo::selectedText() const {
  return hasSelection() ? lines_.joined(firstSelected(), lastSelected())
                        : QString();
}

void LogMemo::selectAll() {
  if (lines_.isEmpty())
    return;
  anchor_ = 0;
  current_ = lines_.size() - 1;
  viewport()->update();
}

void LogMemo::copy() {
  if (hasSelection())
    QGuiApplication::clipboard()->setText(selectedText());
}

int LogMemo::lineHeight() const {
  // At least 1, because linesInView and lineAt divide by it.
  return std::max(1, fontMetrics().lineSpacing());
}

int LogMemo::linesInView() const {
  return std::max(1, (viewport()->height() - 2 * kMargin) / lineHeight());
}

QRect LogMemo::lineRect(qsizetype line) const {
  const qsizetype row = line - verticalScrollBar()->value();
  return QRect(0, kMargin + int(row) * lineHeight(), viewport()->width(),
               lineHeight());
}

int LogMemo::textLeft() const {
  return kMargin - horizontalScrollBar()->value();
}

qsizetype LogMemo::lineAt(QPoint pos) const {
  if (lines_.isEmpty())
    return -1;
  const int y = pos.y() - kMargin;
  // Rounds towards minus infinity, so that a point above the text lies on
  // the line above the view.
  const int row = y >= 0 ? y / lineHeight() : (y + 1) / lineHeight() - 1;
  // With 16-pixel lines, y from -16 to -1 gives row -1 and y = -17 gives row -2. The clamp then
  // keeps a point beyond either end of the log on its first or last line.
  return std::clamp<qsizetype>(verticalScrollBar()->value() + row, 0,
                               lines_.size() - 1);
}

int LogMemo::textWidth(const QString &text) const {
  return fontMetrics().horizontalAdvance(text);
}

void LogMemo::widenTo(int width) {
  if (width <= widest_)
    return;
  widest_ = width;
  updateScrollBars();
}

void LogMemo::updateScrollBars() {
  QScrollBar *vertical = verticalScrollBar();
  const qsizetype hidden = lines_.size() - linesInView();
  vertical->setRange(0, int(std::clamp<qsizetype>(
                            hidden, 0, std::numeric_limits<int>::max())));
  vertical->setPageStep(linesInView());
  QScrollBar *horizontal = horizontalScrollBar();
  horizontal->setRange(
      0, std::max(0, widest_ + 2 * kMargin - viewport()->width()));
  horizontal->setPageStep(viewport()->width());
}

void LogMemo::paintEvent(QPaintEvent *event) {
  QPainter painter(viewport());
  painter.setFont(font());
  const qsizetype top = verticalScrollBar()->value();
  const qsizetype end =
      std::min<qsizetype>(lines_.size(), top + linesInView() + 1);
  textCache_.keep(top, end, font(),
                  [this](qsizetype line) { return lineText(line); });
  // Only the lines the repaint reaches: while the view follows the end,
  // that is the few new ones at the bottom.
  const QRect area = event->rect();
  const qsizetype first = std::max(top, lineAt(area.topLeft()));
  const qsizetype last = std::min(end, lineAt(area.bottomLeft()) + 1);
  const int x = textLeft();
  int widest = 0;
  for (qsizetype line = first; line < last; ++line) {
    const QRect rect = lineRect(line);
    const bool selected =
        hasSelection() && line >= firstSelected() && line <= lastSelected();
    if (selected)
      painter.fillRect(rect, palette().color(QPalette::Highlight));
    painter.setPen(
        palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    const LogTextCache::Line &cached = textCache_.line(line);
    cached.draw(painter, QPointF(x, rect.top()));
    widest = std::max(widest, cached.width);
  }
  painter.end();
  widenTo(widest);
}

void LogMemo::resizeEvent(QResizeEvent *event) {
  QScrollBar *bar = verticalScrollBar();
  // Read before the range changes: if a view of 100 lines shrinks from 30 rows to 20, the maximum
  // goes from 70 to 80, and a value of 70 would no longer count as the end.
  const bool followEnd = bar->value() == bar->maximum();
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
  if (followEnd)
    bar->setValue(bar->maximum());
}

void LogMemo::changeEvent(QEvent *event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() != QEvent::FontChange)
    return;
  // Starts from zero so that a smaller font can narrow the range. Only the longest line is
  // measured here; painting widens the range again where needed, and keep lays the cached lines
  // out anew when it sees the other font.
  widest_ = 0;
  if (longest_ >= 0)
    widest_ = textWidth(lineText(longest_));
  updateScrollBars();
  viewport()->update();
}

void LogMemo::scrollContentsBy(int dx, int dy) {
  // A vertical move by whole lines shifts the pixels already drawn below
  // the top margin, and Qt repaints only the rows it uncovers; a line that
  // shows in full is drawn the same wherever it lies. The widget must be
  // opaque for Qt to move its pixels (the viewport fills its background).
  const int pixels = dy * lineHeight();
  const int textHeight = viewport()->height() - kMargin;
  if (dx != 0 || std::abs(pixels) >= textHeight) {
    viewport()->update();
    return;
  }
  viewport()->scroll(0, pixels,
                     QRect(0, kMargin, viewport()->width(), textHeight));
}

void LogMemo::keyPressEvent(QKeyEvent *event) {
  if (event == QKeySequence::Copy) {
    copy();
    return;
  }
  if (event == QKeySequence::SelectAll) {
    selectAll();
    return;
  }
  QScrollBar *vertical = verticalScrollBar();
  QScrollBar *horizontal = horizontalScrollBar();
  switch (event->key()) {
  case Qt::Key_Up:
    vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
    break;
  case Qt::Key_Down:
    vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    break;
  case Qt::Key_PageUp:
    vertical->triggerAction(QAbstractSlider::SliderPageStepSub);
    break;
  case Qt::Key_PageDown:
    vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
    break;
  case Qt::Key_Home:
    vertical->triggerAction(QAbstractSlider::SliderToMinimum);
    break;
  case Qt::Key_End:
    vertical->triggerAction(QAbstractSlider::SliderToMaximum);
    break;
  case Qt::Key_Left:
    horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub);
    break;
  case Qt::Key_Right:
    horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    break;
  default:
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
}

void LogMemo::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const qsizetype line = lineAt(event->position().toPoint());
  if (line < 0)
    return;
  if (!(event->modifiers() & Qt::ShiftModifier) || !hasSelection())
    anchor_ = line;
  current_ = line;
  dragging_ = true;
  viewport()->update();
}

void LogMemo::mouseMoveEvent(QMouseEvent *event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton))
    return;
  selectTo(event->position().toPoint());
}

void LogMemo::selectTo(QPoint pos) {
  // Dragging past the top or the bottom edge scrolls the log on.
  if (pos.y() < 0)
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (pos.y() >= viewport()->height())
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // Looked up after the scroll step, so that the line is counted from the new top line. Each move
  // event outside the view scrolls one step at most.
  const qsizetype line = lineAt(pos);
  if (line < 0 || line == current_)
    return;
  current_ = line;
  viewport()->update();
}

void LogMemo::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  dragging_ = false;
  event->accept();
}

std::unique_ptr<QMenu> LogMemo::createContextMenu() {
  // The menu has no parent, so the returned pointer is its sole owner. Its entries are enabled for
  // the state at this moment, which is why each event builds a new one.
  auto menu = std::make_unique<QMenu>();
  QAction *copyAction =
      menu->addAction(QStringLiteral("Kopírovat"), this, &LogMemo::copy);
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(hasSelection());
  QAction *selectAllAction =
      menu->addAction(QStringLiteral("Vybrat vše"), this, &LogMemo::selectAll);
  selectAllAction->setShortcut(QKeySequence::SelectAll);
  selectAllAction->setEnabled(!lines_.isEmpty());
  return menu;
}

void LogMemo::contextMenuEvent(QContextMenuEvent *event) {
  // exec blocks until the menu closes, and the temporary pointer keeps the menu alive until then.
  createContextMenu()->exec(event->globalPos());
}
