// The counters' latched status words and the scan that stores the values of
// chosen counters at each tick of the interrupt timer.
#include <QTest>

#include "ScriptedCard.h"
#include "morvik_vez01.h"

using namespace mvsim;

namespace {

class CounterDevice {
public:
  CounterDevice() {
    [&] { QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), 0); }();
  }
  ~CounterDevice() { Mv_Close_Driver(h); }
  void start(std::initializer_list<int32_t> counters) {
    for (int32_t n : counters)
      QCOMPARE(Mv_Start_Counter(h, n), 0);
    QCOMPARE(Mv_Save_StartStop_Counter(h), 0);
  }
  uint32_t status(int32_t counter) {
    uint32_t value = 0xDEADBEEF;
    [&] { QCOMPARE(Mv_Get_Counter_Status(h, counter, &value), 0); }();
    return value;
  }

  ScriptedCard card;
  int32_t h = 0;
};

} // namespace

class CounterStatusTest : public QObject {
  Q_OBJECT

private slots:
  // Counter 0 counts 10 pulses a second in the range 0..9 with comparator 0
  // at 5: after 1.5 s it has wrapped once and passed 5 twice.
  void statusWordsTellWhatHappenedSinceTheLastLatch() {
    CounterDevice dev;
    QCOMPARE(dev.status(0), 0u); // nothing latched yet
    QCOMPARE(Mv_Set_Counter_Parameters(dev.h, 0, CNT_PAR_RANGE, 9), 0);
    QCOMPARE(Mv_Set_Counter_Parameters(dev.h, 0, CNT_PAR_CMP0, 5), 0);
    QCOMPARE(Mv_Set_Counter_Parameters(dev.h, 0, CNT_PAR_CMP1, 100), 0);
    QCOMPARE(Mv_Save_Counter_Parameters(dev.h), 0);
    dev.start({0});
    dev.card.advanceMs(1500);
    QCOMPARE(Mv_Load_Counter_Status(dev.h), 0);
    QCOMPARE(dev.status(0),
             uint32_t(MV_CNT_STATUS_RUNNING | MV_CNT_STATUS_WRAPPED |
                      MV_CNT_STATUS_CMP0));
    QCOMPARE(dev.status(1), 0u); // never started
    QCOMPARE(Mv_Load_Counter_Status(dev.h), 0);
    QCOMPARE(dev.status(0), uint32_t(MV_CNT_STATUS_RUNNING));
    // Counting from 5 to 8 and then a load of 2 (a change): the tallies
    // keep what happened before it.
    dev.card.advanceMs(300);
    uint32_t two = 2;
    QCOMPARE(Mv_Set_Counter(dev.h, 0, &two, 1), 0);
    dev.card.advanceMs(100);
    QCOMPARE(Mv_Load_Counter_Status(dev.h), 0);
    QCOMPARE(dev.status(0), uint32_t(MV_CNT_STATUS_RUNNING));
    dev.card.advanceMs(400); // 2 -> 6 passes 5
    QCOMPARE(Mv_Stop_Counter(dev.h, 0), 0);
    QCOMPARE(Mv_Save_StartStop_Counter(dev.h), 0);
    QCOMPARE(Mv_Load_Counter_Status(dev.h), 0);
    QCOMPARE(dev.status(0), uint32_t(MV_CNT_STATUS_CMP0));
  }

  // Counters 0 and 2 (10 and 30 pulses a second) scanned at each tick of a
  // 10 Hz timer: one value per counter per tick, in counter order.
  void scanStoresTheCountersAtEachTimerTick() {
    CounterDevice dev;
    dev.start({0, 1, 2});
    QCOMPARE(Mv_Config_ScanCounter(dev.h, 0, MV_SCAN_ON), 0);
    QCOMPARE(Mv_Config_ScanCounter(dev.h, 2, MV_SCAN_ON), 0);
    uint32_t state = 0;
    QCOMPARE(Mv_Get_State_Buffer_Data_Input(dev.h, &state), 0);
    QCOMPARE(state, 0u); // no timer yet
    double hz = 10.0;
    QCOMPARE(Mv_Config_IRQTimer(dev.h, &hz, nullptr), 0);
    dev.card.advanceMs(1000);
    QCOMPARE(Mv_Get_State_Buffer_Data_Input(dev.h, &state), 0);
    QCOMPARE(state, uint32_t(MV_INPUT_STATE_RUNNING | MV_INPUT_STATE_DATA));
    uint32_t level = 0;
    QCOMPARE(Mv_Get_Buffer_Status(dev.h, &level), 0); // the scan's level
    QCOMPARE(level, 20u);
    std::vector<uint32_t> values(100, 0);
    uint32_t count = 0;
    QCOMPARE(Mv_Get_Buffer_Data(dev.h, values.data(), 100, &count), 0);
    QCOMPARE(count, 20u);
    for (uint32_t tick = 0; tick < 10; ++tick) {
      QCOMPARE(values[2 * tick], tick + 1);           // counter 0
      QCOMPARE(values[2 * tick + 1], 3 * (tick + 1)); // counter 2
    }
    QCOMPARE(Mv_Config_ScanCounter(dev.h, 0, MV_SCAN_OFF), 0);
    dev.card.advanceMs(200);
    QCOMPARE(Mv_Get_Buffer_Data(dev.h, values.data(), 100, &count), 0);
    QCOMPARE(count, 2u);
    QCOMPARE(values[1], 36u); // counter 2 alone, at 1.2 s
    QCOMPARE(Mv_Get_Buffer_Status(dev.h, &level), 0);
    QCOMPARE(level, 0u);
  }

  void scanBufferLosesTheOldestValuesWhenFull() {
    CounterDevice dev;
    dev.start({0});
    for (int32_t n = 0; n < 24; ++n)
      QCOMPARE(Mv_Config_ScanCounter(dev.h, n, MV_SCAN_ON), 0);
    double hz = 1000.0;
    QCOMPARE(Mv_Config_IRQTimer(dev.h, &hz, nullptr), 0);
    dev.card.advanceMs(10'000); // 240,000 values for 65,536 places
    uint32_t state = 0;
    QCOMPARE(Mv_Get_State_Buffer_Data_Input(dev.h, &state), 0);
    QVERIFY(state & MV_INPUT_STATE_OVERFLOW);
    // The level is written with the overrun's code, which comes once.
    uint32_t level = 0;
    QCOMPARE(Mv_Get_Buffer_Status(dev.h, &level), int(MV_ERR_OVERRUN));
    QCOMPARE(level, 65'520u);
    QCOMPARE(Mv_Get_Buffer_Status(dev.h, &level), 0);
    std::vector<uint32_t> values(100'000, 0);
    uint32_t count = 0;
    QCOMPARE(Mv_Get_Buffer_Data(dev.h, values.data(), 100'000, &count), 0);
    QCOMPARE(count, 65'520u);           // whole ticks of 24 values
    QCOMPARE(values[count - 24], 100u); // counter 0 at the last tick, 10 s
  }

  void badCounterArgumentsGetTheirCodes() {
    CounterDevice dev;
    uint32_t value = 0;
    QCOMPARE(Mv_Get_Counter_Status(dev.h, 24, &value),
             int(MV_ERR_INVALID_COUNTER));
    QCOMPARE(Mv_Get_Counter_Status(dev.h, 0, nullptr),
             int(MV_ERR_NULL_POINTER));
    QCOMPARE(Mv_Config_ScanCounter(dev.h, -1, MV_SCAN_ON),
             int(MV_ERR_INVALID_COUNTER));
    QCOMPARE(Mv_Config_ScanCounter(dev.h, 0, 2), int(MV_ERR_INVALID_MODE));
    int32_t analog = 0;
    QCOMPARE(Mv_Init_Driver(&analog, "EXAM_GENERATE"), 0);
    QCOMPARE(Mv_Load_Counter_Status(analog), int(MV_ERR_NOT_SUPPORTED));
    QCOMPARE(Mv_Config_ScanCounter(analog, 0, MV_SCAN_ON),
             int(MV_ERR_NOT_SUPPORTED));
    QCOMPARE(Mv_Close_Driver(analog), 0);
    QCOMPARE(Mv_Load_Counter_Status(analog), int(MV_ERR_INVALID_HANDLE));
  }
};

QTEST_GUILESS_MAIN(CounterStatusTest)
#include "tst_counter_status.moc"
