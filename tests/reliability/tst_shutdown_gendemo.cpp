// gendemo closed in the middle of continuous generation and acquisition,
// many times, after random delays: the card runs on its real clock sped up,
// delivers input blocks from its own thread, and the program's timers run
// sped up alike, so refills and monitor ticks fall between the blocks.
// Every close is quick, crashes nothing, and no call and no block reaches
// the device or the window after the device was closed.
#include <QCheckBox>

#include "CloseUnderLoad.h"
#include "GendemoTest.h"
#include "MessageRecorder.h"

namespace {

// Fifty card seconds per second: a block of input every 205 ms, a refill
// every 819 ms, and the card's sample memory lasts two seconds, so that a
// busy machine does not starve the output.
constexpr double kSpeed = 50.0;
constexpr int kMaxDelayMs = 1500;

void speedUp(QTimer *timer) {
  timer->setInterval(std::max(1, int(timer->interval() / kSpeed)));
}

} // namespace

class GendemoShutdown : public QObject {
  Q_OBJECT

private slots:
  void cleanup() { QVERIFY(visibleTopLevels().isEmpty()); }

  void closingWhileBlocksArriveAndRefillsRun() {
    CloseUnderLoad load("gendemo", 20, 20261214);
    uint64_t blocks = 0;
    size_t refills = 0;
    for (int run = 0; run < load.runs(); ++run) {
      ScriptedCard card(std::string(), ScriptedCard::ClockMode::Real);
      mvsim::useRealClock(kSpeed);
      MessageRecorder boxes;
      auto window = openWindow();
      control<QCheckBox>(window.get(), "ChMeasure_wanted")->setChecked(true);
      control<QCheckBox>(window.get(), "ChGenerate_wanted")->setChecked(true);
      click(window.get(), "GenerateMeasureContinual");
      QCOMPARE(window->controlState(), 12);
      for (const char *name :
           {"TimerGenerateData", "OutputScanTimer", "InputScanTimer"})
        speedUp(timer(window.get(), name));

      CloseUnderLoad::runEventLoop(load.delayMs(kMaxDelayMs));
      const int32_t handle = DriverHandle;
      blocks += mvsim::inputState(handle)->blocksDelivered;
      // The first hand-over and the first refill come with Start.
      refills += card.calls("Mv_Set_Buffer_Data").size() / 10 - 1;
      const qint64 ms = load.timeClose([&] { window->close(); });
      QVERIFY2(ms < 2000,
               qPrintable(QStringLiteral("run %1: %2 ms").arg(run).arg(ms)));

      // Blocks that were under way when the device closed show nothing.
      const QString shown = fieldText(window.get(), "ChannelOutput");
      QTest::qWait(20);
      QCOMPARE(fieldText(window.get(), "ChannelOutput"), shown);
      QCOMPARE(CloseUnderLoad::callsAfterClose(card.journal(), handle),
               QStringList());
      for (const platform::MessageRequest &box : boxes.messages())
        QFAIL(qPrintable(QStringLiteral("run %1: %2").arg(run).arg(box.text)));
    }
    qInfo("closed after %llu input blocks and %zu timer refills in all",
          static_cast<unsigned long long>(blocks), refills);
    QVERIFY(blocks > 0 && refills > 0);
  }
};

QTEST_MAIN(GendemoShutdown)
#include "tst_shutdown_gendemo.moc"
