// irqdemo with its interrupt timer at 1000 Hz for a simulated minute: card
// time runs on from another thread as fast as the worker and the window
// keep up, and every one of the 60000 interrupts reaches the log as its own
// numbered line. The heap that the log costs per line is measured and must
// stay small. (The whole hour is a benchmark, bench/reliability.)
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <malloc.h>

#include "Controls.h"
#include "InterruptClock.h"
#include "LogMemo.h"
#include "MessageRecorder.h"
#include "ScriptedCard.h"
#include "exmaple_counter_form.h"

namespace {

constexpr int64_t kSeconds = 60;
constexpr int64_t kFrequency = 1000;

size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

} // namespace

class IrqDemoLongRun : public QObject {
  Q_OBJECT

  std::unique_ptr<ScriptedCard> card;
  std::unique_ptr<TExample> window;

private slots:
  // The worker's last wait ends only as card time passes, also when a
  // check failed.
  void cleanup() {
    if (window)
      InterruptClock::closeWhileRunning(*window);
    window.reset();
    card.reset();
    QVERIFY(visibleTopLevels().isEmpty());
  }

  void everyTimerInterruptOfAMinuteIsLogged() {
    card = std::make_unique<ScriptedCard>();
    MessageRecorder boxes;
    window = std::make_unique<TExample>();
    control<QLineEdit>(window.get(), "SFrequency")->setText("1000");
    control<QCheckBox>(window.get(), "Timer_allow")->setChecked(true);
    click(window.get(), "SetIRQ");
    QCOMPARE(boxes.count(), size_t(0));
    auto *memo = control<LogMemo>(window.get(), "Memo1");

    // The card's journal of the waits is no part of the program's memory.
    card->clearJournal();
    const size_t heapBefore = heapInUse();
    InterruptClock clock(DriverHandle);
    QVERIFY(clock.runUntil(kSeconds * 1000, kSeconds * kFrequency));
    card->clearJournal();
    const size_t heapAfter = heapInUse();

    const auto counts = mvsim::interruptCounts(DriverHandle);
    QCOMPARE(counts->merged, uint64_t(0));
    QCOMPARE(counts->taken, uint64_t(kSeconds * kFrequency));
    QCOMPARE(memo->blockCount(), int(kSeconds * kFrequency));
    for (int i : {0, 1, 59999})
      QCOMPARE(memo->lineText(i), QStringLiteral("%1|1|0|").arg(i));
    const double perLine =
        double(heapAfter - heapBefore) / double(kSeconds * kFrequency);
    qInfo("%lld interrupts logged in %.1f s, %.0f bytes of heap per line",
          static_cast<long long>(kSeconds * kFrequency), clock.elapsedSeconds(),
          perLine);
#if !defined(__SANITIZE_ADDRESS__)
    // The log keeps each line as its text and where it starts, some 30
    // bytes; anything kept per hand-over, or a text document behind the
    // log (some 660 bytes a line), would show. (The sanitizer's allocator is
    // not the one that mallinfo2 sees.)
    QVERIFY2(perLine < 64, qPrintable(QString::number(perLine)));
#endif
    QCOMPARE(boxes.count(), size_t(0));
  }
};

QTEST_MAIN(IrqDemoLongRun)
#include "tst_longrun_irqdemo.moc"
