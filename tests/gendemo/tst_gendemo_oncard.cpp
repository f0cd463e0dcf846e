// gendemo against the simulated card itself, in virtual time: a whole
// repeated configuration, and an hour of continuous generation with the
// input reading the output back.
#include <QCheckBox>

#include "GendemoTest.h"
#include "MessageRecorder.h"
#include "SampleMath.h"

class OnCardTest : public QObject {
  Q_OBJECT

private slots:
  void cleanup() { QVERIFY(visibleTopLevels().isEmpty()); }

  void repeatedOutputIsTakenAndPlays() {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    auto window = openWindow();
    card.clearJournal();

    click(window.get(), "ConfigureCircleGenerate");
    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(boxes.messages()[0].text, QStringLiteral("131072"));
    QCOMPARE(boxes.messages()[0].caption, QStringLiteral("131072"));
    const auto handOver = card.calls("Mv_Set_Buffer_Data");
    QCOMPARE(handOver.size(), size_t(1));
    QCOMPARE(handOver[0].out("outAccepted"), std::string("131072"));
    // The card takes a million samples a second: polls at 0, 100 and 200 ms.
    const auto polls = card.calls("Mv_Get_Generating_Status");
    QCOMPARE(polls.size(), size_t(3));
    QCOMPARE(polls.back().out("outValue"), std::string("131072"));
    QCOMPARE(window->controlState(), 1);

    click(window.get(), "StartCircleGenerate");
    QCOMPARE(window->controlState(), 2);
    card.advanceMs(1000);
    const auto playing = mvsim::outputState(DriverHandle);
    QVERIFY(playing && playing->running && playing->repeated);
    QCOMPARE(playing->played, uint64_t(200));
    QCOMPARE(mvsim::outputCode(DriverHandle, 0),
             std::optional<uint32_t>(repeatedTableValue(200)));

    click(window.get(), "StopCircleGenerate");
    QCOMPARE(window->controlState(), 1);
    QVERIFY(!mvsim::outputState(DriverHandle)->running);
    QCOMPARE(boxes.count(), size_t(1));
    window->close();
  }

  // The timers are driven in virtual time as their intervals fall due.
  void hourOfContinuousModeKeepsUpAndShowsTheLoopback() {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    auto window = openWindow();
    control<QCheckBox>(window.get(), "ChMeasure_wanted")->setChecked(true);
    control<QCheckBox>(window.get(), "ChGenerate_wanted")->setChecked(true);
    click(window.get(), "GenerateMeasureContinual");
    QCOMPARE(window->controlState(), 12);
    QCOMPARE(boxes.count(), size_t(0));

    const int64_t monitorMs =
        timer(window.get(), "OutputScanTimer")->interval();
    const int64_t refillMs =
        timer(window.get(), "TimerGenerateData")->interval();
    int64_t nextRefill = refillMs;
    for (int64_t now = monitorMs; now <= 3600 * 1000; now += monitorMs) {
      card.advanceMs(double(monitorMs));
      window->OutputScanTimerTimer();
      window->InputScanTimerTimer();
      if (now >= nextRefill) {
        window->TimerGenerateDataTimer();
        nextRefill += refillMs;
      }
      if (now % 10000 == 0)
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();

    QCOMPARE(boxes.count(), size_t(0));
    const auto output = mvsim::outputState(DriverHandle);
    QVERIFY(output && output->running);
    QCOMPARE(output->underruns, uint64_t(0));
    QCOMPARE(output->played, uint64_t(3600) * 10000);
    const auto input = mvsim::inputState(DriverHandle);
    QVERIFY(input && input->blocksDelivered >= 351);
    QCOMPARE(input->samplesLost, uint64_t(0));
    QVERIFY(fieldText(window.get(), "OutputBufferText").toUInt() > 0);

    // The sine's mean is 2047, less 0.5 lost to truncation. One block spans
    // 6.28 radians, a little short of a period, so a block's mean strays up
    // to about 1.04 from that, depending on where the block begins.
    bool numeric = false;
    const double average =
        fieldText(window.get(), "ChannelOutput").toDouble(&numeric);
    QVERIFY2(numeric && qAbs(average - 2046.5) < 1.5,
             qPrintable(fieldText(window.get(), "ChannelOutput")));

    click(window.get(), "StopContinual");
    QCOMPARE(window->controlState(), 0);
    QCOMPARE(boxes.count(), size_t(0));
    const uint64_t delivered = mvsim::inputState(DriverHandle)->blocksDelivered;
    card.advanceMs(30000);
    QCOMPARE(mvsim::inputState(DriverHandle)->blocksDelivered, delivered);
    window->close();
  }
};

QTEST_MAIN(OnCardTest)
#include "tst_gendemo_oncard.moc"
