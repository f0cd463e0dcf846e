// What a screen reader reads of the interrupt log: the log's lines through a
// read-only text interface, named and described as the window labels it.
// Qt's own interface for a scroll area exposes only a blank viewport and the
// scroll bars, so the program's output could not be read at all.
#pragma once

#include <QAccessibleWidget>
#include <vector>

class LogMemo;

class LogMemoAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface {
public:
  explicit LogMemoAccessible(LogMemo *memo);

  // Installs the factory that gives every LogMemo this interface (once).
  static void install();

  void *interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;
  int childCount() const override { return 0; }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
  relations(QAccessible::Relation match) const override;

  // The text interface over all lines, joined with '\n'.
  void selection(int selectionIndex, int *startOffset,
                 int *endOffset) const override;
  int selectionCount() const override;
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override;
  QString text(QAccessible::Text t) const override {
    return QAccessibleWidget::text(t);
  }
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint &point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int *startOffset,
                     int *endOffset) const override;

private:
  LogMemo *memo() const;
  // Brings the lines' start offsets up to the log (they are counted only
  // while a screen reader asks, and afresh after the log was cleared).
  void sync() const;
  // The line that holds the offset (the last line for the end).
  qsizetype lineAt(int offset) const;

  mutable std::vector<qsizetype> starts_;
  mutable quint64 clears_ = 0;
};
