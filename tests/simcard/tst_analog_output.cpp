// The simulated card's analog output: configuration, the sample memory and
// its transfer, repeated and continuous generation, underruns.
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>

#include "AnalogDevice.h"
#include "ScriptedCard.h"

using namespace mvsim;

namespace {

// Drives the simulated card's analog output through its library calls and compares codes, fill
// levels and played counts with values worked out by hand. The test functions build their own card
// and device, so no state passes from one to the next. The usual path is configure, offer samples,
// start, advance card time, then read the status or the code at the output. Because the tests
// advance card time themselves, sample counts can be compared exactly. An offer returns the number
// of samples accepted, or the library's error code negated. GendemoFeeder adds the refill loop
// that the long continuous runs share.
constexpr uint32_t kBlockLength = 102400;
// The memory holds ten blocks and 24576 samples more (1048576 = 10 * 102400 + 24576), so a refill
// of a nearly full memory ends in a partly accepted block.
constexpr uint32_t kCapacity = 1u << 20;

// Distinct codes, so that a position in the table shows in the output.
std::vector<uint32_t> ramp(uint32_t count) {
  // Codes repeat after 4096 entries, because a larger code would be refused: entry 10000 holds
  // 10000 - 2 * 4096 = 1808. Two positions can only be told apart when they do not differ by a
  // multiple of 4096.
  std::vector<uint32_t> samples(count);
  for (uint32_t i = 0; i < count; ++i)
    samples[i] = i % 4096;
  return samples;
}

// gendemo's continuous output as its handlers and timers drive it: the
// first block, the wait until the card has taken it, the start, then ten
// offers of kBlockLength samples from the table's window at OutputPosition mod
// kBlockLength.
class GendemoFeeder {
public:
  explicit GendemoFeeder(AnalogDevice &device) : device_(device) {}

  // Expects a freshly configured output. The taken count runs on over all data since the last
  // configuration, so after earlier offers it would not equal the first block's size.
  bool start() {
    const int64_t first = device_.offer(table_.data(), kBlockLength);
    if (first < 0)
      return false;
    position_ = static_cast<uint64_t>(first);
    // The card takes 100000 samples in 100 ms, so a block of 102400 is still incomplete after the
    // first step and complete after the second. The limit of 100 steps, 10 s of card time, turns a
    // stuck transfer into a failure instead of an endless loop.
    for (int polls = 0; device_.status(MV_GEN_STATUS_TAKEN) != first; ++polls) {
      if (polls == 100)
        return false;
      mvsim::advanceMs(100);
    }
    // The refill runs only when the start succeeded. With 102400 samples already queued it adds
    // nine full blocks and then 24576 samples, so the output begins with a full memory.
    return Mv_Start_Generating(device_.h) == 0 && refill() == 0;
  }

  // Returns 0 or the positive library code of the first refused offer. A full memory is no error:
  // the offer accepts 0 samples and the remaining passes change nothing.
  int32_t refill() {
    for (int pass = 0; pass < 10; ++pass) {
      const int64_t accepted =
          device_.offer(&table_[position_ % kBlockLength], kBlockLength);
      if (accepted < 0)
        return static_cast<int32_t>(-accepted);
      // Moves on only by what was accepted, so the next offer continues the waveform where the
      // card cut the last one off. After the first fill the position is 1048576, and the next
      // window starts at 1048576 mod 102400 = 24576.
      position_ += static_cast<uint64_t>(accepted);
    }
    return 0;
  }

private:
  AnalogDevice &device_;
  std::vector<uint32_t> table_ = sineTable(kBlockLength);
  uint64_t position_ = 0;
};

struct Case {
  const char *name;
  // A std::function and not a plain function pointer, since the timing cases capture their rate.
  std::function<int32_t(int32_t h)> call;
  int32_t expected;
};

} // namespace

// In the tests the card is declared before the device, so the device is destroyed first, while its
// card still exists.
class AnalogOutputTest : public QObject {
  Q_OBJECT

private slots:
  void configurationIsValidated() {
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(dev.openCode, 0);
    // Captured by reference in the timing cases, so it has to outlive the table below.
    double reserved = 0.0;
    auto timing = [&](double rate) {
      return [&reserved, rate](int32_t h) {
        // The call writes the rate it really makes back through the pointer, so it gets a fresh
        // copy and the captured rate stays as listed.
        double r = rate;
        return Mv_Config_Timing_Generating(h, &r, &reserved);
      };
    };
    const std::vector<Case> cases = {
        {"gendemo's channel",
         [](int32_t h) { return Mv_Config_Generating(h, 0, 0, 0, 1); }, MV_OK},
        {"channel 1",
         [](int32_t h) { return Mv_Config_Generating(h, 1, 0, 1, 0); }, MV_OK},
        {"channel 2",
         [](int32_t h) { return Mv_Config_Generating(h, 2, 0, 2, 1); },
         MV_ERR_INVALID_CHANNEL},
        {"channel -1",
         [](int32_t h) { return Mv_Config_Generating(h, -1, 0, -1, 1); },
         MV_ERR_INVALID_CHANNEL},
        {"other source",
         [](int32_t h) { return Mv_Config_Generating(h, 0, 0, 1, 1); },
         MV_ERR_INVALID_CHANNEL},
        {"range 1",
         [](int32_t h) { return Mv_Config_Generating(h, 0, 1, 0, 1); },
         MV_ERR_INVALID_ARGUMENT},
        {"enable 2",
         [](int32_t h) { return Mv_Config_Generating(h, 0, 0, 0, 2); },
         MV_ERR_INVALID_ARGUMENT},
        {"rate 200", timing(200.0), MV_OK},
        {"rate 10000", timing(10000.0), MV_OK},
        {"rate 500000", timing(500000.0), MV_OK},
        {"rate 0.5", timing(0.5), MV_ERR_INVALID_RATE},
        {"rate 1e6", timing(1e6), MV_ERR_INVALID_RATE},
        {"rate NaN", timing(std::nan("")), MV_ERR_INVALID_RATE},
        {"rate -inf", timing(-std::numeric_limits<double>::infinity()),
         MV_ERR_INVALID_RATE},
        {"rate null",
         [](int32_t h) {
           return Mv_Config_Timing_Generating(h, nullptr, nullptr);
         },
         MV_ERR_NULL_POINTER},
        {"repeated mode",
         [](int32_t h) { return Mv_Config_Generating_Mode(h, 2, 1, 0); },
         MV_OK},
        {"continuous mode",
         [](int32_t h) { return Mv_Config_Generating_Mode(h, 2, 0, 1); },
         MV_OK},
        {"mode 1",
         [](int32_t h) { return Mv_Config_Generating_Mode(h, 1, 0, 0); },
         MV_ERR_INVALID_MODE},
        {"repeat 2",
         [](int32_t h) { return Mv_Config_Generating_Mode(h, 2, 2, 0); },
         MV_ERR_INVALID_MODE},
        {"trigger -1",
         [](int32_t h) { return Mv_Config_Generating_Mode(h, 2, 0, -1); },
         MV_ERR_INVALID_MODE},
        {"status selector 3",
         [](int32_t h) {
           uint32_t v;
           return Mv_Get_Generating_Status(h, 3, &v);
         },
         MV_ERR_INVALID_ARGUMENT},
        {"status null",
         [](int32_t h) { return Mv_Get_Generating_Status(h, 0, nullptr); },
         MV_ERR_NULL_POINTER},
        {"data null",
         [](int32_t h) {
           uint32_t n;
           return Mv_Set_Buffer_Data(h, nullptr, 5, &n);
         },
         MV_ERR_NULL_POINTER},
        {"accepted null",
         [](int32_t h) {
           uint32_t s = 1;
           return Mv_Set_Buffer_Data(h, &s, 1, nullptr);
         },
         MV_ERR_NULL_POINTER},
    };
    // All cases run in order on one open device, so settings accepted by earlier rows are still in
    // force for later ones.
    for (const Case &c : cases)
      QVERIFY2(c.call(dev.h) == c.expected, c.name);

    // Another device kind and a stale handle.
    int32_t counter = 0;
    QCOMPARE(Mv_Init_Driver(&counter, "EXAM_COUNTER"), 0);
    QCOMPARE(Mv_Start_Generating(counter), int(MV_ERR_NOT_SUPPORTED));
    QCOMPARE(Mv_Close_Driver(counter), 0);
    QCOMPARE(Mv_Start_Generating(counter), int(MV_ERR_INVALID_HANDLE));
  }

  void timingWritesBackTheRateTheCardMakes() {
    ScriptedCard card;
    AnalogDevice dev;
    // The 10 MHz timebase makes gendemo's rates exactly; others are rounded
    // to the nearest whole divider.
    for (double requested : {200.0, 10000.0, 3.0, 30001.0}) {
      double rate = requested, reserved = 0.0;
      QCOMPARE(Mv_Config_Timing_Generating(dev.h, &rate, &reserved), 0);
      // One divider step is 100 ns. For 30001 the divider 333.32 becomes 333, a period of 33300 ns
      // and a rate of about 30030.03; 200 gives exactly 50000 steps and comes back unchanged.
      QCOMPARE(rate, 1e9 / (std::llround(1e7 / requested) * 100.0));
      QCOMPARE(reserved, 0.0);
    }
  }

  // Walks through the states in order: nothing configured, configured without data, ready,
  // running, stopped. While the output runs, a second start and a new configuration are both
  // refused with the same code.
  void startNeedsConfigurationAndData() {
    ScriptedCard card;
    AnalogDevice dev;
    const std::vector<uint32_t> one = {100};
    QCOMPARE(Mv_Start_Generating(dev.h), int(MV_ERR_NOT_CONFIGURED));
    QCOMPARE(dev.offer(one), -int(MV_ERR_NOT_CONFIGURED));
    QCOMPARE(dev.configureOutput(200.0, 1), 0);
    QCOMPARE(Mv_Start_Generating(dev.h), int(MV_ERR_NO_DATA));
    QCOMPARE(dev.offer(one), 1);
    QCOMPARE(Mv_Start_Generating(dev.h), 0);
    QCOMPARE(Mv_Start_Generating(dev.h), int(MV_ERR_ALREADY_RUNNING));
    QCOMPARE(dev.configureOutput(200.0, 1), int(MV_ERR_ALREADY_RUNNING));
    // Stop succeeds also when nothing runs (gendemo stops before a start).
    QCOMPARE(Mv_Stop_Generating(dev.h), 0);
    QCOMPARE(Mv_Stop_Generating(dev.h), 0);
  }

  void samplesOutsideTheConverterRangeAreRefused() {
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(dev.configureOutput(10000.0, 0), 0);
    std::vector<uint32_t> samples = {0, 4095, 4096, 7};
    // One bad code refuses the whole offer: the two good samples before it are not queued either,
    // as the level of 0 below shows.
    QCOMPARE(dev.offer(samples), -int(MV_ERR_SAMPLE_RANGE));
    samples[2] = 0xFFFFFFFF;
    QCOMPARE(dev.offer(samples), -int(MV_ERR_SAMPLE_RANGE));
    QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL), 0); // nothing was taken
    samples[2] = 4095;
    QCOMPARE(dev.offer(samples), 4);
    QCOMPARE(dev.offer(samples.data(), 0), 0);
    // One bad code anywhere in a long run, just above the range or far.
    std::vector<uint32_t> run(1000, 4095);
    for (size_t at : {size_t(0), size_t(17), size_t(500), run.size() - 1}) {
      // 4096 is the first code beyond the range. 0x80000000 would be negative in a signed
      // comparison and slip under an upper limit.
      for (uint32_t bad : {4096u, 0x80000000u}) {
        run[at] = bad;
        QCOMPARE(dev.offer(run), -int(MV_ERR_SAMPLE_RANGE));
        // Restores the good code, so that each pass has exactly one bad sample, at the position
        // under test.
        run[at] = 4095;
      }
    }
    QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL), 4);
  }

  void memoryTakesUpToItsCapacity() {
    ScriptedCard card;
    AnalogDevice dev;
    // 100 samples more than fit, so the first offer has to be accepted in part.
    const std::vector<uint32_t> samples = ramp(kCapacity + 100);
    QCOMPARE(dev.configureOutput(10000.0, 0), 0);
    QCOMPARE(dev.offer(samples), int64_t(kCapacity));
    QCOMPARE(dev.offer(samples), 0); // full: no error, nothing taken
    QCOMPARE(Mv_Start_Generating(dev.h), 0);
    mvsim::advanceMs(1000);
    // Played samples make room again.
    QCOMPARE(dev.offer(samples), 10000);
    QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL), int64_t(kCapacity));

    // Repeated mode: the table holds at most the capacity.
    QCOMPARE(Mv_Stop_Generating(dev.h), 0);
    QCOMPARE(dev.configureOutput(200.0, 1), 0);
    QCOMPARE(dev.offer(samples.data(), kCapacity - 10),
             int64_t(kCapacity - 10));
    QCOMPARE(dev.offer(samples), 10);
    QCOMPARE(dev.offer(samples), 0);
  }

  // Accepting and taking are separate: an offer is accepted at once, while the taken count follows
  // at 1000 samples per millisecond, even before a start. The last 31072 samples need only about
  // 31 ms, so the second step ends at the table's size and not at 200000.
  void dataIsTakenIntoMemoryAtTheTransferRate() {
    ScriptedCard card;
    AnalogDevice dev;
    const std::vector<uint32_t> table = ramp(131072);
    QCOMPARE(dev.configureOutput(200.0, 1), 0);
    QCOMPARE(dev.offer(table), 131072);
    QCOMPARE(dev.status(MV_GEN_STATUS_TAKEN), 0);
    mvsim::advanceMs(100);
    QCOMPARE(dev.status(MV_GEN_STATUS_TAKEN), 100000);
    mvsim::advanceMs(100);
    QCOMPARE(dev.status(MV_GEN_STATUS_TAKEN), 131072);
    mvsim::advanceMs(1000);
    QCOMPARE(dev.status(MV_GEN_STATUS_TAKEN), 131072);
    // Later data is added to the count; a new configuration starts again.
    QCOMPARE(dev.offer(table.data(), 5000), 5000);
    mvsim::advanceMs(10);
    QCOMPARE(dev.status(MV_GEN_STATUS_TAKEN), 136072);
    QCOMPARE(Mv_Config_Generating_Mode(dev.h, 2, 1, 0), 0);
    QCOMPARE(dev.status(MV_GEN_STATUS_TAKEN), 0);
    QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL), 0);
  }

  void repeatedModePlaysTheTableInALoop() {
    ScriptedCard card;
    AnalogDevice dev;
    const std::vector<uint32_t> table = ramp(1000);
    QCOMPARE(dev.configureOutput(200.0, 1), 0);
    QCOMPARE(dev.offer(table), 1000);
    QCOMPARE(Mv_Start_Generating(dev.h), 0);
    QCOMPARE(dev.offer(table), -int(MV_ERR_ALREADY_RUNNING));
    // At 200 samples per second one loop lasts 5 s; sample k plays during
    // [k, k + 1) * 5 ms. Check positions across several loops.
    const int64_t startNs = mvsim::nowNs();
    for (double ms : {0.0, 4.0, 5.0, 4999.0, 5000.0, 12347.0, 60000.0}) {
      // Advances to an absolute time after the start, so the steps between the checks cannot add
      // up an error.
      mvsim::advanceNs(startNs + std::llround(ms * 1e6) - mvsim::nowNs());
      // At 12347 ms k is 2469, which is table entry 469 in the third loop. The played count is
      // compared with k itself, because it runs on across loops.
      const uint64_t k = static_cast<uint64_t>(ms / 5.0);
      QCOMPARE(mvsim::outputCode(dev.h, 0),
               std::optional<uint32_t>(table[k % 1000]));
      QCOMPARE(dev.status(1), int64_t(k));
    }
    QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL), 1000); // the table stays
    QVERIFY(dev.output().running);
    QCOMPARE(mvsim::outputCode(dev.h, 1), std::nullopt); // not enabled

    // Stop keeps the table; a new start plays it from the beginning.
    QCOMPARE(Mv_Stop_Generating(dev.h), 0);
    QCOMPARE(mvsim::outputCode(dev.h, 0), std::nullopt);
    mvsim::advanceMs(7);
    QCOMPARE(Mv_Start_Generating(dev.h), 0);
    // 6 ms after the new start sample 1 plays. Had the position been counted on from the first
    // start, 60013 ms would give entry 2.
    mvsim::advanceMs(6);
    QCOMPARE(mvsim::outputCode(dev.h, 0), std::optional<uint32_t>(table[1]));
    QCOMPARE(dev.output().underruns, uint64_t(0));
  }

  void continuousOutputConsumesTheQueueAtTheRate() {
    ScriptedCard card;
    AnalogDevice dev;
    const std::vector<uint32_t> samples = ramp(kBlockLength);
    QCOMPARE(dev.configureOutput(10000.0, 0), 0);
    QCOMPARE(dev.offer(samples), int64_t(kBlockLength));
    mvsim::advanceMs(500); // nothing plays before the start
    QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL), int64_t(kBlockLength));
    QCOMPARE(Mv_Start_Generating(dev.h), 0);
    mvsim::advanceMs(1000);
    // The level still includes the sample now at the output: 10000 have finished and sample 10000
    // is playing.
    QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL),
             int64_t(kBlockLength - 10000));
    QCOMPARE(dev.status(1), 10000);
    QCOMPARE(mvsim::outputCode(dev.h, 0),
             std::optional<uint32_t>(samples[10000]));
    // Stop discards the queue: there is nothing left to start.
    QCOMPARE(Mv_Stop_Generating(dev.h), 0);
    QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL), 0);
    QCOMPARE(Mv_Start_Generating(dev.h), int(MV_ERR_NO_DATA));
  }

  void gendemoRefillSchemeRunsAnHourWithoutUnderrun() {
    ScriptedCard card;
    AnalogDevice dev;
    GendemoFeeder feeder(dev);
    QCOMPARE(dev.configureOutput(10000.0, 0, 0), 0);
    QVERIFY(feeder.start());
    const int64_t startNs = mvsim::nowNs();
    int64_t lowest = kCapacity;
    const int64_t hourNs = 3600LL * 1'000'000'000;
    // Goes on only while a whole interval still fits into the hour: 87 rounds of 40.96 s make
    // 3563.52 s, and the advance after the loop adds the remaining 36.48 s.
    while (mvsim::nowNs() - startNs + 40'960'000'000LL <= hourNs) {
      mvsim::advanceMs(40960);
      const int64_t level = dev.status(MV_GEN_STATUS_BUFFER_LEVEL);
      QVERIFY2(level > 0, "the output ran dry");
      // Measured just before each refill, when the memory is at its emptiest: 1048576 - 409600 =
      // 638976, which is above the limit checked at the end.
      lowest = std::min(lowest, level);
      QCOMPARE(feeder.refill(), 0);
    }
    mvsim::advanceNs(startNs + hourNs - mvsim::nowNs());
    const mvsim::OutputState state = dev.output();
    QVERIFY(state.running);
    QCOMPARE(state.underruns, uint64_t(0));
    QCOMPARE(state.played, uint64_t(36'000'000));
    // A refill comes when 0.4 of what it can hold has played.
    QVERIFY2(lowest > 600000, qPrintable(QString::number(lowest)));
  }

  // Qt Test runs the test of the same name once for each row, so both ways of learning of the
  // underrun start from a fresh card.
  void underrunStopsTheOutputAndIsReportedOnce_data() {
    QTest::addColumn<bool>("byData");
    QTest::newRow("reported by the status") << false;
    QTest::newRow("reported by the next data") << true;
  }

  void underrunStopsTheOutputAndIsReportedOnce() {
    QFETCH(bool, byData);
    ScriptedCard card;
    AnalogDevice dev;
    const std::vector<uint32_t> samples = ramp(1000);
    QCOMPARE(dev.configureOutput(10000.0, 0), 0);
    QCOMPARE(dev.offer(samples), 1000);
    QCOMPARE(Mv_Start_Generating(dev.h), 0);
    // 1000 samples last 100 ms at this rate. At 99.9 ms 999 have played and the last is still at
    // the output; the next 0.1 ms empties the queue.
    mvsim::advanceMs(99.9);
    QCOMPARE(dev.output().underruns, uint64_t(0));
    QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL), 1); // the last one plays
    mvsim::advanceMs(0.1);
    QCOMPARE(mvsim::outputCode(dev.h, 0), std::nullopt);
    // Whichever call comes first after the underrun gets the code and uses up the report, and the
    // refused offer queues nothing.
    if (byData)
      QCOMPARE(dev.offer(samples), -int(MV_ERR_UNDERRUN));
    else
      QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL), -int(MV_ERR_UNDERRUN));
    // Once only: afterwards the output is simply stopped and empty.
    QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL), 0);
    QCOMPARE(dev.status(1), 1000);
    const mvsim::OutputState state = dev.output();
    QVERIFY(!state.running);
    QCOMPARE(state.underruns, uint64_t(1));
    // New data can be queued and started again.
    QCOMPARE(dev.offer(samples), 1000);
    // The output stays stopped after an underrun, so this second must not consume any of the new
    // samples.
    mvsim::advanceMs(1000);
    QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL), 1000);
    QCOMPARE(Mv_Start_Generating(dev.h), 0);
    mvsim::advanceMs(50);
    QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL), 500);
  }

  void refillsThatStopComingEndInAnUnderrun() {
    ScriptedCard card;
    AnalogDevice dev;
    GendemoFeeder feeder(dev);
    QCOMPARE(dev.configureOutput(10000.0, 0, 0), 0);
    QVERIFY(feeder.start());
    // Without refills the full memory lasts 1048576 / 10000 s.
    mvsim::advanceMs(104857);
    // 104857 ms play 1048570 of the 1048576 samples. The 6 left last 0.6 ms, so the next 8 ms run
    // past the end.
    QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL), 6);
    mvsim::advanceMs(8);
    QCOMPARE(feeder.refill(), int32_t(MV_ERR_UNDERRUN));
    QCOMPARE(dev.output().underruns, uint64_t(1));
  }
};

// Needs no display, as it creates no GUI application. The moc file is included below because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(AnalogOutputTest)
#include "tst_analog_output.moc"
