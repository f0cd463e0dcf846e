// The monitor's call lines, cut with "…" at the list's edge, show whole in
// their tool tip when the pointer rests on them, also while another window
// is the active one: a real X display with a window manager, the pointer
// moved there by the X server.
#include <QCursor>
#include <QGuiApplication>
#include <QListWidget>
#include <QProcess>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "MonitorWindow.h"

class MonitorToolTipsTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  QProcess windowManager_;

private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      QSKIP("needs an X display (run with -platform xcb under xvfb-run)");
    QStandardPaths::setTestModeEnabled(true); // the window's settings
    qputenv("MORVIK_VEZ01_MONITOR_DIR", folder_.path().toLocal8Bit());
    windowManager_.start("openbox", {"--sm-disable"});
    QVERIFY2(windowManager_.waitForStarted(), "openbox is not installed");
    // Openbox owns the screen once it answers for WM_S0; a short wait is
    // the simplest sign that it manages new windows.
    QTest::qWait(1000);
  }
  void cleanupTestCase() {
    windowManager_.terminate();
    windowManager_.waitForFinished();
  }

  void wholeCallLineOnHoverInAnInactiveWindow() {
    QProcess player;
    player.start(CARDPLAYER);
    QVERIFY(player.waitForReadyRead(30000));
    MonitorWindow window;
    window.setGeometry(20, 40, 520, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.scanProcesses();
    QVERIFY(window.choose(static_cast<int>(player.processId())));
    auto *calls = window.findChild<QListWidget *>("calls");
    // The calls are listed from the moment the monitor watches: the player
    // is asked for one until the list has it.
    const auto listed = [&] {
      return calls->findItems("Mv_Get_Buffer_Status", Qt::MatchContains);
    };
    for (int tries = 0; tries < 60 && listed().isEmpty(); ++tries) {
      player.write("\n");
      QTest::qWait(500);
    }
    QVERIFY(!listed().isEmpty());
    QListWidgetItem *line = listed().first();
    // The user draws the list narrower than the line.
    auto *splitter = window.findChild<QSplitter *>();
    splitter->setSizes({160, splitter->width() - 160});
    calls->scrollToItem(line);
    QTest::qWait(200);
    // The line does not fit: the list shows it cut.
    QVERIFY2(calls->fontMetrics().horizontalAdvance(line->text()) >
                 calls->viewport()->width(),
             qPrintable(line->text() + " in " +
                        QString::number(calls->viewport()->width())));
    const QRect shown =
        calls->visualItemRect(line).intersected(calls->viewport()->rect());

    // Another program's window is the active one.
    QWidget other;
    other.setWindowTitle("other");
    other.setGeometry(700, 40, 300, 200);
    other.show();
    other.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(other.isActiveWindow(), 10000);
    QVERIFY(!window.isActiveWindow());

    // The pointer rests on the line.
    const QPoint at = calls->viewport()->mapToGlobal(shown.center());
    QCursor::setPos(at - QPoint(10, 0));
    QTest::qWait(100);
    QCursor::setPos(at);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
    QListWidgetItem *under =
        calls->itemAt(calls->viewport()->mapFromGlobal(at));
    QVERIFY(under);
    QVERIFY(under->toolTip().startsWith(under->text().remove("✗ ")));
    QCOMPARE(QToolTip::text(), under->toolTip());
    QVERIFY(!window.isActiveWindow());
    QToolTip::hideText();
    player.kill();
    player.waitForFinished();
  }
};

QTEST_MAIN(MonitorToolTipsTest)
#include "tst_monitor_tooltips.moc"
