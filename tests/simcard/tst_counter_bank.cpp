// The simulated card's counter bank in virtual time: counting at the
// configured rates, modes and ranges, latched and live readings, presets,
// parameters that wait for their save, and the codes for bad arguments.
#include <QTest>
#include <functional>

#include "ScriptedCard.h"
#include "morvik_vez01.h"

using namespace mvsim;

// Lets the data table of badArgumentsGetCodes carry a callable in a column: addColumn and QFETCH
// need the type known to Qt's meta-type system.
Q_DECLARE_METATYPE(std::function<int32_t(int32_t)>)

namespace {

// The largest uint32_t value. A range names the highest value a counter reaches, so a counter with
// this range has 2^32 different values.
constexpr uint32_t kFullRange = 4294967295u;

// EXAM_COUNTER opened on a fresh card in virtual time (at card time 0).
class CounterDevice {
public:
  // A QCOMPARE that fails here only leaves the constructor. The test body still runs, with h
  // possibly 0, so the first failure reported is the one to read.
  explicit CounterDevice(const std::string &toml = {}) : card(toml) {
    QCOMPARE(card.configError(), std::string());
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), 0);
  }
  // Runs before the member card is destroyed, so the device is closed while its card still exists.
  // The result is not checked, because one row of badArgumentsGetCodes has already closed the
  // handle.
  ~CounterDevice() { Mv_Close_Driver(h); }

  // Starting only marks a counter; the single save commits the marks together. Virtual time stands
  // still between these calls, so the 24 counters start at the same card time.
  void startAll() {
    for (int32_t n = 0; n < 24; ++n)
      QCOMPARE(Mv_Start_Counter(h, n), 0);
    QCOMPARE(Mv_Save_StartStop_Counter(h), 0);
  }
  // Sets the pairs in list order, then commits them with one save. The save takes no counter
  // number: it covers whatever is waiting on the device.
  void setParameters(int32_t counter,
                     std::initializer_list<std::pair<int32_t, int32_t>> list) {
    for (const auto &[parameter, value] : list)
      QCOMPARE(Mv_Set_Counter_Parameters(h, counter, parameter, value), 0);
    QCOMPARE(Mv_Save_Counter_Parameters(h), 0);
  }
  uint32_t live(int32_t counter) {
    uint32_t value = 0xDEADBEEF;
    // On failure QCOMPARE executes a plain return, which does not compile in a function that
    // returns a value, so it sits in a lambda returning void. The start value matches no expected
    // reading, so a call that succeeds without writing is still noticed.
    [&] { QCOMPARE(Mv_Get_Counter(h, counter, &value, 0, 0), 0); }();
    return value;
  }
  uint32_t latched(int32_t counter) {
    uint32_t value = 0xDEADBEEF;
    [&] { QCOMPARE(Mv_Get_Counter(h, counter, &value, 1, 0), 0); }();
    return value;
  }

  ScriptedCard card;
  int32_t h = 0;
};

} // namespace

class CounterBankTest : public QObject {
  Q_OBJECT

private slots:
  void countersCountOnlyOnceTheStartIsSaved() {
    CounterDevice device;
    for (int32_t n = 0; n < 24; ++n)
      QCOMPARE(Mv_Start_Counter(device.h, n), 0);
    // This second must leave no trace in the readings. If marked counters already ran, counter 0
    // would show 35 at the end and not 25.
    device.card.advanceMs(1000);
    QCOMPARE(device.live(23), 0u); // marked, not yet committed
    QCOMPARE(Mv_Save_StartStop_Counter(device.h), 0);
    device.card.advanceMs(2500);
    // One load latches the whole bank, so the loop compares values from the same moment: 2.5 s
    // give 25 for counter 0 and 600 for counter 23.
    QCOMPARE(Mv_Load_Counter(device.h, 0), 0);
    // The default input of counter n sends (n + 1) * 10 pulses a second.
    for (int32_t n = 0; n < 24; ++n)
      QCOMPARE(device.latched(n), uint32_t(25 * (n + 1)));
  }

  void ratesComeFromTheConfiguration() {
    // The list may be shorter than the bank, and rates may be fractions: 0.5 pulses a second over
    // 4 s make 2. Counter 2 keeps its default of 30 a second, hence 120.
    CounterDevice device("[[device]]\nname = \"EXAM_COUNTER\"\n"
                         "type = \"MV-CT24\"\ncounter_rates = [1000, 0.5]\n");
    device.startAll();
    device.card.advanceMs(4000);
    QCOMPARE(device.live(0), 4000u);
    QCOMPARE(device.live(1), 2u);
    QCOMPARE(device.live(2), 120u); // not listed: the default
  }

  void wrongRateSettingsAreRefused_data() {
    QTest::addColumn<QString>("setting");
    QTest::newRow("negative rate") << "counter_rates = [-1]";
    QTest::newRow("text") << "counter_rates = [\"fast\"]";
    // 24 repeats and a final 1 make one rate more than there are counters.
    QTest::newRow("25 rates")
        << "counter_rates = [" + QString("1, ").repeated(24) + "1]";
    QTest::newRow("queue of 0") << "irq_queue = 0";
    QTest::newRow("gate of 0 ms") << "gate_period_ms = 0";
  }
  void wrongRateSettingsAreRefused() {
    QFETCH(QString, setting);
    // CounterDevice cannot be used here, since its constructor expects the opening to succeed. The
    // bad setting shows as the code returned when the device is opened.
    ScriptedCard card("[[device]]\nname = \"EXAM_COUNTER\"\n"
                      "type = \"MV-CT24\"\n" +
                      setting.toStdString() + "\n");
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), int(MV_ERR_CONFIG));
  }

  void latchedReadingsHoldTheValueOfTheLoad() {
    CounterDevice device;
    QCOMPARE(device.latched(0), 0u); // nothing latched yet
    device.startAll();
    device.card.advanceMs(1000);
    QCOMPARE(Mv_Load_Counter(device.h, 0), 0);
    device.card.advanceMs(1000);
    // Still the value at 1 s, although the counter has gone on for another second; the live
    // reading below has reached 20.
    QCOMPARE(device.latched(0), 10u);
    QCOMPARE(device.latched(23), 240u);
    QCOMPARE(device.live(0), 20u);
    QCOMPARE(device.live(23), 480u);
  }

  void stoppedCountersKeepTheirValue() {
    CounterDevice device;
    device.startAll();
    device.card.advanceMs(1000);
    // Like a start, a stop is only a mark until the save. No card time passes between the two, so
    // counter 0 stays at exactly 10.
    QCOMPARE(Mv_Stop_Counter(device.h, 0), 0);
    QCOMPARE(Mv_Start_Counter(device.h, 1), 0); // already running: no change
    QCOMPARE(Mv_Save_StartStop_Counter(device.h), 0);
    device.card.advanceMs(1000);
    QCOMPARE(device.live(0), 10u);
    QCOMPARE(device.live(1), 40u);
    // The last mark wins.
    QCOMPARE(Mv_Start_Counter(device.h, 0), 0);
    QCOMPARE(Mv_Stop_Counter(device.h, 0), 0);
    QCOMPARE(Mv_Start_Counter(device.h, 0), 0);
    QCOMPARE(Mv_Save_StartStop_Counter(device.h), 0);
    device.card.advanceMs(500);
    // The 10 kept while stopped plus 5 pulses in 500 ms. The second spent stopped is not made up.
    QCOMPARE(device.live(0), 15u);
  }

  void setLoadsAtOnceWithMode1AndAtTheSaveWithMode0() {
    CounterDevice device;
    device.startAll();
    device.card.advanceMs(1000);
    const uint32_t thousand = 1000, zero = 0;
    QCOMPARE(Mv_Set_Counter(device.h, 0, &thousand, 1), 0);
    QCOMPARE(device.live(0), 1000u);
    // Counter 1 stands at 20 here and counts on to 30 in the next 500 ms, because a mode-0 value
    // does not disturb counting before its save.
    QCOMPARE(Mv_Set_Counter(device.h, 1, &zero, 0), 0);
    device.card.advanceMs(500);
    QCOMPARE(device.live(0), 1005u); // counts on from the loaded value
    QCOMPARE(device.live(1), 30u);   // still waiting for the save
    QCOMPARE(Mv_Save_Counter(device.h), 0);
    QCOMPARE(device.live(1), 0u);
    QCOMPARE(device.live(0), 1005u); // a save loads only mode-0 values
    device.card.advanceMs(500);
    QCOMPARE(device.live(1), 10u);
    // A save with nothing waiting changes nothing.
    QCOMPARE(Mv_Save_Counter(device.h), 0);
    // The first save used up the waiting 0. Were it still kept, this save would set the counter
    // back from 10 to 0.
    QCOMPARE(device.live(1), 10u);
  }

  void countersWrapAtTheirRange() {
    CounterDevice device;
    device.setParameters(0, {{CNT_PAR_RANGE, 99}});
    device.startAll();
    // A range of 99 gives 100 different values, so the reading is 105 modulo 100. Taking the range
    // itself as the modulus would give 6.
    device.card.advanceMs(10500); // 105 pulses: up to 99, then 0 and on to 5
    QCOMPARE(device.live(0), 5u);
    // The full 32-bit range wraps from 4294967295 to 0.
    const uint32_t nearTop = kFullRange - 4;
    // Starts at 4294967291: four pulses reach the top, the fifth gives 0 and the tenth gives 5.
    // Mode 1 replaces what the counter gathered during the first 10.5 s.
    QCOMPARE(Mv_Set_Counter(device.h, 1, &nearTop, 1), 0);
    device.card.advanceMs(500); // 10 pulses
    QCOMPARE(device.live(1), 5u);
  }

  void parametersTakeEffectAtTheirSave() {
    CounterDevice device;
    device.startAll();
    QCOMPARE(Mv_Set_Counter_Parameters(device.h, 0, CNT_PAR_RANGE, 9), 0);
    QCOMPARE(Mv_Set_Counter_Parameters(device.h, 0, CNT_PAR_MODE, 33), 0);
    device.card.advanceMs(1500);
    QCOMPARE(device.live(0), 15u); // X1, full range
    QCOMPARE(Mv_Save_Counter_Parameters(device.h), 0);
    // Range 9 means ten values, so 15 becomes 15 modulo 10 = 5; it is neither cut to 9 nor set to
    // 0.
    QCOMPARE(device.live(0), 5u); // the value is reduced into the new range
    device.card.advanceMs(100);   // X4: 4 counts per pulse
    QCOMPARE(device.live(0), 9u);
    // 25 ms are a quarter of a pulse at 10 pulses a second, and X4 counts each quarter. That one
    // count takes 9 past the range to 0.
    device.card.advanceMs(25);
    QCOMPARE(device.live(0), 0u);
  }

  void keptParametersAreCommittedBySave_data() {
    QTest::addColumn<int>("parameter");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("before");
    QTest::newRow("comparator 0") << 1 << 12345 << 0;
    // Parameters travel as int32_t, so values above 2^31 appear negative: -2 has the bits of
    // 4294967294. In the same way the default range reads as -1 in the range row.
    QTest::newRow("comparator 1 above 2^31") << 2 << -2 << 0;
    QTest::newRow("comparator 0 interrupt") << 3 << 1 << 0;
    QTest::newRow("comparator 1 interrupt") << 4 << 1 << 0;
    QTest::newRow("5") << 5 << 1 << 0;
    QTest::newRow("6") << 6 << -7 << 0;
    QTest::newRow("9") << 9 << 1 << 0;
    QTest::newRow("range") << 10 << 100000 << -1;
    QTest::newRow("mode word with option bit") << 11 << 9 << 1;
    QTest::newRow("12") << 12 << 1 << 0;
  }
  void keptParametersAreCommittedBySave() {
    QFETCH(int, parameter);
    QFETCH(int, value);
    QFETCH(int, before);
    CounterDevice device;
    QCOMPARE(Mv_Set_Counter_Parameters(device.h, 5, parameter, value), 0);
    // The script's view shows the committed parameter, so a value that is set but not saved must
    // still read as the default.
    QCOMPARE(mvsim::counterParameter(device.h, 5, parameter), before);
    QCOMPARE(Mv_Save_Counter_Parameters(device.h), 0);
    QCOMPARE(mvsim::counterParameter(device.h, 5, parameter), value);
    // The neighbouring counter keeps its default, which shows that the save commits a value only
    // to the counter it was set for.
    QCOMPARE(mvsim::counterParameter(device.h, 4, parameter), before);
  }

  // Counter 0 (10 pulses a second) counting for `ms` from `preset`.
  void modesChangeHowTheCounterCounts_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("preset");
    QTest::addColumn<int>("ms");
    QTest::addColumn<uint>("expected");
    QTest::newRow("X1") << 1 << 0u << 1000 << 10u;
    QTest::newRow("X1 with option bit 3") << 9 << 0u << 1000 << 10u;
    QTest::newRow("X2") << 17 << 0u << 1000 << 20u;
    QTest::newRow("X4") << 33 << 0u << 1000 << 40u;
    QTest::newRow("up/down counts down") << 65 << 100u << 1000 << 90u;
    // The first pulse down from 0 gives 4294967295, so the tenth gives 4294967286, which is
    // kFullRange - 9.
    QTest::newRow("up/down below 0") << 65 << 0u << 1000 << kFullRange - 9;
    QTest::newRow("count/dir up") << 81 << 100u << 1000 << 110u;
    // 89 is the count/dir word 81 plus 8. The same bit that leaves X1 counting unchanged turns the
    // direction round here.
    QTest::newRow("count/dir inverted") << 89 << 100u << 1000 << 90u;
    // The gate is open during the first half of every second.
    QTest::newRow("count/gate, 1 s") << 97 << 0u << 1000 << 5u;
    // 5 pulses from the first open half second, then 2.5 from the quarter second after the gate
    // opens again; only whole pulses show, so 7.
    QTest::newRow("count/gate, 1.25 s") << 97 << 0u << 1250 << 7u;
    QTest::newRow("count/gate, 2 s") << 97 << 0u << 2000 << 10u;
  }
  void modesChangeHowTheCounterCounts() {
    QFETCH(int, mode);
    QFETCH(uint, preset);
    QFETCH(int, ms);
    QFETCH(uint, expected);
    CounterDevice device;
    // Mode and preset are in place before the start and no card time has passed, so the whole
    // interval is counted in the tested mode.
    device.setParameters(0, {{CNT_PAR_MODE, mode}});
    const uint32_t value = preset;
    QCOMPARE(Mv_Set_Counter(device.h, 0, &value, 1), 0);
    device.startAll();
    device.card.advanceMs(ms);
    QCOMPARE(device.live(0), uint32_t(expected));
  }

  void scriptedRatesAndValues() {
    CounterDevice device;
    device.startAll();
    device.card.advanceMs(1000);
    QCOMPARE(mvsim::setCounterRate(device.h, 2, 1000), 0);
    QCOMPARE(mvsim::counterValue(device.h, 2), 30u); // keeps its value
    // 10 ms at the new 1000 pulses a second add 10 to the 30 kept. At the old rate of 30 a second
    // the reading would not have moved.
    device.card.advanceMs(10);
    QCOMPARE(device.live(2), 40u);
    QCOMPARE(mvsim::setCounterValue(device.h, 2, 7), 0);
    QCOMPARE(device.live(2), 7u);
    QCOMPARE(mvsim::counterRunning(device.h, 2), true);
    QCOMPARE(mvsim::setCounterRate(device.h, 24, 1),
             int(MV_ERR_INVALID_COUNTER));
    QCOMPARE(mvsim::setCounterRate(device.h, 2, -1), int(MV_ERR_INVALID_VALUE));
    QCOMPARE(mvsim::setCounterValue(device.h + 100, 2, 7),
             int(MV_ERR_INVALID_HANDLE));
    // The script's readers report a missing counter or parameter with an empty optional, where the
    // setters return an error code.
    QCOMPARE(mvsim::counterValue(device.h, -1), std::nullopt);
    QCOMPARE(mvsim::counterParameter(device.h, 0, 7), std::nullopt);
  }

  void badArgumentsGetCodes_data() {
    QTest::addColumn<std::function<int32_t(int32_t)>>("call");
    QTest::addColumn<int>("code");
    // Static because the lambdas run after this function has returned; it also lets them use the
    // variables without a capture and still convert to F.
    static uint32_t value = 0;
    static const uint32_t tooBig = 100001;
    using F = std::function<int32_t(int32_t)>;
    QTest::newRow("start -1")
        << F([](int32_t h) { return Mv_Start_Counter(h, -1); })
        << int(MV_ERR_INVALID_COUNTER);
    QTest::newRow("stop 24")
        << F([](int32_t h) { return Mv_Stop_Counter(h, 24); })
        << int(MV_ERR_INVALID_COUNTER);
    QTest::newRow("get 24")
        << F([](int32_t h) { return Mv_Get_Counter(h, 24, &value, 1, 0); })
        << int(MV_ERR_INVALID_COUNTER);
    QTest::newRow("set 99")
        << F([](int32_t h) { return Mv_Set_Counter(h, 99, &value, 1); })
        << int(MV_ERR_INVALID_COUNTER);
    QTest::newRow("parameter of counter 24")
        << F([](int32_t h) { return Mv_Set_Counter_Parameters(h, 24, 10, 5); })
        << int(MV_ERR_INVALID_COUNTER);
    // The numbers next to and between the accepted ones, which are 1 to 6 and 9 to 12. p is
    // captured by value, since the loop variable is gone when the call runs.
    for (int p : {0, 7, 8, 13, -1})
      QTest::addRow("parameter %d", p)
          << F([p](int32_t h) { return Mv_Set_Counter_Parameters(h, 0, p, 1); })
          << int(MV_ERR_INVALID_PARAMETER);
    // Mode words 0 and 16 lack the lowest bit, and 3 has an extra one. 49, 113 and 129 carry the
    // lowest bit, but their upper part is none of those used by the modes tested above.
    const std::pair<int, int> badValues[] = {
        {CNT_PAR_CMP0_IRQ, 2}, {CNT_PAR_CMP1_IRQ, -1}, {CNT_PAR_RANGE, 0},
        {CNT_PAR_MODE, 0},     {CNT_PAR_MODE, 16},     {CNT_PAR_MODE, 49},
        {CNT_PAR_MODE, 113},   {CNT_PAR_MODE, 129},    {CNT_PAR_MODE, 3}};
    for (const auto &[p, v] : badValues)
      QTest::addRow("parameter %d = %d", p, v) << F([p, v](int32_t h) {
        return Mv_Set_Counter_Parameters(h, 0, p, v);
      }) << int(MV_ERR_INVALID_VALUE);
    // The range has to be saved first, as a preset is judged against it: 100001 is one above the
    // new top. Only the code of the last call is returned and compared.
    QTest::newRow("preset above the range") << F([](int32_t h) {
      Mv_Set_Counter_Parameters(h, 0, CNT_PAR_RANGE, 100000);
      Mv_Save_Counter_Parameters(h);
      return Mv_Set_Counter(h, 0, &tooBig, 1);
    }) << int(MV_ERR_INVALID_VALUE);
    QTest::newRow("load mode 1")
        << F([](int32_t h) { return Mv_Load_Counter(h, 1); })
        << int(MV_ERR_INVALID_ARGUMENT);
    QTest::newRow("get latched 2")
        << F([](int32_t h) { return Mv_Get_Counter(h, 0, &value, 2, 0); })
        << int(MV_ERR_INVALID_ARGUMENT);
    QTest::newRow("get reserved 1")
        << F([](int32_t h) { return Mv_Get_Counter(h, 0, &value, 1, 1); })
        << int(MV_ERR_INVALID_ARGUMENT);
    QTest::newRow("set mode 2")
        << F([](int32_t h) { return Mv_Set_Counter(h, 0, &value, 2); })
        << int(MV_ERR_INVALID_ARGUMENT);
    QTest::newRow("get into null")
        << F([](int32_t h) { return Mv_Get_Counter(h, 0, nullptr, 1, 0); })
        << int(MV_ERR_NULL_POINTER);
    QTest::newRow("set from null")
        << F([](int32_t h) { return Mv_Set_Counter(h, 0, nullptr, 1); })
        << int(MV_ERR_NULL_POINTER);
    // device.h keeps the old number after this close, so the fixture's destructor closes the same
    // handle a second time.
    QTest::newRow("closed handle") << F([](int32_t h) {
      Mv_Close_Driver(h);
      return Mv_Save_Counter_Parameters(h);
    }) << int(MV_ERR_INVALID_HANDLE);
  }
  void badArgumentsGetCodes() {
    QFETCH(std::function<int32_t(int32_t)>, call);
    QFETCH(int, code);
    CounterDevice device;
    QCOMPARE(call(device.h), code);
    // A refused call changes nothing.
    if (code != MV_ERR_INVALID_HANDLE) {
      // The save would commit anything a refused call had left waiting, so a wrongly kept mode
      // would show in the next check. With the closed handle these calls could not succeed, hence
      // the condition.
      QCOMPARE(Mv_Save_Counter_Parameters(device.h), 0);
      QCOMPARE(mvsim::counterParameter(device.h, 0, CNT_PAR_MODE), 1);
      QCOMPARE(mvsim::counterRunning(device.h, 0), false);
    }
  }

  void aMultifunctionDeviceHasNoCounters() {
    ScriptedCard card;
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_GENERATE"), 0);
    uint32_t value = 0;
    // The arguments here are ones a counter device accepts, so the code can only come from the
    // kind of device.
    QCOMPARE(Mv_Start_Counter(h, 0), int(MV_ERR_NOT_SUPPORTED));
    QCOMPARE(Mv_Load_Counter(h, 0), int(MV_ERR_NOT_SUPPORTED));
    QCOMPARE(Mv_Get_Counter(h, 0, &value, 1, 0), int(MV_ERR_NOT_SUPPORTED));
    QCOMPARE(Mv_Save_Counter_Parameters(h), int(MV_ERR_NOT_SUPPORTED));
    QCOMPARE(mvsim::counterValue(h, 0), std::nullopt);
    QCOMPARE(Mv_Close_Driver(h), 0);
  }
};

// Runs the tests without a GUI application, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CounterBankTest)
#include "tst_counter_bank.moc"
