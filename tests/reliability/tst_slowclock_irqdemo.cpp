// irqdemo closed while the card's clock hardly moves: the virtual clock that
// nobody advances, and real time slowed a million times. The worker's wait
// for 100 card milliseconds still returns after 100 real ones, so the window
// closes as quickly as on the normal clock.
#include <QElapsedTimer>
#include <QTest>

#include "MessageRecorder.h"
#include "ScriptedCard.h"
#include "exmaple_counter_form.h"

class IrqDemoSlowClock : public QObject {
  Q_OBJECT

private slots:
  void closesWhateverTheClock_data() {
    QTest::addColumn<double>("speed"); // 0: the virtual clock
    QTest::newRow("virtual clock") << 0.0;
    QTest::newRow("speed 1e-6") << 1e-6;
    QTest::newRow("speed 0.01") << 0.01;
  }
  void closesWhateverTheClock() {
    QFETCH(double, speed);
    ScriptedCard card;
    if (speed > 0)
      mvsim::useRealClock(speed);
    MessageRecorder boxes;
    auto window = std::make_unique<TExample>();
    window->show();
    // The worker is waiting in the card.
    QTRY_COMPARE_WITH_TIMEOUT(mvsim::waitingCalls(DriverHandle),
                              std::optional<int>(1), 10000);
    QTest::qWait(300);
    QElapsedTimer closing;
    closing.start();
    window->close();
    const qint64 ms = closing.elapsed();
    QVERIFY(!DriverOpened);
    QCOMPARE(boxes.count(), size_t(0));
    // One wait limit (100 ms) plus the hand-over, with a wide margin for a
    // loaded machine; before, this never returned on the slow clocks.
    QVERIFY2(ms < 3000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
  }
};

QTEST_MAIN(IrqDemoSlowClock)
#include "tst_slowclock_irqdemo.moc"
