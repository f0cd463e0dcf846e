// A multi-line log view that stays light however long the log grows: the
// interrupt demo appends a line for every interrupt, a thousand a second for
// hours, and the view must neither eat the memory nor slow down as it fills.
//
// The lines are kept as UTF-8 in chunks that never move (tens of bytes a
// line, and an append costs the same however long the log is); only the
// lines in view are decoded and painted, in the widget's
// font. The log is not editable: editing millions of lines in place is what
// makes a text document so heavy, and nobody edits an interrupt log. The
// user can scroll, select whole lines with the mouse, copy them and select
// everything. The text interface of a plain text edit (appendPlainText,
// clear, toPlainText, blockCount) is kept so that callers need no change.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QString>
#include <memory>

#include "LogLines.h"
#include "LogTextCache.h"

class QMenu;

class LogMemo : public QAbstractScrollArea {
  Q_OBJECT

public:
  explicit LogMemo(QWidget *parent = nullptr);
  ~LogMemo() override;

  // Adds the text as the new last line (a text with line feeds adds one
  // line for each). Like a plain text edit, appending an empty text to an
  // empty log leaves it empty. While the view shows the end of the log the
  // new line scrolls into view; a view scrolled elsewhere stays put.
  //
  // Appending only stores the text. The view (scroll bars and repaint)
  // catches up in the event loop at most once a display frame, however
  // fast the lines arrive: a line that follows a quiet spell shows at the
  // next pass of the event loop, a flood of lines costs one repaint a frame.
  void appendPlainText(const QString &text);
  void clear();
  // Lines were appended that the view has not caught up with yet.
  bool viewPending() const { return viewPending_; }
  // Milliseconds between two catch-ups of the view: one frame of the
  // screen the log is on.
  int frameInterval() const;

  // All lines joined with '\n'.
  QString toPlainText() const;
  // The number of lines, 1 for an empty log (its one empty line).
  int blockCount() const;
  // The number of lines actually stored, 0 for an empty log.
  qsizetype lineCount() const { return lines_.size(); }
  QString lineText(qsizetype line) const;

  // The characters of toPlainText(), counted as the lines arrive.
  qsizetype characterCount() const { return characters_; }
  // How often the log was cleared: a reader that keeps offsets into the
  // text starts afresh when it changes.
  quint64 clearCount() const { return clears_; }

  bool hasSelection() const { return anchor_ >= 0; }
  // The first and last selected lines (with a selection).
  qsizetype firstSelected() const;
  qsizetype lastSelected() const;
  // The selected lines joined with '\n'; empty without a selection.
  QString selectedText() const;
  void selectAll();
  // Puts the selected lines on the clipboard; does nothing without a
  // selection, so that a stray Ctrl+C keeps what the clipboard held.
  void copy();

  // The line's place in viewport coordinates (it may lie outside the view).
  QRect lineRect(qsizetype line) const;
  // Where the lines' text starts in viewport coordinates, as scrolled.
  int textLeft() const;
  // The line under a viewport position, clamped to the stored lines; -1
  // for an empty log.
  qsizetype lineAt(QPoint pos) const;
  // The menu the context menu event shows: "Kopírovat" and "Vybrat vše".
  std::unique_ptr<QMenu> createContextMenu();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void timerEvent(QTimerEvent *event) override;

private:
  void appendLine(QStringView line);
  // Tells a screen reader of the lines from firstPending_ on.
  void announcePending();
  void selectTo(QPoint pos);
  int lineHeight() const;
  // Whole lines that fit in the viewport (at least 1).
  int linesInView() const;
  // Brings the scroll bars up to the appended lines.
  void updateView();
  void scheduleView();
  void updateScrollBars();
  // Repaints the rows from the line's down to the bottom of the view.
  void updateFromLine(qsizetype line);
  int textWidth(const QString &text) const;
  void widenTo(int width);

  LogLines lines_;
  qsizetype characters_ = 0;
  quint64 clears_ = 0;
  // The lines in view as the last paint laid them out.
  LogTextCache textCache_;

  // The selection runs from the anchor line (where the click was) to the
  // current line (where the pointer or a shift-click went); -1 when none.
  qsizetype anchor_ = -1;
  qsizetype current_ = -1;
  bool dragging_ = false;
  // Lines from firstPending_ on arrived after the scroll bars were last
  // brought up to date, which is due when viewPending_ is set.
  bool viewPending_ = false;
  qsizetype firstPending_ = 0;
  // Runs the pending catch-up; sinceView_ times the last one.
  QBasicTimer viewTimer_;
  QElapsedTimer sinceView_;

  // The horizontal scroll range follows the widest line seen, in pixels:
  // the longest line is measured when it arrives and every line when it is
  // painted (glyph widths differ, so the longest is not always the widest).
  // The width only grows until the log is cleared or the font changes, so
  // the range does not jump while the user scrolls.
  qsizetype longest_ = -1;
  int widest_ = 0;
};
