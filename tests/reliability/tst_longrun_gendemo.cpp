// gendemo's continuous mode for 72 hours of virtual card time: well past the
// 2^31 samples at which a signed 32-bit count of the samples handed over
// would leave its range (59.6 hours at 10000 samples a second). The refill
// timer falls due every 40.96 s as in the program; the output never runs
// dry, never stops, and what it plays is one unbroken stream through the
// program's table. (The same with the input reading the output back is a
// benchmark, bench/reliability: it takes minutes.)
#include <QCheckBox>
#include <deque>

#include "GendemoTest.h"
#include "MessageRecorder.h"
#include "SampleMath.h"

namespace {

constexpr int64_t kHours = 72;
constexpr int64_t kRate = 10000;

// One hand-over that the card took samples from: where it began in the
// stream of taken samples and in the program's buffer, and how many.
struct HandOver {
  uint64_t stream;
  uint64_t offset;
  uint32_t taken;
};

std::deque<HandOver> &handOvers() {
  static std::deque<HandOver> list;
  return list;
}
uint64_t &streamTaken() {
  static uint64_t taken = 0;
  return taken;
}

Mv_Set_Buffer_Data_fn cardSetBufferData = nullptr;

int32_t recordingSetBufferData(int32_t h, const uint32_t *samples,
                               uint32_t count, uint32_t *accepted) {
  const int32_t code = cardSetBufferData(h, samples, count, accepted);
  if (code == 0 && *accepted > 0) {
    handOvers().push_back({streamTaken(),
                           uint64_t(samples - Example->outputBuffer()),
                           *accepted});
    streamTaken() += *accepted;
  }
  return code;
}

void recordHandOvers() {
  cardSetBufferData = DriverEntryTable.Mv_Set_Buffer_Data.address;
  DriverEntryTable.Mv_Set_Buffer_Data.address = recordingSetBufferData;
  handOvers().clear();
  streamTaken() = 0;
}

} // namespace

class GendemoLongRun : public QObject {
  Q_OBJECT

  // The buffer element that sample p of the stream came from; hand-overs
  // that the output has played to the end are dropped on the way.
  static uint32_t streamSample(const uint32_t *buffer, uint64_t p) {
    while (handOvers().size() > 1 && handOvers()[1].stream <= p)
      handOvers().pop_front();
    const HandOver &h = handOvers().front();
    return buffer[h.offset + (p - h.stream)];
  }

private slots:
  void cleanup() { QVERIFY(visibleTopLevels().isEmpty()); }

  void seventyTwoHoursOfContinuousOutput() {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    auto window = openWindow();
    recordHandOvers();
    control<QCheckBox>(window.get(), "ChGenerate_wanted")->setChecked(true);
    click(window.get(), "GenerateMeasureContinual");
    QCOMPARE(window->controlState(), 4);
    const int64_t started = mvsim::nowNs();
    const int64_t refillMs =
        timer(window.get(), "TimerGenerateData")->interval();
    QCOMPARE(refillMs, int64_t(40960));

    int64_t checks = 0;
    for (int64_t now = refillMs; now <= kHours * 3600 * 1000; now += refillMs) {
      card.advanceMs(double(refillMs));
      window->TimerGenerateDataTimer();
      window->OutputScanTimerTimer();

      // Every hand-over began where the samples taken so far end, inside
      // the buffer's two blocks.
      const HandOver &last = handOvers().back();
      QCOMPARE(last.offset, last.stream % kBlockLength);
      QCOMPARE(window->outputPosition(), streamTaken());

      // Playing without a break since the start, and what plays now is the
      // stream's sample at that position.
      const auto output = mvsim::outputState(DriverHandle);
      const uint64_t elapsed = uint64_t(mvsim::nowNs() - started);
      QVERIFY(output->running);
      QCOMPARE(output->played, elapsed * kRate / 1000000000);
      QCOMPARE(mvsim::outputCode(DriverHandle, 0),
               std::optional<uint32_t>(
                   streamSample(window->outputBuffer(), output->played)));
      ++checks;
    }

    // The rest of the 72 hours, up to the next refill.
    card.advanceMs(
        double(kHours * 3600 * 1000 - (mvsim::nowNs() - started) / 1000000));
    const auto output = mvsim::outputState(DriverHandle);
    QCOMPARE(output->underruns, uint64_t(0));
    QCOMPARE(output->played, uint64_t(kHours * 3600 * kRate));
    QVERIFY(window->outputPosition() > (uint64_t(1) << 31));
    QCOMPARE(boxes.count(), size_t(0));
    qInfo("%lld simulated hours, %llu samples handed over, %lld refills "
          "checked",
          static_cast<long long>(kHours),
          static_cast<unsigned long long>(window->outputPosition()),
          static_cast<long long>(checks));

    click(window.get(), "StopContinual");
    QCOMPARE(window->controlState(), 0);
    window->close();
  }
};

QTEST_MAIN(GendemoLongRun)
#include "tst_longrun_gendemo.moc"
