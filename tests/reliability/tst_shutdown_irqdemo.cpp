// irqdemo closed while interrupts pour in, many times, after random delays:
// the interrupt timer at 1000 Hz and six comparators firing on fast
// counters, on the card's real clock sped up. Every close is quick, the
// worker has ended before the device closes (no wait returns after the
// close), nothing uses the handle afterwards and nothing more is logged.
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "CloseUnderLoad.h"
#include "Controls.h"
#include "LogMemo.h"
#include "MessageRecorder.h"
#include "exmaple_counter_form.h"

namespace {

// Five card seconds per second: 5000 timer interrupts and 3000 comparator
// interrupts a second for the worker to hand over.
constexpr double kSpeed = 5.0;
constexpr int kMaxDelayMs = 300;
// Each counter wraps a hundred times a card second (range 1000), passing
// both of its comparators each time.
constexpr double kPulsesPerSecond = 100000.0;

} // namespace

class IrqDemoShutdown : public QObject {
  Q_OBJECT

  void setText(QWidget *window, const QString &name, const QString &text) {
    control<QLineEdit>(window, qPrintable(name))->setText(text);
  }

  void startInterrupts(TExample *window) {
    for (int n = 0; n < TExample::kCounterColumns; ++n) {
      setText(window, QStringLiteral("CMP0%1_SetReg").arg(n), "100");
      setText(window, QStringLiteral("CMP1%1_SetReg").arg(n), "500");
      setText(window, QStringLiteral("CNT%1_Range").arg(n), "1000");
      for (const char *box : {"CMP0%1_IRQAllow", "CMP1%1_IRQAllow"})
        control<QCheckBox>(window, qPrintable(QString::fromLatin1(box).arg(n)))
            ->setChecked(true);
      click(window, qPrintable(QStringLiteral("Set%1").arg(n)));
      mvsim::setCounterRate(DriverHandle, n, kPulsesPerSecond);
    }
    setText(window, QStringLiteral("SFrequency"), "1000");
    control<QCheckBox>(window, "Timer_allow")->setChecked(true);
    click(window, "SetIRQ");
  }

  static QStringList lines(TExample *window) {
    const QString text = control<LogMemo>(window, "Memo1")->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
  }

private slots:
  void cleanup() { QVERIFY(visibleTopLevels().isEmpty()); }

  void closingWhileInterruptsPourIn() {
    CloseUnderLoad load("irqdemo", 30, 20261214);
    qint64 logged = 0;
    for (int run = 0; run < load.runs(); ++run) {
      ScriptedCard card(std::string(), ScriptedCard::ClockMode::Real);
      mvsim::useRealClock(kSpeed);
      MessageRecorder boxes;
      auto window = std::make_unique<TExample>();
      startInterrupts(window.get());
      QCOMPARE(boxes.count(), size_t(0));

      CloseUnderLoad::runEventLoop(load.delayMs(kMaxDelayMs));
      const int32_t handle = DriverHandle;
      const qint64 ms = load.timeClose([&] { window->close(); });
      QVERIFY2(ms < 2000,
               qPrintable(QStringLiteral("run %1: %2 ms").arg(run).arg(ms)));
      QVERIFY(!DriverOpened);

      const QStringList log = lines(window.get());
      QCoreApplication::processEvents();
      QCOMPARE(lines(window.get()).size(), log.size());
      for (int i = 0; i < log.size(); ++i)
        QVERIFY(log[i].startsWith(QStringLiteral("%1|").arg(i)));
      logged += log.size();
      QCOMPARE(CloseUnderLoad::callsAfterClose(card.journal(), handle),
               QStringList());
      QCOMPARE(boxes.count(), size_t(0));
    }
    qInfo("closed after %lld logged interrupts in all",
          static_cast<long long>(logged));
    QVERIFY(logged > 0);
  }
};

QTEST_MAIN(IrqDemoShutdown)
#include "tst_shutdown_irqdemo.moc"
