// The interrupt log as a screen reader reads it: its lines through the text
// interface, offsets across lines, the selection and a cleared log.
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <memory>

#include "LogMemo.h"

namespace {

// Null if the log offers no accessible interface or no text interface. Qt owns the returned
// object, so it must not be deleted or used after the memo is gone.
QAccessibleTextInterface *textOf(LogMemo &memo) {
  QAccessibleInterface *log = QAccessible::queryAccessibleInterface(&memo);
  return log ? log->textInterface() : nullptr;
}

} // namespace

class TestLogMemoAccessible : public QObject {
  Q_OBJECT

private slots:
  void readsTheLinesAsOneText();
  void startsAfreshWhenCleared();
  void exposesTheSelectedLines();
};

void TestLogMemoAccessible::readsTheLinesAsOneText() {
  LogMemo memo;
  QAccessibleTextInterface *text = textOf(memo);
  QVERIFY(text);
  QCOMPARE(QAccessible::queryAccessibleInterface(&memo)->role(),
           QAccessible::EditableText);
  QVERIFY(QAccessible::queryAccessibleInterface(&memo)->state().readOnly);
  QCOMPARE(text->characterCount(), 0);
  // An end of -1 means the end of the text, so an empty log gives an empty string.
  QCOMPARE(text->text(0, -1), QString());
  memo.appendPlainText(QStringLiteral("1|0|1|[0/0]"));
  memo.appendPlainText(QStringLiteral("2|1|1|"));
  // One append with a line break adds two lines. The accented letters count as one QChar each, so
  // offsets must not be UTF-8 bytes.
  memo.appendPlainText(QStringLiteral("žluťoučký\n3|1|2|[2/1]"));
  const QString whole = memo.toPlainText();
  QCOMPARE(text->characterCount(), whole.size());
  QCOMPARE(text->text(0, text->characterCount()), whole);
  // Pieces across line ends, inside a line, and past the end.
  const struct {
    // The lines start at 0, 12, 19 and 29, and the whole is 40 long: {18, 29} is the third line
    // with the breaks on both sides.
    int start, end;
  } pieces[] = {{0, 5}, {5, 20}, {12, 13}, {18, 29}, {25, 1000}, {3, 3}};
  // The expected end is clamped to the length, so {25, 1000} compares the last 15 characters.
  for (const auto &piece : pieces)
    QCOMPARE(text->text(piece.start, piece.end),
             whole.mid(piece.start,
                       std::min<int>(piece.end, whole.size()) - piece.start));
}

void TestLogMemoAccessible::startsAfreshWhenCleared() {
  LogMemo memo;
  QAccessibleTextInterface *text = textOf(memo);
  for (int i = 0; i < 100; ++i)
    memo.appendPlainText(QStringLiteral("a long first log line %1").arg(i));
  QCOMPARE(text->text(0, -1), memo.toPlainText());
  memo.clear();
  QCOMPARE(text->characterCount(), 0);
  memo.appendPlainText(QStringLiteral("x"));
  memo.appendPlainText(QStringLiteral("yz"));
  QCOMPARE(text->text(0, -1), QStringLiteral("x\nyz"));
  // "x" is at 0 and its line break at 1, so "yz" starts at 2. Line offsets kept from the longer
  // lines before the clear would miss it.
  QCOMPARE(text->text(2, 4), QStringLiteral("yz"));
}

void TestLogMemoAccessible::exposesTheSelectedLines() {
  LogMemo memo;
  QAccessibleTextInterface *text = textOf(memo);
  QCOMPARE(text->selectionCount(), 0);
  memo.appendPlainText(QStringLiteral("one\ntwo\nthree"));
  memo.selectAll();
  QCOMPARE(text->selectionCount(), 1);
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  // The reported offsets must work as arguments to text().
  QCOMPARE(text->text(start, end), memo.selectedText());
}

QTEST_MAIN(TestLogMemoAccessible)
#include "tst_logmemo_accessible.moc"
