// The simulated card's analog input: configuration, the test signal,
// delivery of blocks to the data callback, the loopback of the output,
// buffer status and overruns, and the end of delivery.
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <numeric>

#include "AnalogDevice.h"
#include "ScriptedCard.h"

using namespace mvsim;

namespace {

// At 10 kHz one block of this length takes 10.24 s, which is why the loopback test below advances
// the clock by 10240 ms per block.
constexpr uint32_t kBlockLength = 102400;

// One call of the data callback, kept by value: the samples are copied, so a test can look at them
// after the callback has returned.
struct Block {
  uint32_t number;
  uint32_t lost;
  std::vector<uint32_t> samples;
  // The 0.0 makes the sum run in double; an integer start value would add up in that integer type.
  // The block must not be empty, since the sum is divided by its size.
  double mean() const {
    return std::accumulate(samples.begin(), samples.end(), 0.0) /
           static_cast<double>(samples.size());
  }
};

// The callback has no user value: the blocks go to one recorder. What the
// callback does besides recording can be set per test.
struct Recorder {
  std::vector<Block> blocks;
  // Empty unless a test sets it; an empty std::function tests false, so record() then skips it.
  std::function<void()> alsoDo;
};
// Global because the callback gets no pointer back to the test. It outlives each test function, so
// it has to be reset between runs.
Recorder recorder;

void record(uint32_t number, uint32_t lost, const uint32_t *samples,
            uint32_t count) {
  // The pointer pair selects the vector's range constructor, and a count of 0 gives an empty
  // vector. The block is stored before alsoDo runs, so a hook that sees size() == 2 is running
  // inside the delivery of the second block.
  recorder.blocks.push_back({number, lost, {samples, samples + count}});
  if (recorder.alsoDo)
    recorder.alsoDo();
}

// Channel 0 at `rate`, acquisition started, blocks of `length` requested.
int32_t startAcquisition(AnalogDevice &dev, double rate, uint32_t length) {
  // The first call that fails ends the sequence and its code is returned, so a caller comparing
  // with 0 sees which step was refused.
  if (int32_t code = dev.configureInput(rate))
    return code;
  if (int32_t code = Mv_Start_Acquisition(dev.h, 2))
    return code;
  // The mask -1 has every bit set and so includes channel 0; a mask of 2 is refused when only
  // channel 0 is enabled.
  return Mv_Start_Buffer_Data_Request_Sync(dev.h, record, -1, length, &dev);
}

// Returns the number of samples waiting, or 0xFFFFFFFF when the call gives any code but 0. No real
// level is that high, as the buffer is full at 1048576. An overrun also ends up as 0xFFFFFFFF, and
// this read uses up its one report.
uint32_t bufferStatus(int32_t h) {
  uint32_t value = 0;
  return Mv_Get_Buffer_Status(h, &value) == 0 ? value : 0xFFFFFFFF;
}

// One row of a call table. The call receives the handle only when the row runs, so the table can
// be built apart from the device.
struct Case {
  const char *name;
  std::function<int32_t(int32_t h)> call;
  int32_t expected;
};

} // namespace

// Each private slot is a test, and a slot named like another plus _data supplies its rows. Tests
// declare the ScriptedCard before the AnalogDevice, so the device is destroyed while its card
// still exists. Time moves by the advance calls, which lets the tests expect exact sample counts.
class AnalogInputTest : public QObject {
  Q_OBJECT

private slots:
  // Qt Test calls this before each test function and each data row. It also drops a leftover
  // alsoDo, which may hold references to locals of a finished test.
  void init() { recorder = {}; }

  // Walks one device from unconfigured to running. The rows depend on each other: a row's expected
  // code follows from the rows accepted before it, so moving or inserting one can change later
  // results.
  void configurationIsValidated() {
    ScriptedCard card;
    AnalogDevice dev;
    // The rates are passed by address and therefore need variables. 600000 lies above the accepted
    // range, while other tests here run at 500000.
    double rate = 10000.0, reserved = 0.0, tooFast = 600000.0;
    const std::vector<Case> cases = {
        {"start before configuration",
         [](int32_t h) { return Mv_Start_Acquisition(h, 2); },
         MV_ERR_NOT_CONFIGURED},
        {"gendemo's channel",
         [](int32_t h) { return Mv_Config_Acquisition(h, 0, 0, 0, 1); }, MV_OK},
        {"start before timing",
         [](int32_t h) { return Mv_Start_Acquisition(h, 2); },
         MV_ERR_NOT_CONFIGURED},
        {"mode 1",
         [](int32_t h) { return Mv_Config_Acquisition(h, 1, 0, 0, 1); },
         MV_ERR_INVALID_MODE},
        {"range 1",
         [](int32_t h) { return Mv_Config_Acquisition(h, 0, 1, 0, 1); },
         MV_ERR_INVALID_ARGUMENT},
        {"channel 8",
         [](int32_t h) { return Mv_Config_Acquisition(h, 0, 0, 8, 1); },
         MV_ERR_INVALID_CHANNEL},
        {"enable 2",
         [](int32_t h) { return Mv_Config_Acquisition(h, 0, 0, 0, 2); },
         MV_ERR_INVALID_ARGUMENT},
        {"rate too high",
         [&](int32_t h) {
           // The lambda captures by reference, so the variables must live until the loop over the
           // cases has run.
           return Mv_Config_Timing_Acquisition(h, &tooFast, &reserved);
         },
         MV_ERR_INVALID_RATE},
        {"rate null",
         [](int32_t h) {
           return Mv_Config_Timing_Acquisition(h, nullptr, nullptr);
         },
         MV_ERR_NULL_POINTER},
        {"gendemo's rate",
         [&](int32_t h) {
           return Mv_Config_Timing_Acquisition(h, &rate, &reserved);
         },
         MV_OK},
        {"start mode 1", [](int32_t h) { return Mv_Start_Acquisition(h, 1); },
         MV_ERR_INVALID_MODE},
        {"no callback",
         [](int32_t h) {
           // The bad requests come before the acquisition is started, and their argument errors
           // are still the ones reported.
           return Mv_Start_Buffer_Data_Request_Sync(h, nullptr, -1,
                                                    kBlockLength, nullptr);
         },
         MV_ERR_NULL_POINTER},
        {"block of 0",
         [](int32_t h) {
           return Mv_Start_Buffer_Data_Request_Sync(h, record, -1, 0, nullptr);
         },
         MV_ERR_INVALID_ARGUMENT},
        {"block over capacity",
         [](int32_t h) {
           // One more than 1048576, the number of samples the buffer holds; such a block could
           // never fill.
           return Mv_Start_Buffer_Data_Request_Sync(h, record, -1,
                                                    (1u << 20) + 1, nullptr);
         },
         MV_ERR_INVALID_ARGUMENT},
        {"mask without channel 0",
         [](int32_t h) {
           // Mask 2 is binary 10, which selects channel 1 alone, while the earlier row enabled
           // channel 0.
           return Mv_Start_Buffer_Data_Request_Sync(h, record, 2, kBlockLength,
                                                    nullptr);
         },
         MV_ERR_INVALID_CHANNEL},
        {"gendemo's start",
         [](int32_t h) { return Mv_Start_Acquisition(h, 2); }, MV_OK},
        {"start again", [](int32_t h) { return Mv_Start_Acquisition(h, 2); },
         MV_ERR_ALREADY_RUNNING},
        {"configure while running",
         [](int32_t h) { return Mv_Config_Acquisition(h, 0, 0, 1, 1); },
         MV_ERR_ALREADY_RUNNING},
        {"gendemo's request",
         [](int32_t h) {
           return Mv_Start_Buffer_Data_Request_Sync(h, record, -1, kBlockLength,
                                                    nullptr);
         },
         MV_OK},
        {"request again",
         [](int32_t h) {
           // A second request is refused and does not replace the first.
           return Mv_Start_Buffer_Data_Request_Sync(h, record, -1, kBlockLength,
                                                    nullptr);
         },
         MV_ERR_ALREADY_RUNNING},
        {"status null",
         [](int32_t h) { return Mv_Get_Buffer_Status(h, nullptr); },
         MV_ERR_NULL_POINTER},
    };
    // The rows run in table order, and QVERIFY2 leaves the function at the first mismatch, so no
    // later row is judged on a state it does not expect.
    for (const Case &c : cases)
      QVERIFY2(c.call(dev.h) == c.expected, c.name);
    // Stops succeed also when nothing runs.
    for (int round = 0; round < 2; ++round) {
      // The first round ends the request and acquisition the table left running; the second finds
      // both already stopped.
      QCOMPARE(Mv_Stop_Buffer_Data_Request(dev.h), 0);
      QCOMPARE(Mv_Stop_Acquisition(dev.h), 0);
    }
  }

  void blocksArriveWhenTheirLastSampleIsAcquired() {
    ScriptedCard card;
    AnalogDevice dev;
    // The signal's values are kind, amplitude, offset, frequency and seed. For a constant the
    // offset is the level, here 1000.
    QCOMPARE(mvsim::setInputSignal(dev.h, {"constant", 0, 1000, 0, 1}), 0);
    QCOMPARE(startAcquisition(dev, 10000.0, 1000), 0);
    // One sample per 100 us from the start on: sample 999 at 99.9 ms.
    mvsim::advanceMs(99.8);
    // Sample 0 is taken at the start itself, so at 99.8 ms samples 0 to 998 are in: 999 of them,
    // one short of a block.
    QCOMPARE(recorder.blocks.size(), size_t(0));
    QCOMPARE(bufferStatus(dev.h), 999u);
    mvsim::advanceMs(0.1);
    QCOMPARE(recorder.blocks.size(), size_t(1));
    // The block's samples leave the buffer when it is delivered.
    QCOMPARE(bufferStatus(dev.h), 0u);
    // The clock now stands at 349.9 ms, so samples 0 to 3499 exist: three blocks of 1000 and 500
    // still waiting.
    mvsim::advanceMs(250);
    QCOMPARE(recorder.blocks.size(), size_t(3));
    QCOMPARE(bufferStatus(dev.h), 500u);
    for (uint32_t i = 0; i < 3; ++i) {
      const Block &b = recorder.blocks[i];
      QCOMPARE(b.number, i + 1); // first value: the block's number
      QCOMPARE(b.lost, 0u);      // second value: samples lost before it
      QCOMPARE(b.samples, std::vector<uint32_t>(1000, 1000));
    }
    const mvsim::InputState state = dev.input();
    // The total counts delivered and waiting samples alike: 3 * 1000 + 500.
    QCOMPARE(state.acquired, uint64_t(3500));
    QCOMPARE(state.blocksDelivered, uint64_t(3));
  }

  void testSignalKinds_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("offset");
    // Samples 0, 25, 50, 75 at 10 kHz: quarter periods of a 100 Hz sine.
    QTest::addColumn<std::vector<uint32_t>>("expected");
    // A 100 Hz period is 100 samples at 10 kHz, so the four indexes meet sine values 0, 1, 0 and
    // -1: 2048, 2048 + 1000, 2048, 2048 - 1000.
    QTest::newRow("sine") << "sine" << 1000.0 << 2048.0
                          << std::vector<uint32_t>{2048, 3048, 2048, 1048};
    // The amplitude of 500 must have no effect on a constant.
    QTest::newRow("constant") << "constant" << 500.0 << 1234.0
                              << std::vector<uint32_t>{1234, 1234, 1234, 1234};
    // 2048 + 3000 = 5048 is limited to 4095 and 2048 - 3000 = -952 to 0; the codes must not wrap
    // around.
    QTest::newRow("clipped sine") << "sine" << 3000.0 << 2048.0
                                  << std::vector<uint32_t>{2048, 4095, 2048, 0};
    QTest::newRow("clipped level")
        << "constant" << 0.0 << 9000.0
        << std::vector<uint32_t>{4095, 4095, 4095, 4095};
  }

  void testSignalKinds() {
    QFETCH(QString, kind);
    QFETCH(double, amplitude);
    QFETCH(double, offset);
    QFETCH(std::vector<uint32_t>, expected);
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(mvsim::setInputSignal(
                 dev.h, {kind.toStdString(), amplitude, offset, 100.0, 1}),
             0);
    QCOMPARE(startAcquisition(dev, 10000.0, 100), 0);
    // Sample 99 completes the block at 9.9 ms. Sample 100, due at 10 ms, only begins the next one,
    // so exactly one block has arrived.
    mvsim::advanceMs(10);
    QCOMPARE(recorder.blocks.size(), size_t(1));
    const std::vector<uint32_t> &s = recorder.blocks[0].samples;
    QCOMPARE((std::vector<uint32_t>{s[0], s[25], s[50], s[75]}), expected);
  }

  // Every sample of a sine is offset + amplitude * sin(2 pi f t) rounded,
  // also where that value lies at a half-way point between two codes: for
  // sines whose samples repeat within a few periods (the default 50 Hz
  // every 10,000 samples, 1250 Hz every 400, 1562.5 Hz every 320) and ones
  // that do not, started at several phases, after a day and after a year.
  void sineSamplesAreTheRoundedSine_data() {
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<qint64>("startNs");
    struct Shape {
      const char *name;
      double amplitude, offset, frequency;
    };
    // The shapes aim at rounding. With amplitude 0 and offset 2047.5 every sample is a tie and
    // must become 2048. At 1250 Hz, 400 samples make a period, and from phase 0 samples 0 and 100
    // give 2047.5 and 2049.5. Without a frequency the sine stays 0 and 1234.5 becomes 1235.
    const Shape shapes[] = {
        {"default", 1000.0, 2048.0, 50.0},
        {"every value half-way", 0.0, 2047.5, 50.0},
        {"many half-way values", 2.0, 2047.5, 1250.0},
        {"half-hertz steps, half-way offset", 1500.25, 2000.5, 1562.5},
        {"odd frequency", 1999.75, 2047.25, 12345.678},
        {"clipped, fast", 1e6, -3.5, 99999.5},
        {"no frequency", 1000.0, 1234.5, 0.0},
    };
    // The start times shift the sampling grid against the sine, and the large ones make the cycle
    // count large: 50 Hz over a year is about 1.6 billion cycles, of which only the fraction
    // matters.
    const std::pair<const char *, qint64> phases[] = {
        {"at 0", 0},
        {"at 1.234567 ms", 1'234'567},
        {"after a day", 86'400'000'000'000},
        {"after a year and 7 us", 31'536'000'000'007'000},
    };
    for (const Shape &shape : shapes) {
      for (const auto &[phase, start] : phases)
        QTest::addRow("%s, %s", shape.name, phase)
            << shape.amplitude << shape.offset << shape.frequency << start;
    }
  }

  void sineSamplesAreTheRoundedSine() {
    QFETCH(double, amplitude);
    QFETCH(double, offset);
    QFETCH(double, frequency);
    QFETCH(qint64, startNs);
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(
        mvsim::setInputSignal(dev.h, {"sine", amplitude, offset, frequency, 1}),
        0);
    // The clock moves before the acquisition starts, because the sine follows the card's time and
    // not the time since the start.
    mvsim::advanceNs(startNs);
    // 200000 samples at 500 kHz last 400 ms, so the 10,000-sample repeat of the 50 Hz sine is
    // passed 20 times.
    constexpr uint32_t kSamples = 200000;
    const int64_t start = mvsim::nowNs();
    QCOMPARE(startAcquisition(dev, 500000.0, kSamples), 0);
    mvsim::advanceMs(400);
    QCOMPARE(recorder.blocks.size(), size_t(1));
    const std::vector<uint32_t> &s = recorder.blocks[0].samples;
    int mismatches = 0;
    for (uint32_t k = 0; k < kSamples; ++k) {
      // Samples are 2000 ns apart at 500 kHz. The time is added up in whole nanoseconds and turned
      // into seconds only at the end, so no error builds up from sample to sample.
      const double cycles =
          frequency * (static_cast<double>(start + 2000 * int64_t(k)) / 1e9);
      // Dropping the whole cycles keeps the sine's argument within one turn, where it loses no
      // digits to a huge angle.
      const double value =
          offset + amplitude * std::sin(2 * std::numbers::pi *
                                        (cycles - std::floor(cycles)));
      // std::round takes ties away from zero. Clamping has to come before the cast, as converting
      // a negative double to an unsigned type is undefined.
      const auto expected =
          static_cast<uint32_t>(std::clamp(std::round(value), 0.0, 4095.0));
      // Each mismatch is counted, but only the first four are printed.
      if (s[k] != expected && ++mismatches < 5)
        qWarning("sample %u: %u, expected %u", k, s[k], expected);
    }
    QCOMPARE(mismatches, 0);
  }

  void noiseIsBoundedAndRepeatsWithItsSeed() {
    std::vector<std::vector<uint32_t>> runs;
    // Equal seeds must give equal runs and a different seed another one. Every pass makes a new
    // card, so the noise starts from its seed again.
    for (uint64_t seed : {7, 7, 8}) {
      ScriptedCard card;
      AnalogDevice dev;
      // init() runs once for the whole function, so each pass has to clear the blocks of the one
      // before.
      recorder = {};
      QCOMPARE(mvsim::setInputSignal(dev.h, {"noise", 100, 1000, 0, seed}), 0);
      QCOMPARE(startAcquisition(dev, 10000.0, 10000), 0);
      mvsim::advanceMs(1000);
      QCOMPARE(recorder.blocks.size(), size_t(1));
      runs.push_back(recorder.blocks[0].samples);
      const auto [low, high] =
          std::minmax_element(runs.back().begin(), runs.back().end());
      // Offset 1000 and amplitude 100 allow codes 900 to 1100. A spread above 150 out of the
      // possible 200 shows that the range is really used.
      QVERIFY(*low >= 900 && *high <= 1100 && *high - *low > 150);
      // For values spread evenly over that range, the mean of 10000 samples typically strays by
      // about 0.6, so 3 leaves ample room.
      QVERIFY(std::abs(recorder.blocks[0].mean() - 1000.0) < 3.0);
    }
    QCOMPARE(runs[0], runs[1]);
    QVERIFY(runs[0] != runs[2]);
  }

  void invalidSignalsAreRefused() {
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(mvsim::setInputSignal(dev.h, {"ramp", 1, 1, 1, 1}),
             int(MV_ERR_INVALID_ARGUMENT));
    QCOMPARE(mvsim::setInputSignal(dev.h, {"sine", -1, 1, 1, 1}),
             int(MV_ERR_INVALID_ARGUMENT));
    QCOMPARE(mvsim::setInputSignal(dev.h, {"sine", 1, std::nan(""), 1, 1}),
             int(MV_ERR_INVALID_ARGUMENT));
    // Here the handle is the wrong part: no device was opened under that number.
    QCOMPARE(mvsim::setInputSignal(dev.h + 100, {}),
             int(MV_ERR_INVALID_HANDLE));
  }

  void signalComesFromTheDeviceConfiguration_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<uint32_t>("sample");
    // The first sample is taken at time 0, where the sine is 0, so the sine rows read their
    // offset.
    QTest::newRow("default") << "" << 0 << 2048u;
    QTest::newRow("constant")
        << R"(input = { kind = "constant", offset = 777 })" << 0 << 777u;
    QTest::newRow("whole numbers")
        << R"(input = { kind = "sine", offset = 100, amplitude = 5 })" << 0
        << 100u;
    // Rows that expect an error end before sampling, so their sample value is not used.
    QTest::newRow("unknown kind")
        << R"(input = { kind = "ramp" })" << int(MV_ERR_CONFIG) << 0u;
    QTest::newRow("text amplitude")
        << R"(input = { amplitude = "big" })" << int(MV_ERR_CONFIG) << 0u;
    QTest::newRow("not a table") << R"(input = 5)" << int(MV_ERR_CONFIG) << 0u;
    // Numbers beyond their ranges would turn the samples into NaN.
    QTest::newRow("highest frequency")
        << R"(input = { frequency = 1e6 })" << 0 << 2048u;
    // Multiplied by 2 pi this exceeds the largest double, about 1.8e308, and becomes infinite.
    QTest::newRow("frequency 1e308")
        << R"(input = { frequency = 1e308 })" << int(MV_ERR_CONFIG) << 0u;
    QTest::newRow("amplitude NaN")
        << R"(input = { amplitude = nan })" << int(MV_ERR_CONFIG) << 0u;
    QTest::newRow("offset -inf")
        << R"(input = { offset = -inf })" << int(MV_ERR_CONFIG) << 0u;
  }

  void signalComesFromTheDeviceConfiguration() {
    QFETCH(QString, input);
    QFETCH(int, code);
    QFETCH(uint32_t, sample);
    ScriptedCard card(
        "[[device]]\nname = \"EXAM_GENERATE\"\ntype = \"MV-MF01\"\n" +
        input.toStdString() + "\n");
    // A bad input table is not reported when the card is set up, nor when the device opens, but by
    // the first configuration of the input.
    QCOMPARE(card.configError(), std::string());
    AnalogDevice dev;
    QCOMPARE(dev.openCode, 0);
    QCOMPARE(Mv_Config_Acquisition(dev.h, 0, 0, 0, 1), code);
    if (code != 0) {
      // The box's text says which line and key, as the terminal does.
      char caption[MV_ERROR_TEXT_SIZE], text[MV_ERROR_TEXT_SIZE];
      Mv_Get_ErrorMessage(code, caption, text);
      QVERIFY2(QString::fromUtf8(text).contains("config:4: device.input"),
               text);
      return;
    }
    QCOMPARE(startAcquisition(dev, 10000.0, 1), 0);
    // Advancing by 0 lets the card deliver what is already due: sample 0 belongs to the moment of
    // the start and fills a block of one.
    mvsim::advanceMs(0);
    QCOMPARE(recorder.blocks.size(), size_t(1));
    QCOMPARE(recorder.blocks[0].samples[0], sample);
  }

  void channel0ReadsBackThePlayingOutput() {
    ScriptedCard card;
    AnalogDevice dev;
    const std::vector<uint32_t> table = sineTable(kBlockLength);
    // A level of its own, so that the test signal can be told apart from the output in what is
    // read back.
    QCOMPARE(mvsim::setInputSignal(dev.h, {"constant", 0, 1500, 0, 1}), 0);
    QCOMPARE(dev.configureInput(10000.0), 0);
    // gendemo's order with both directions: the output, armed to start with
    // the acquisition (mode's last value 1), then the acquisition.
    QCOMPARE(dev.configureOutput(10000.0, 0, 1), 0);
    QCOMPARE(dev.offer(table.data(), kBlockLength), int64_t(kBlockLength));
    mvsim::advanceMs(200);
    QCOMPARE(Mv_Start_Generating(dev.h), 0);
    QVERIFY(dev.output().armed);
    // A second passes and the level must not drop: an armed output plays nothing until the
    // acquisition starts.
    mvsim::advanceMs(1000);
    QCOMPARE(dev.status(MV_GEN_STATUS_BUFFER_LEVEL),
             int64_t(kBlockLength)); // waits
    QCOMPARE(Mv_Start_Acquisition(dev.h, 2), 0);
    QCOMPARE(Mv_Start_Buffer_Data_Request_Sync(dev.h, record, -1, kBlockLength,
                                               nullptr),
             0);
    // The second table keeps the output supplied for 20.48 s in all, so it is still playing when
    // the first input block ends at 10.24 s.
    QCOMPARE(dev.offer(table.data() + 0, kBlockLength), int64_t(kBlockLength));
    mvsim::advanceMs(10240);
    // Same clock, same start: input sample k is output sample k.
    QCOMPARE(recorder.blocks.size(), size_t(1));
    QVERIFY(recorder.blocks[0].samples ==
            std::vector<uint32_t>(table.begin(), table.begin() + kBlockLength));
    QVERIFY(std::abs(recorder.blocks[0].mean() - 2047.0) < 5.0);
    // Once the output stops, the input measures the test signal again.
    QCOMPARE(Mv_Stop_Generating(dev.h), 0);
    mvsim::advanceMs(10240);
    QCOMPARE(recorder.blocks.size(), size_t(2));
    // Only the last sample is compared; it is taken long after the stop, whereas the block's first
    // one falls on the very moment of it.
    QCOMPARE(recorder.blocks[1].samples.back(), 1500u);
  }

  // Every sample read back, against the output's timing worked out here:
  // input tick k at k * inPeriod reads output position
  // (k * inPeriod - delay) / outPeriod once the output plays, and the test
  // signal before it starts and after its queue ran dry. Acquired in uneven
  // steps, so runs end anywhere.
  void loopbackFollowsTheOutputSampleBySample_data() {
    QTest::addColumn<int>("inPeriodNs");
    QTest::addColumn<int>("outPeriodNs");
    QTest::addColumn<bool>("repeated");
    QTest::addColumn<int>("delayMs"); // 0: armed to start with the input
    QTest::addColumn<uint32_t>("tableLength");
    QTest::addColumn<int>("inputChannels"); // 0, 0-1 or 0-2 scanned
    QTest::addColumn<uint32_t>("blockLength");
    QTest::addColumn<int>("blocks");
    // 100000 samples are read but the table has 30000, so the remaining 70000 must be the test
    // signal.
    QTest::newRow("same rate, queue runs dry")
        << 10000 << 10000 << false << 0 << 30000u << 1 << 50000u << 2;
    // The output plays from 7 ms to 337 ms (100000 * 3.3 us) within 600 ms of input, so the test
    // signal appears both before and after it.
    QTest::newRow("output slower, starts later")
        << 2000 << 3300 << false << 7 << 100000u << 1 << 100000u << 3;
    QTest::newRow("output faster, table loops")
        << 10000 << 3300 << true << 0 << 7001u << 1 << 40000u << 2;
    QTest::newRow("two channels, table loops, starts later")
        << 2000 << 2000 << true << 3 << 5000u << 2 << 100000u << 2;
    // 1,200,000 samples pass through a buffer of 1048576. That size is not a multiple of 3, so one
    // tick's three samples need not end where the buffer does.
    QTest::newRow("three channels across the buffer's end")
        << 2000 << 2000 << true << 0 << 4096u << 3 << 300000u << 4;
  }

  void loopbackFollowsTheOutputSampleBySample() {
    QFETCH(int, inPeriodNs);
    QFETCH(int, outPeriodNs);
    QFETCH(bool, repeated);
    QFETCH(int, delayMs);
    QFETCH(uint32_t, tableLength);
    QFETCH(int, inputChannels);
    QFETCH(uint32_t, blockLength);
    QFETCH(int, blocks);
    constexpr uint32_t kSignal = 1500;
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(mvsim::setInputSignal(dev.h, {"constant", 0, kSignal, 0, 1}), 0);
    std::vector<uint32_t> table(tableLength);
    // The i / 3 term keeps the table from repeating every 4096 entries: entry 4096 is 1365 while
    // entry 0 is 0, so a read shifted by that much is noticed.
    for (uint32_t i = 0; i < tableLength; ++i)
      table[i] = (i * 7 + i / 3) % (MV_SAMPLE_CODE_MAX + 1);
    double reserved = 0.0;
    double outRate = 1e9 / outPeriodNs;
    double inRate = 1e9 / inPeriodNs;
    for (int32_t c = 0; c < 2; ++c)
      QCOMPARE(Mv_Config_Generating(dev.h, c, 0, c, 1), 0);
    QCOMPARE(Mv_Config_Timing_Generating(dev.h, &outRate, &reserved), 0);
    // With no delay the output is armed and waits for the acquisition; otherwise it starts on its
    // own call further down.
    QCOMPARE(Mv_Config_Generating_Mode(dev.h, 2, repeated, delayMs == 0), 0);
    QCOMPARE(dev.offer(table), int64_t(tableLength));
    for (int32_t c = 0; c < inputChannels; ++c)
      QCOMPARE(Mv_Config_Acquisition(dev.h, 0, 0, c, 1), 0);
    QCOMPARE(Mv_Config_Timing_Acquisition(dev.h, &inRate, &reserved), 0);
    if (delayMs == 0)
      QCOMPARE(Mv_Start_Generating(dev.h), 0);
    QCOMPARE(Mv_Start_Acquisition(dev.h, 2), 0);
    QCOMPARE(Mv_Start_Buffer_Data_Request_Sync(dev.h, record, -1, blockLength,
                                               nullptr),
             0);
    if (delayMs > 0) {
      mvsim::advanceMs(delayMs);
      QCOMPARE(Mv_Start_Generating(dev.h), 0);
    }
    const uint64_t total = uint64_t{blockLength} * blocks;
    // One tick more than needed, so the last sample is surely due. For 100000 ticks of 10000 ns
    // this gives 1000.01 ms.
    const double spanMs = 1e-6 * inPeriodNs * (total / inputChannels + 1);
    // Counting begins at delayMs because that time has already passed. A step of 3.7 ms is about
    // 1121.2 output samples of 3300 ns, so steps end inside an output sample. The overshoot is at
    // most one step, too short for an extra block.
    for (double ms = delayMs; ms < spanMs; ms += 3.7) {
      mvsim::advanceMs(3.7);
      bufferStatus(dev.h); // brings the input up to now
    }
    QCOMPARE(recorder.blocks.size(), size_t(blocks));
    const int64_t delayNs = int64_t{delayMs} * 1000000;
    // Computes the code that one channel must read at one tick. Outputs 0 and 1 play the same
    // table, so input channels 0 and 1 expect the same value, while channel 2 has no output behind
    // it and reads the test signal.
    auto expected = [&](uint64_t tick, int channel) -> uint32_t {
      const int64_t t = static_cast<int64_t>(tick) * inPeriodNs;
      // A later start comes after the samples due at that moment.
      if (channel > 1 || t < delayNs || (delayMs > 0 && t == delayNs))
        return kSignal;
      // The division rounds down because an output sample holds until the next one. With periods
      // of 2000 and 3300 ns and a 7 ms delay, tick 3502 is 4000 ns after the start and reads
      // position 1. Earlier times have already returned, so the difference is not negative here.
      const uint64_t position = static_cast<uint64_t>(t - delayNs) /
                                static_cast<uint64_t>(outPeriodNs);
      if (repeated)
        return table[position % tableLength];
      return position < tableLength ? table[position] : kSignal;
    };
    uint64_t mismatches = 0;
    QString first;
    for (uint64_t i = 0; i < total; ++i) {
      const uint32_t got =
          recorder.blocks[i / blockLength].samples[i % blockLength];
      // The channels of one tick lie next to each other in the stream: with three channels, sample
      // 7 is channel 1 of tick 2.
      const uint64_t tick = i / inputChannels;
      const int channel = static_cast<int>(i % inputChannels);
      // The text is built for the first mismatch only; the others are just counted.
      if (got != expected(tick, channel) && mismatches++ == 0)
        first = QString("sample %1 (tick %2, channel %3): %4, expected %5")
                    .arg(i)
                    .arg(tick)
                    .arg(channel)
                    .arg(got)
                    .arg(expected(tick, channel));
    }
    QVERIFY2(mismatches == 0, qPrintable(first));
  }

  void overrunDropsTheOldestSamplesAndIsReportedOnce() {
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(dev.configureInput(100000.0), 0);
    QCOMPARE(Mv_Start_Acquisition(dev.h, 2), 0);
    // Nobody takes the samples: after 1048576 of them the buffer is full.
    mvsim::advanceMs(10485.75);
    // Sample 1048575 is due at exactly 10485.75 ms, so the buffer is full but nothing is lost. An
    // overrun would have made bufferStatus() return 0xFFFFFFFF.
    QCOMPARE(bufferStatus(dev.h), 1u << 20);
    // Another 6,000,000 samples at 100 kHz, each pushing out an old one.
    mvsim::advanceMs(60000);
    uint32_t level = 0;
    // The overrun code does not keep the level from being written. The next call returns 0 again,
    // as the report is given once.
    QCOMPARE(Mv_Get_Buffer_Status(dev.h, &level), int(MV_ERR_OVERRUN));
    QCOMPARE(level, 1u << 20);
    QCOMPARE(Mv_Get_Buffer_Status(dev.h, &level), 0);
    const uint64_t lost = dev.input().samplesLost;
    QCOMPARE(lost, uint64_t(6'000'000));
    // The first block reports the loss.
    QCOMPARE(
        Mv_Start_Buffer_Data_Request_Sync(dev.h, record, -1, 1000, nullptr), 0);
    mvsim::advanceMs(0);
    // 1048576 waiting samples make 1048 blocks of 1000; the other 576 stay in the buffer.
    QCOMPARE(recorder.blocks.size(), size_t(1048));
    // Reading the status above cleared its overrun code but not this count, which goes out with
    // the first block and is 0 from the second on.
    QCOMPARE(recorder.blocks[0].lost, 6'000'000u);
    QCOMPARE(recorder.blocks[1].lost, 0u);
  }

  void stoppingEndsDelivery_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("stop request") << "request";
    QTest::newRow("stop acquisition") << "acquisition";
    QTest::newRow("close") << "close";
    QTest::newRow("stop request inside the callback") << "request inside";
    QTest::newRow("close inside the callback") << "close inside";
  }

  void stoppingEndsDelivery() {
    QFETCH(QString, how);
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(startAcquisition(dev, 10000.0, 100), 0);
    const int32_t h = dev.h;
    // Each way of stopping is chosen by the start of the row's name, so the "inside" rows share
    // these calls. QCOMPARE leaves only this lambda when it fails.
    auto stop = [how, h] {
      if (how.startsWith("request"))
        QCOMPARE(Mv_Stop_Buffer_Data_Request(h), 0);
      else if (how.startsWith("acquisition"))
        QCOMPARE(Mv_Stop_Acquisition(h), 0);
      else
        QCOMPARE(Mv_Close_Driver(h), 0);
    };
    if (how.endsWith("inside")) {
      // Stopping from within the second block must keep a third from arriving, though 1000 ms
      // would be enough for 100 blocks.
      recorder.alsoDo = [&] {
        if (recorder.blocks.size() == 2)
          stop();
      };
      mvsim::advanceMs(1000);
    } else {
      // Blocks end at 9.9 and 19.9 ms, so at 25 ms two have arrived and a third is partly filled;
      // that part must not be delivered after the stop.
      mvsim::advanceMs(25);
      stop();
      mvsim::advanceMs(1000);
    }
    QCOMPARE(recorder.blocks.size(), size_t(2));
    // After a close the handle is gone, so the state is checked only in the other cases. Stopping
    // the acquisition alone must end the request too.
    if (how.startsWith("close"))
      dev.openCode = -1; // already closed
    else
      QVERIFY(!dev.input().requestActive);
  }

  void scriptedBlocksGoThroughTheCallback() {
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(mvsim::deliverInputBlock(dev.h, {1, 2, 4}),
             int(MV_ERR_NOT_RUNNING));
    // The clock does not move in this test, so no block of the requested length fills and only the
    // scripted ones arrive.
    QCOMPARE(startAcquisition(dev, 10000.0, kBlockLength), 0);
    QCOMPARE(mvsim::deliverInputBlock(dev.h, {1, 2, 4}), 0);
    // An empty block still reaches the callback and takes a number, and a scripted block need not
    // have the requested length.
    QCOMPARE(mvsim::deliverInputBlock(dev.h, {}), 0);
    QCOMPARE(recorder.blocks.size(), size_t(2));
    QCOMPARE(recorder.blocks[0].samples, (std::vector<uint32_t>{1, 2, 4}));
    QCOMPARE(recorder.blocks[1].number, 2u);
    QVERIFY(recorder.blocks[1].samples.empty());
    QCOMPARE(Mv_Stop_Buffer_Data_Request(dev.h), 0);
    // The acquisition is still running here; it is the ended request that makes the call fail.
    QCOMPARE(mvsim::deliverInputBlock(dev.h, {1}), int(MV_ERR_NOT_RUNNING));
  }
};

// Provides a main() without a GUI application. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(AnalogInputTest)
#include "tst_analog_input.moc"
