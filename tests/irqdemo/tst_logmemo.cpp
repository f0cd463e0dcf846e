// The interrupt log view: its text interface, scrolling that follows the
// end only from the bottom, selection and copy with the mouse, the keyboard
// and the context menu, and a million lines.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "LogLines.h"
#include "LogMemo.h"

namespace {

QString numbered(int i) { return QStringLiteral("%1|1|1|[1/0][1/1]").arg(i); }

// Lets the view catch up with the lines appended so far.
bool caughtUp(const LogMemo &memo) {
  return QTest::qWaitFor([&] { return !memo.viewPending(); });
}

// A shown log of a fixed size holding `lines` numbered lines; the tests
// check the view, so a view that did not catch up fails there.
std::unique_ptr<LogMemo> shownMemo(int lines) {
  auto memo = std::make_unique<LogMemo>();
  memo->resize(300, 200);
  memo->show();
  for (int i = 0; i < lines; ++i)
    memo->appendPlainText(numbered(i));
  static_cast<void>(caughtUp(*memo));
  return memo;
}

// The memo's view as the screen shows it, grabbed from its window.
QImage viewOnScreen(const LogMemo &memo) {
  const QWidget *view = memo.viewport();
  const QPoint at = view->mapTo(&memo, QPoint(0, 0));
  return memo.screen()
      ->grabWindow(memo.winId(), at.x(), at.y(), view->width(), view->height())
      .toImage()
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QPoint pointOn(const LogMemo &memo, int line) {
  return memo.lineRect(line).center();
}

QString joinedLines(int first, int last) {
  QStringList lines;
  for (int i = first; i <= last; ++i)
    lines << numbered(i);
  return lines.join(QLatin1Char('\n'));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
  int paints = 0;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      painted += static_cast<QPaintEvent *>(event)->region();
    }
    return false;
  }

public:
  // What the paints since the last reset covered.
  QRegion painted;
};

// The view as a log drawn line by line with plain drawText would show it:
// the base, each line that starts in view at the text margin (4 pixels), the
// selected lines [selectedFirst, selectedLast] highlighted.
QImage drawnLineByLine(const LogMemo &memo, qsizetype selectedFirst = -1,
                       qsizetype selectedLast = -1) {
  const QWidget *view = memo.viewport();
  QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
  const QPalette palette = memo.palette();
  image.fill(palette.color(QPalette::Base));
  QPainter painter(&image);
  painter.setFont(memo.font());
  const QFontMetrics metrics(memo.font());
  const int x = 4 - memo.horizontalScrollBar()->value();
  for (qsizetype line = 0; line < memo.lineCount(); ++line) {
    const QRect rect = memo.lineRect(line);
    if (rect.top() < 0 || rect.top() >= view->height())
      continue;
    const bool selected = line >= selectedFirst && line <= selectedLast;
    if (selected)
      painter.fillRect(rect, palette.color(QPalette::Highlight));
    painter.setPen(
        palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(QPoint(x, rect.top() + metrics.ascent()),
                     memo.lineText(line));
  }
  return image;
}

QAction *menuAction(QMenu &menu, const QString &text) {
  for (QAction *action : menu.actions()) {
    if (action->text() == text)
      return action;
  }
  return nullptr;
}

} // namespace

class TestLogMemo : public QObject {
  Q_OBJECT

private slots:
  void textInterface_data() {
    QTest::addColumn<QStringList>("appended");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("blockCount");
    QTest::addColumn<int>("lineCount");
    QTest::newRow("nothing") << QStringList() << QString() << 1 << 0;
    QTest::newRow("one line") << QStringList{"0|1|0|"} << "0|1|0|" << 1 << 1;
    QTest::newRow("empty text into an empty log")
        << QStringList{"", ""} << QString() << 1 << 0;
    QTest::newRow("empty line after a line")
        << QStringList{"a", "", "b"} << "a\n\nb" << 3 << 3;
    QTest::newRow("line feeds make lines")
        << QStringList{"a\nb", "c\n"} << "a\nb\nc\n"
        << 4 << 4;
    QTest::newRow("text beyond ASCII")
        << QStringList{"Přijatá přerušení", "čítač/komparátor €"}
        << "Přijatá přerušení\nčítač/komparátor €" << 2 << 2;
  }
  void textInterface() {
    QFETCH(QStringList, appended);
    LogMemo memo;
    for (const QString &text : appended)
      memo.appendPlainText(text);
    QTEST(memo.toPlainText(), "text");
    QTEST(memo.blockCount(), "blockCount");
    QTEST(int(memo.lineCount()), "lineCount");
    const QStringList lines = memo.toPlainText().split(QLatin1Char('\n'));
    for (int i = 0; i < memo.lineCount(); ++i)
      QCOMPARE(memo.lineText(i), lines[i]);
  }

  // The store behind the view, with chunks small enough that lines of
  // every length fall at, across and beyond chunk ends: each line, and any
  // run of lines joined, reads back as it was appended.
  void linesReadBackAcrossChunks() {
    constexpr qsizetype kChunkBytes = 16;
    const QStringList shapes{QString(),
                             QStringLiteral("a"),
                             QString(15, u'b'),
                             QString(16, u'c'),
                             QString(17, u'd'),
                             QString(40, u'e'),
                             QStringLiteral("čítač/komparátor €"),
                             QStringLiteral("0|1|1|[1/0]")};
    LogLines lines(kChunkBytes);
    QStringList expected;
    for (int round = 0; round < 3; ++round) {
      lines.clear();
      expected.clear();
      for (int i = 0; i < 200; ++i) {
        const QString &line = shapes[(i * (round + 3)) % shapes.size()];
        lines.append(line);
        expected << line;
      }
      QCOMPARE(lines.size(), expected.size());
      for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(lines.text(i), expected[i]);
        QCOMPARE(lines.byteLength(i), expected[i].toUtf8().size());
      }
      for (int first : {0, 7, 63, 199})
        for (int last : {first, first + 1, 120, 199})
          if (last >= first && last < expected.size())
            QCOMPARE(
                lines.joined(first, last),
                expected.mid(first, last - first + 1).join(QLatin1Char('\n')));
    }
  }

  void clearEmptiesTheLogAndItsSelection() {
    auto memo = shownMemo(100);
    memo->selectAll();
    memo->clear();
    QCOMPARE(memo->toPlainText(), QString());
    QCOMPARE(memo->blockCount(), 1);
    QVERIFY(!memo->hasSelection());
    QCOMPARE(memo->verticalScrollBar()->maximum(), 0);
    memo->appendPlainText(QStringLiteral("0|1|0|"));
    QCOMPARE(memo->toPlainText(), QStringLiteral("0|1|0|"));
    QCOMPARE(memo->blockCount(), 1);
  }

  void followsTheEndOnlyFromTheBottom() {
    auto memo = shownMemo(100);
    QScrollBar *bar = memo->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(memo->viewport()->rect().contains(memo->lineRect(99)));

    // A user reading older lines keeps them in view.
    bar->setValue(10);
    const int maximum = bar->maximum();
    memo->appendPlainText(numbered(100));
    QVERIFY(caughtUp(*memo));
    QCOMPARE(bar->value(), 10);
    QCOMPARE(bar->maximum(), maximum + 1);

    // Back at the bottom, the log follows new lines again.
    QTest::keyClick(memo.get(), Qt::Key_End);
    memo->appendPlainText(numbered(101));
    memo->appendPlainText(numbered(102));
    QVERIFY(caughtUp(*memo));
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(memo->viewport()->rect().contains(memo->lineRect(102)));

    // Scrolling up before the view has caught up with a new line counts
    // too.
    memo->appendPlainText(numbered(103));
    bar->setValue(20);
    QVERIFY(caughtUp(*memo));
    QCOMPARE(bar->value(), 20);
  }

  // The horizontal range reaches the widest line shown, as the font
  // metrics measure it. Each line follows a longer but narrower one, so
  // that it is measured where it is drawn, not as the longest line when it
  // arrives; tabs, spaces and a line separator count.
  void horizontalRangeReachesTheWidestLine_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("wide glyphs") << QString(90, u'W');
    QTest::newRow("tabs") << QStringLiteral(
        "a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tn\to");
    QTest::newRow("trailing spaces") << QStringLiteral("Přijatá přerušení") +
                                            QString(40, u'W') +
                                            QString(60, u' ');
    QTest::newRow("line separator")
        << QString(60, u'x') + QChar(0x2028) + QString(90, u'm');
  }
  void horizontalRangeReachesTheWidestLine() {
    QFETCH(QString, line);
    auto memo = shownMemo(0);
    const QFontMetrics metrics(memo->font());
    const QString longer(line.toUtf8().size() + 1, u'i');
    const int widest = metrics.horizontalAdvance(line);
    QVERIFY(metrics.horizontalAdvance(longer) < widest);
    QVERIFY(widest > memo->viewport()->width());
    memo->appendPlainText(longer);
    memo->appendPlainText(line);
    QVERIFY(caughtUp(*memo));
    QTRY_COMPARE(memo->horizontalScrollBar()->maximum(),
                 widest + 2 * 4 - memo->viewport()->width());
  }

  void keyboardScrolls_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("pages");
    QTest::newRow("up") << int(Qt::Key_Up) << -1 << 0;
    QTest::newRow("down") << int(Qt::Key_Down) << 1 << 0;
    QTest::newRow("page up") << int(Qt::Key_PageUp) << 0 << -1;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << 1;
    QTest::newRow("home") << int(Qt::Key_Home) << -1000000 << 0;
    QTest::newRow("end") << int(Qt::Key_End) << 1000000 << 0;
  }
  void keyboardScrolls() {
    QFETCH(int, key);
    QFETCH(int, lines);
    QFETCH(int, pages);
    auto memo = shownMemo(1000);
    QScrollBar *bar = memo->verticalScrollBar();
    QVERIFY(bar->pageStep() > 1);
    bar->setValue(500);
    QTest::keyClick(memo.get(), Qt::Key(key));
    QCOMPARE(bar->value(), std::clamp(500 + lines + pages * bar->pageStep(), 0,
                                      bar->maximum()));
  }

  void mouseSelectsLinesAndCtrlCCopiesThem() {
    auto memo = shownMemo(100);
    memo->verticalScrollBar()->setValue(0);
    QWidget *view = memo->viewport();

    QTest::mouseClick(view, Qt::LeftButton, {}, pointOn(*memo, 2));
    QCOMPARE(memo->selectedText(), numbered(2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier,
                      pointOn(*memo, 5));
    QCOMPARE(memo->selectedText(), joinedLines(2, 5));
    // Shift+click above the anchor selects upwards from it.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier,
                      pointOn(*memo, 0));
    QCOMPARE(memo->selectedText(), joinedLines(0, 2));

    // The selected lines are painted highlighted, the others not.
    const QImage image = view->grab().toImage();
    const QPoint inSelected(1, memo->lineRect(1).center().y());
    const QPoint inOther(1, memo->lineRect(4).center().y());
    QCOMPARE(image.pixelColor(inSelected),
             memo->palette().color(QPalette::Highlight));
    QCOMPARE(image.pixelColor(inOther), memo->palette().color(QPalette::Base));

    QTest::mousePress(view, Qt::LeftButton, {}, pointOn(*memo, 7));
    QMouseEvent move(QEvent::MouseMove, pointOn(*memo, 9),
                     view->mapToGlobal(pointOn(*memo, 9)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, pointOn(*memo, 9));
    QCOMPARE(memo->selectedText(), joinedLines(7, 9));

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(memo.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), joinedLines(7, 9));
  }

  void dragPastTheBottomScrollsOn() {
    auto memo = shownMemo(100);
    QScrollBar *bar = memo->verticalScrollBar();
    bar->setValue(0);
    QWidget *view = memo->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, pointOn(*memo, 1));
    const QPoint below(10, view->height() + 5);
    QMouseEvent move(QEvent::MouseMove, below, view->mapToGlobal(below),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, below);
    QCOMPARE(bar->value(), 1);
    // From the pressed line to the line under the pointer, below the view.
    int underPointer = 0;
    while (memo->lineRect(underPointer).bottom() < below.y())
      ++underPointer;
    QVERIFY(underPointer > bar->value() + bar->pageStep() - 1);
    QCOMPARE(memo->selectedText(), joinedLines(1, underPointer));
  }

  void contextMenuAndCtrlASelectAndCopy() {
    auto memo = shownMemo(20);
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));

    std::unique_ptr<QMenu> menu = memo->createContextMenu();
    QAction *copy = menuAction(*menu, QStringLiteral("Kopírovat"));
    QAction *selectAll = menuAction(*menu, QStringLiteral("Vybrat vše"));
    QVERIFY(copy && selectAll);
    QVERIFY(!copy->isEnabled());
    QVERIFY(selectAll->isEnabled());
    // Ctrl+C without a selection leaves the clipboard alone.
    QTest::keyClick(memo.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("earlier"));

    selectAll->trigger();
    QCOMPARE(memo->selectedText(), memo->toPlainText());
    menu = memo->createContextMenu();
    copy = menuAction(*menu, QStringLiteral("Kopírovat"));
    QVERIFY(copy->isEnabled());
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), joinedLines(0, 19));

    memo->clear();
    memo->appendPlainText(QStringLiteral("a"));
    memo->appendPlainText(QStringLiteral("b"));
    QTest::keyClick(memo.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a\nb"));

    memo->clear();
    menu = memo->createContextMenu();
    QVERIFY(!menuAction(*menu, QStringLiteral("Vybrat vše"))->isEnabled());
  }

  // Lines arriving far faster than the screen shows them, with the event
  // loop turning between them as it does between two hand-overs, cost a
  // repaint a frame, not one a line; the view still ends on the last line.
  void aFloodOfLinesRepaintsOnceAFrame() {
    auto memo = shownMemo(0);
    PaintCounter counter(memo->viewport());
    QElapsedTimer elapsed;
    elapsed.start();
    int appended = 0;
    while (elapsed.elapsed() < 1000) {
      for (int i = 0; i < 10; ++i)
        memo->appendPlainText(numbered(appended++));
      QCoreApplication::processEvents();
    }
    QVERIFY(caughtUp(*memo));
    QCoreApplication::processEvents();
    const int frames = int(elapsed.elapsed() / memo->frameInterval()) + 1;
    QVERIFY2(appended > 10 * frames,
             qPrintable(QStringLiteral("only %1 lines").arg(appended)));
    QVERIFY(counter.paints > 0);
    QVERIFY2(counter.paints <= frames + 2,
             qPrintable(QStringLiteral("%1 repaints in %2 frames")
                            .arg(counter.paints)
                            .arg(frames)));
    QScrollBar *bar = memo->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(memo->viewport()->rect().contains(memo->lineRect(appended - 1)));
  }

  // The scroll bar follows a growing log, but once the log is long its
  // handle stays on the same pixels for many frames; it repaints when the
  // handle or the ends it touches change, not for every new line.
  void scrollBarRepaintsOnlyWhenItChanges() {
    auto memo = shownMemo(0);
    QScrollBar *bar = memo->verticalScrollBar();
    PaintCounter counter(bar);
    // A short log: the first lines that need scrolling give the bar a
    // handle, which it must show.
    for (int i = 0; bar->maximum() == 0; ++i) {
      memo->appendPlainText(numbered(i));
      QVERIFY(caughtUp(*memo));
    }
    QVERIFY(QTest::qWaitFor([&] { return counter.paints > 0; }));

    for (int i = 0; i < 100000; ++i)
      memo->appendPlainText(numbered(i));
    QVERIFY(caughtUp(*memo));
    QTest::qWait(50);
    counter.paints = 0;
    const int maximumBefore = bar->maximum();
    for (int round = 0; round < 30; ++round) {
      for (int i = 0; i < 5; ++i)
        memo->appendPlainText(numbered(i));
      QVERIFY(caughtUp(*memo));
      QCoreApplication::processEvents();
    }
    QCOMPARE(bar->maximum(), maximumBefore + 150);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY2(counter.paints <= 2,
             qPrintable(QStringLiteral("%1 repaints").arg(counter.paints)));

    const int paintsAtTheEnd = counter.paints;
    bar->setValue(0);
    QVERIFY(QTest::qWaitFor([&] { return counter.paints > paintsAtTheEnd; }));
  }

  // Lines laid out in an earlier frame and drawn again where the view has
  // moved them look exactly like lines drawn afresh, as the log grows,
  // with a selection and in another font.
  void keptLinesLookLikeFreshlyDrawnOnes() {
    auto memo = shownMemo(100);
    const auto viewImage = [&] {
      return memo->viewport()->grab().toImage().convertToFormat(
          QImage::Format_ARGB32_Premultiplied);
    };
    QCOMPARE(viewImage(), drawnLineByLine(*memo));
    for (int i = 100; i < 107; ++i)
      memo->appendPlainText(numbered(i));
    QVERIFY(caughtUp(*memo));
    QCOMPARE(viewImage(), drawnLineByLine(*memo));
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {},
                      pointOn(*memo, 103));
    QCOMPARE(viewImage(), drawnLineByLine(*memo, 103, 103));
    QFont bigger = memo->font();
    bigger.setPointSize(bigger.pointSize() + 4);
    memo->setFont(bigger);
    QCOMPARE(viewImage(), drawnLineByLine(*memo, 103, 103));
    // The same places in the log, other lines: shown before the view
    // catches up, and after.
    memo->verticalScrollBar()->setValue(0);
    QCOMPARE(viewImage(), drawnLineByLine(*memo, 103, 103));
    memo->clear();
    for (int i = 0; i < 107; ++i)
      memo->appendPlainText(QStringLiteral("Přijatá přerušení %1").arg(i));
    QCOMPARE(viewImage(), drawnLineByLine(*memo));
    QVERIFY(caughtUp(*memo));
    QCOMPARE(viewImage(), drawnLineByLine(*memo));
  }

  // What reaches the screen, in a real window when run on a display, as
  // lines pour in and the view catches up a frame at a time: the newest
  // lines at the bottom, drawn as fresh ones would be, a selected line
  // moving up with them.
  void theScreenShowsTheLinesAsDrawn() {
    auto memo = shownMemo(0);
    QVERIFY(QTest::qWaitForWindowExposed(memo.get()));
    const QWidget *view = memo->viewport();
    const auto onScreen = [&] { return viewOnScreen(*memo); };
    int appended = 0;
    qsizetype selected = -1;
    for (int frame = 0; frame < 8; ++frame) {
      for (int i = 0; i < 7; ++i)
        memo->appendPlainText(numbered(appended++));
      QVERIFY(caughtUp(*memo));
      QTRY_COMPARE(onScreen(), drawnLineByLine(*memo, selected, selected));
      QVERIFY(view->rect().contains(memo->lineRect(appended - 1)));
      if (frame == 3) {
        selected = appended - 2;
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {},
                          pointOn(*memo, int(selected)));
      }
    }
  }

  // The view moves what it drew before when it follows the end: a frame of
  // new lines repaints only their rows, not the lines already shown.
  void followingTheEndRepaintsOnlyTheNewLines() {
    auto memo = shownMemo(100);
    QVERIFY(QTest::qWaitForWindowExposed(memo.get()));
    PaintCounter counter(memo->viewport());
    for (int i = 100; i < 103; ++i)
      memo->appendPlainText(numbered(i));
    QVERIFY(caughtUp(*memo));
    QVERIFY(QTest::qWaitFor([&] { return counter.paints > 0; }));
    const QRect newRows = memo->lineRect(100).united(memo->lineRect(102));
    QVERIFY2(counter.painted.boundingRect().top() >= newRows.top(),
             qPrintable(QStringLiteral("painted from %1, new lines from %2")
                            .arg(counter.painted.boundingRect().top())
                            .arg(newRows.top())));
    QVERIFY(counter.painted.boundingRect().intersects(newRows));
  }

  // The screen after each way the view moves or changes under lines drawn
  // before: the user scrolling by lines and pages, lines arriving below a
  // view scrolled up, a resize, a selection, clearing and filling again.
  void theScreenShowsTheLinesAfterEveryMove() {
    auto memo = shownMemo(60);
    QVERIFY(QTest::qWaitForWindowExposed(memo.get()));
    const auto onScreen = [&] { return viewOnScreen(*memo); };
    int appended = 60;
    const auto append = [&](int count) {
      for (int i = 0; i < count; ++i)
        memo->appendPlainText(numbered(appended++));
    };
    qsizetype selected = -1;
    const std::vector<std::pair<const char *, std::function<void()>>> moves = {
        {"line up", [&] { QTest::keyClick(memo.get(), Qt::Key_Up); }},
        {"three lines up",
         [&] {
           for (int i = 0; i < 3; ++i)
             QTest::keyClick(memo.get(), Qt::Key_Up);
         }},
        {"page up", [&] { QTest::keyClick(memo.get(), Qt::Key_PageUp); }},
        {"lines below a scrolled view", [&] { append(2); }},
        {"line down", [&] { QTest::keyClick(memo.get(), Qt::Key_Down); }},
        {"end", [&] { QTest::keyClick(memo.get(), Qt::Key_End); }},
        {"select",
         [&] {
           selected = appended - 3;
           QTest::mouseClick(memo->viewport(), Qt::LeftButton, {},
                             pointOn(*memo, int(selected)));
         }},
        {"lines with a selection", [&] { append(4); }},
        {"taller", [&] { memo->resize(300, 263); }},
        {"lines after a resize", [&] { append(3); }},
        {"shorter", [&] { memo->resize(300, 151); }},
        {"lines after shrinking", [&] { append(5); }},
        {"clear",
         [&] {
           memo->clear();
           selected = -1;
           appended = 0;
         }},
        {"a few lines", [&] { append(3); }},
        {"lines that start scrolling", [&] { append(9); }},
    };
    for (const auto &[name, move] : moves) {
      move();
      QVERIFY2(caughtUp(*memo), name);
      QTRY_COMPARE_WITH_TIMEOUT(
          onScreen(), drawnLineByLine(*memo, selected, selected), 2000);
    }
  }

  void aMillionLines() {
    constexpr int kLines = 1000000;
    auto memo = shownMemo(0);
    qsizetype characters = 0;
    for (int i = 0; i < kLines; ++i) {
      const QString line = numbered(i);
      characters += line.size() + 1;
      memo->appendPlainText(line);
    }
    QVERIFY(caughtUp(*memo));
    QCOMPARE(memo->blockCount(), kLines);
    QCOMPARE(memo->lineText(0), numbered(0));
    QCOMPARE(memo->lineText(kLines / 2), numbered(kLines / 2));
    QCOMPARE(memo->lineText(kLines - 1), numbered(kLines - 1));
    QCOMPARE(memo->toPlainText().size(), characters - 1);
    QScrollBar *bar = memo->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(memo->viewport()->rect().contains(memo->lineRect(kLines - 1)));

    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {},
                      pointOn(*memo, kLines - 1));
    QCOMPARE(memo->selectedText(), numbered(kLines - 1));
    QTest::keyClick(memo.get(), Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      pointOn(*memo, 0));
    QCOMPARE(memo->selectedText().size(), characters - 1);
  }
};

QTEST_MAIN(TestLogMemo)
#include "tst_logmemo.moc"
