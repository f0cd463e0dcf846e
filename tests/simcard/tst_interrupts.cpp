// The simulated card's interrupts in virtual time: the timer, the
// comparators, the mask and the enable, the queue of pending interrupts and
// the wait with its limit.
#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "ScriptedCard.h"
#include "morvik_vez01.h"

using namespace mvsim;

namespace {

using Interrupt = std::pair<int, uint32_t>; // card time in ms, status word
using IrqList = std::vector<Interrupt>;

} // namespace

// QFETCH and addColumn carry the list through QVariant, which needs this registration. The macro
// specialises a Qt template and so must stand at global scope, which is why the unnamed namespace
// closes before it and opens again after it.
Q_DECLARE_METATYPE(IrqList)

namespace {

// Holds the group bit of the comparators (0x20) but neither the timer's bit nor that of a single
// comparator, so each test adds the sources it wants to hear from.
constexpr uint32_t kBase = MV_IRQ_COMPARATORS | MV_IRQ_RESERVED6; // 0x60

// Valid for counters 0 to 3 and comparators 0 and 1: the four counters of comparator 0 come first,
// then those of comparator 1. Counter 0 with comparator 1 gives a shift of 4, the bit 0x1000 of
// the status 0x3030 further down. Counter 4 would land on that same bit, so it must not be passed.
uint32_t comparatorBit(int counter, int comparator) {
  return MV_IRQ_CMP_FIRST << (counter + 4 * comparator);
}

// EXAM_COUNTER opened on a fresh card in virtual time (at card time 0).
class IrqDevice {
public:
  // The card is a member and is therefore set up with `toml` before the body opens the device on
  // it. A configuration the card rejects shows here by its text, before the open can fail for that
  // reason.
  explicit IrqDevice(const std::string &toml = {}) : card(toml) {
    QCOMPARE(card.configError(), std::string());
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), 0);
  }
  // Runs before the card member is destroyed, so the device is closed while its card still exists.
  // Tests that have closed the handle themselves reach this call a second time; its code is
  // ignored.
  ~IrqDevice() { Mv_Close_Driver(h); }

  int32_t timer(double hz) {
    double reserved = 0.0;
    // The second double receives the frequency really set, which callers of this helper don't
    // need; timerFrequencies checks it.
    return Mv_Config_IRQTimer(h, &hz, &reserved);
  }
  // Takes one pending interrupt without waiting; nullopt when none is.
  std::optional<uint32_t> take() {
    uint32_t status = 0, flag = 0;
    // With a limit of 0 the call returns at once, and flag 1 means that nothing was pending. An
    // error code also ends in nullopt, so take() alone does not tell an empty queue from a bad
    // handle.
    if (Mv_Wait_For_IRQ(h, 0, &status, &flag) != 0 || flag != 0)
      return std::nullopt;
    return status;
  }
  // Advances the clock a millisecond at a time up to `untilMs` and notes
  // when each interrupt became pending.
  IrqList record(int untilMs) {
    IrqList seen;
    // Starts at the card's present time, so successive calls join up: record(600) and then
    // record(1100) covers 601 to 1100. If `untilMs` has already passed, the clock stays put and
    // the list is empty.
    for (int ms = static_cast<int>(mvsim::nowNs() / 1'000'000); ms < untilMs;) {
      card.advanceMs(1);
      ++ms;
      // Empties the queue after each millisecond, so that every entry gets the first whole
      // millisecond at which it was pending: an event at 4333.3 ms is noted as 4334. Interrupts
      // left over from before the call would be noted at its first millisecond.
      while (auto status = take())
        seen.emplace_back(ms, *status);
    }
    return seen;
  }

  ScriptedCard card;
  int32_t h = 0;
};

// Calls Mv_Wait_For_IRQ on its own thread.
class Waiter {
public:
  Waiter(int32_t h, int32_t limitMs)
      : thread_([=, this] {
          code = Mv_Wait_For_IRQ(h, limitMs, &status, &flag);
          // Set last, after the results are written. Once finishes() has seen it true, `code`,
          // `status` and `flag` can be read without a lock; before that they belong to the thread.
          done = true;
        }) {}
  // Joining blocks until the call returns. A Waiter declared after its device is destroyed first,
  // so a test that ends early stays here until the wait's own limit ends it.
  ~Waiter() { thread_.join(); }
  // Waits (in real time) until the call is blocked in the card.
  static bool blocks(int32_t h) {
    // Tests call this before they move the clock. Otherwise the clock could advance before the
    // call has begun, and its limit would count from a later card time. It expects exactly one
    // waiting call on the handle.
    return QTest::qWaitFor([h] { return mvsim::waitingCalls(h) == 1; });
  }
  // Waits (in real time) until the call has returned.
  bool finishes(int ms = 5000) {
    return QTest::qWaitFor([&] { return done.load(); }, ms);
  }

  std::atomic<bool> done = false;
  int32_t code = -1;
  // Start values that no test expects, so a result the call failed to write shows up in the
  // comparison.
  uint32_t status = 0xFFFF, flag = 0xFFFF;

private:
  // Must stay the last member: members are initialised in order of declaration, and the thread
  // starts at once and writes to those above. Declared earlier, its results could be overwritten
  // by their initialisers.
  std::thread thread_;
};

} // namespace

class InterruptsTest : public QObject {
  Q_OBJECT

private slots:
  void timerAt1000HzLosesNoInterruptToAWaiter() {
    IrqDevice device;
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(device.h, 1, 0x70), 0);
    double hz = 1000.0, actual = 0.0;
    QCOMPARE(Mv_Config_IRQTimer(device.h, &hz, &actual), 0);
    QCOMPARE(actual, 1000.0);
    std::atomic<int> taken = 0, wrong = 0;
    std::thread waiter([&] {
      while (taken < 1000) {
        uint32_t status = 0, flag = 0;
        // The limit only makes the loop come round again: flag 1 counts as neither taken nor
        // wrong, and the thread waits anew.
        const int32_t code = Mv_Wait_For_IRQ(device.h, 100, &status, &flag);
        if (code == MV_ERR_DEVICE_CLOSED)
          return;
        if (code == 0 && flag == 0)
          (status == MV_IRQ_TIMER ? taken : wrong)++;
      }
    });
    // The waiter takes them while time moves in steps of various sizes.
    for (int step : {1, 1, 3, 45, 150, 300, 500})
      device.card.advanceMs(step);
    // The steps add up to 1000 ms, which is 1000 ticks at 1000 Hz. The outcome is kept in a
    // variable, because a QVERIFY failing here would return with the thread still joinable, and
    // destroying such a std::thread ends the program.
    const bool all = QTest::qWaitFor([&] { return taken == 1000; }, 10000);
    Mv_Close_Driver(device.h); // wakes the waiter if any were missing
    waiter.join();
    QVERIFY(all);
    QCOMPARE(wrong.load(), 0);
    QCOMPARE(device.take(), std::nullopt);
  }

  void timerFrequencies_data() {
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("actual");
    // The expected value is that of a period in whole microseconds: 1000000 / 3 is cut to 333333,
    // which gives back about 3.000003 Hz. 5 and 1000 divide a million evenly and come back
    // unchanged.
    QTest::newRow("3") << 3.0 << 0 << 1e6 / 333333;
    QTest::newRow("5") << 5.0 << 0 << 5.0;
    QTest::newRow("1000") << 1000.0 << 0 << 1000.0;
    QTest::newRow("0 stops the timer") << 0.0 << 0 << 0.0;
    // Together with the rows for 3 and 1000, this one and the next pin both ends of the range,
    // which are included. 0 lies outside it but is accepted, as the way to stop the timer.
    QTest::newRow("2.99") << 2.99 << int(MV_ERR_INVALID_VALUE) << -1.0;
    QTest::newRow("1000.5") << 1000.5 << int(MV_ERR_INVALID_VALUE) << -1.0;
    QTest::newRow("-5") << -5.0 << int(MV_ERR_INVALID_VALUE) << -1.0;
    // NaN compares false with everything, so a check of the form "below 3 or above 1000" would let
    // it through; it needs this row of its own.
    QTest::newRow("NaN") << std::nan("") << int(MV_ERR_INVALID_VALUE) << -1.0;
    QTest::newRow("infinity") << HUGE_VAL << int(MV_ERR_INVALID_VALUE) << -1.0;
  }
  void timerFrequencies() {
    QFETCH(double, hz);
    QFETCH(int, code);
    QFETCH(double, actual);
    IrqDevice device;
    // Starts at -1, the value the refused rows expect, which shows that a refusal leaves the
    // second double untouched.
    double reserved = -1.0;
    QCOMPARE(Mv_Config_IRQTimer(device.h, &hz, &reserved), code);
    QCOMPARE(reserved, actual);
    // The second double may be left out.
    QCOMPARE(Mv_Config_IRQTimer(device.h, &hz, nullptr), code);
  }

  void timerTicksAtItsFrequencyOnlyWhileEnabledAndMasked() {
    IrqDevice device;
    QCOMPARE(device.timer(4), 0);
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(device.h, 1, kBase), 0);
    // At 4 Hz the ticks at 250 and 500 ms fall while the timer's bit is clear. They are dropped,
    // not held back: otherwise they would turn up at 601 in the next record.
    QCOMPARE(device.record(600), IrqList{});
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(device.h, 1, kBase | MV_IRQ_TIMER),
             0);
    // The timer kept its phase from its configuration at time 0.
    QCOMPARE(device.record(1100),
             (IrqList{{750, MV_IRQ_TIMER}, {1000, MV_IRQ_TIMER}}));
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(device.h, 0, kBase | MV_IRQ_TIMER),
             0);
    // The ticks due at 1250 and 1500 ms are lost too, this time with the timer's bit set but
    // interrupts disabled.
    QCOMPARE(device.record(1600), IrqList{});
    // Programming the timer again starts its period anew.
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(device.h, 1, 0x70), 0);
    QCOMPARE(device.timer(5), 0);
    // The new period of 200 ms counts from 1600, the time of the call. The old phase would have
    // put the next tick at 1750.
    QCOMPARE(device.record(2000),
             (IrqList{{1800, MV_IRQ_TIMER}, {2000, MV_IRQ_TIMER}}));
    QCOMPARE(device.timer(0), 0);
    QCOMPARE(device.record(3000), IrqList{});
  }

  // The comparator of one counter, with that counter's input at its default
  // rate of (counter + 1) * 10 pulses a second, started at time 0.
  void comparatorInterrupts_data() {
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("comparator");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("allowed");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("range");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<int>("enable");
    QTest::addColumn<int>("untilMs");
    QTest::addColumn<IrqList>("expected");
    const uint32_t c10 = comparatorBit(1, 0), c21 = comparatorBit(2, 1);
    const uint32_t cmp = MV_IRQ_COMPARATORS;
    // Counter 1 gets 20 pulses a second, so 50 is reached after 2500 ms. A range of 99 makes a
    // turn of 100 counts, or 5000 ms, hence the second match at 7500.
    QTest::newRow("counter 1, comparator 0, every turn")
        << 1 << 0 << 50 << 1 << 1 << 99 << (kBase | c10) << 1 << 8000
        << IrqList{{2500, cmp | c10}, {7500, cmp | c10}};
    // At 30 pulses a second, count 30 comes at 1000 ms and pulse 130 at 4333.3 ms, which record()
    // notes as 4334.
    QTest::newRow("counter 2, comparator 1")
        << 2 << 1 << 30 << 1 << 1 << 99 << (kBase | c21) << 1 << 5000
        << IrqList{{1000, cmp | c21}, {4334, cmp | c21}};
    QTest::newRow("counter 3, comparator 1 at the top of the range")
        << 3 << 1 << 99 << 1 << 1 << 99 << 0xFF60u << 1 << 5000
        << IrqList{{2475, cmp | comparatorBit(3, 1)},
                   {4975, cmp | comparatorBit(3, 1)}};
    // The counter starts on 0, its comparator's value, and that raises nothing; only arriving at 0
    // again after 100 counts at 10 a second does.
    QTest::newRow("standing on the value takes a full turn")
        << 0 << 0 << 0 << 1 << 1 << 99 << 0xFF60u << 1 << 10000
        << IrqList{{10000, cmp | comparatorBit(0, 0)}};
    // Four counts for each pulse make 40 a second from counter 0's 10, so 100 is reached in 2500
    // ms rather than 10 seconds.
    QTest::newRow("X4") << 0 << 0 << 100 << 1 << 33 << 999 << 0xFF60u << 1
                        << 3000 << IrqList{{2500, cmp | comparatorBit(0, 0)}};
    // From 0 the first pulse leads to 99 and the tenth to 90, which is 1000 ms at 10 pulses a
    // second.
    QTest::newRow("up/down counts down through 0")
        << 0 << 0 << 90 << 1 << 65 << 99 << 0xFF60u << 1 << 3000
        << IrqList{{1000, cmp | comparatorBit(0, 0)}};
    // Seven pulses would take 700 ms with nothing holding them back; the expected time is 500 ms
    // later because of the gate.
    QTest::newRow("count/gate counts while the gate is open")
        << 0 << 0 << 7 << 1 << 97 << 99 << 0xFF60u << 1 << 3000
        << IrqList{{1200, cmp | comparatorBit(0, 0)}};
    QTest::newRow("not allowed by its parameter")
        << 1 << 0 << 50 << 0 << 1 << 99 << 0xFF60u << 1 << 8000 << IrqList{};
    QTest::newRow("its mask bit clear")
        << 1 << 0 << 50 << 1 << 1 << 99 << (0xFF60u & ~c10) << 1 << 8000
        << IrqList{};
    // 0xFF50 keeps the bits of the single comparators but drops their group bit 0x20, and both are
    // needed. The timer's bit is set in it, but no timer is running.
    QTest::newRow("mask bit 5 clear")
        << 1 << 0 << 50 << 1 << 1 << 99 << 0xFF50u << 1 << 8000 << IrqList{};
    QTest::newRow("interrupts disabled")
        << 1 << 0 << 50 << 1 << 1 << 99 << 0xFF60u << 0 << 8000 << IrqList{};
    // This counter gets 50 pulses a second and reaches 50 at 1000 ms, well before the end at 3000,
    // so the empty list is not for want of time.
    QTest::newRow("counter 4 has no mask bit")
        << 4 << 0 << 50 << 1 << 1 << 99 << 0xFF60u << 1 << 3000 << IrqList{};
    QTest::newRow("value beyond the range")
        << 1 << 0 << 150 << 1 << 1 << 99 << 0xFF60u << 1 << 8000 << IrqList{};
  }
  void comparatorInterrupts() {
    QFETCH(int, counter);
    QFETCH(int, comparator);
    QFETCH(int, value);
    QFETCH(int, allowed);
    QFETCH(int, mode);
    QFETCH(int, range);
    QFETCH(uint, mask);
    QFETCH(int, enable);
    QFETCH(int, untilMs);
    QFETCH(IrqList, expected);
    IrqDevice device;
    const int32_t h = device.h;
    QCOMPARE(Mv_Set_Counter_Parameters(h, counter, CNT_PAR_MODE, mode), 0);
    QCOMPARE(Mv_Set_Counter_Parameters(h, counter, CNT_PAR_RANGE, range), 0);
    // Adding the comparator's number relies on the parameter constants of comparators 0 and 1
    // following each other; the same holds for the ones that allow the interrupt.
    QCOMPARE(
        Mv_Set_Counter_Parameters(h, counter, CNT_PAR_CMP0 + comparator, value),
        0);
    QCOMPARE(Mv_Set_Counter_Parameters(h, counter,
                                       CNT_PAR_CMP0_IRQ + comparator, allowed),
             0);
    QCOMPARE(Mv_Save_Counter_Parameters(h), 0);
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(h, enable, mask), 0);
    QCOMPARE(Mv_Start_Counter(h, counter), 0);
    QCOMPARE(Mv_Save_StartStop_Counter(h), 0);
    // The clock first moves here. All the setting up happened at card time 0, which is why the
    // rows can count their times from 0.
    QCOMPARE(device.record(untilMs), expected);
  }

  void comparatorsFollowChangesOfTheirCounter() {
    IrqDevice device;
    const int32_t h = device.h;
    QCOMPARE(Mv_Set_Counter_Parameters(h, 0, CNT_PAR_CMP0, 20), 0);
    QCOMPARE(Mv_Set_Counter_Parameters(h, 0, CNT_PAR_CMP0_IRQ, 1), 0);
    QCOMPARE(Mv_Save_Counter_Parameters(h), 0);
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(h, 1, 0xFF60), 0);
    QCOMPARE(Mv_Start_Counter(h, 0), 0);
    QCOMPARE(Mv_Save_StartStop_Counter(h), 0);
    const uint32_t status = MV_IRQ_COMPARATORS | comparatorBit(0, 0);
    QCOMPARE(device.record(1000), IrqList{}); // at 10
    const uint32_t preset = 15;
    QCOMPARE(Mv_Set_Counter(h, 0, &preset, 1), 0);
    // From the preset 15, five pulses at 10 a second lead to 20 at 1500 ms. Without the preset it
    // would have been 2000.
    QCOMPARE(device.record(1600), (IrqList{{1500, status}}));
    // Stopped at 21, it reaches nothing.
    QCOMPARE(Mv_Stop_Counter(h, 0), 0);
    QCOMPARE(Mv_Save_StartStop_Counter(h), 0);
    QCOMPARE(device.record(3000), IrqList{});
    QCOMPARE(mvsim::counterValue(h, 0), 21u);
  }

  void simultaneousSourcesRaiseOneInterrupt() {
    IrqDevice device;
    const int32_t h = device.h;
    // Counter 0 counts to 10 at 10 pulses a second and counter 1 to 20 at 20 a second, so that
    // both match at exactly 1000 ms.
    for (int32_t counter : {0, 1}) {
      QCOMPARE(Mv_Set_Counter_Parameters(h, counter, CNT_PAR_CMP1,
                                         10 * (counter + 1)),
               0);
      QCOMPARE(Mv_Set_Counter_Parameters(h, counter, CNT_PAR_CMP1_IRQ, 1), 0);
      QCOMPARE(Mv_Start_Counter(h, counter), 0);
    }
    QCOMPARE(Mv_Save_Counter_Parameters(h), 0);
    QCOMPARE(Mv_Save_StartStop_Counter(h), 0);
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(h, 1, 0xFF70), 0);
    QCOMPARE(device.timer(4), 0);
    // Both comparators and the timer fire at 1 s: one status word, as
    // 0x3030 is logged as "|1|1|[0/1][1/1]".
    const IrqList seen = device.record(1000);
    // Three timer ticks at 250, 500 and 750 ms, then the joint one. Queued separately, the three
    // sources at 1000 ms would make six entries.
    QCOMPARE(seen.size(), size_t(4));
    QCOMPARE(seen.back(), Interrupt(1000, 0x3030));
  }

  void waitReturnsFlag1AfterItsLimit() {
    IrqDevice device;
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(device.h, 1, 0x70), 0);
    // No timer: nothing is due. A limit far above the test's own real time,
    // so that the card's milliseconds end the wait here.
    Waiter waiter(device.h, 60000);
    QVERIFY(Waiter::blocks(device.h));
    device.card.advanceMs(59999);
    // Gives the call 20 ms of real time to return too early, with the card one millisecond short
    // of the limit.
    QVERIFY(!waiter.finishes(20));
    device.card.advanceMs(1);
    QVERIFY(waiter.finishes());
    QCOMPARE(waiter.code, 0);
    QCOMPARE(waiter.flag, 1u);
    QCOMPARE(waiter.status, 0u);
  }

  // Under a virtual clock that nobody advances, or a clock a million times
  // slower than the wall clock, the card's milliseconds never pass: the
  // wait still ends after its limit in real milliseconds.
  void waitEndsAfterItsLimitInRealTimeWhateverTheClock_data() {
    QTest::addColumn<double>("speed"); // 0: the virtual clock
    QTest::newRow("virtual") << 0.0;
    QTest::newRow("speed 1e-6") << 1e-6;
    QTest::newRow("speed 0.01") << 0.01;
  }
  void waitEndsAfterItsLimitInRealTimeWhateverTheClock() {
    QFETCH(double, speed);
    IrqDevice device;
    if (speed > 0)
      mvsim::useRealClock(speed);
    // Taken before the thread starts, so that the measured time cannot come out shorter than the
    // wait itself.
    const auto start = std::chrono::steady_clock::now();
    Waiter waiter(device.h, 200);
    // At speed 0.01 the card would need 20 seconds for its 200 ms, more than the 10 allowed here,
    // so only the limit in real time can end the wait soon enough.
    QVERIFY(waiter.finishes(10000));
    const auto waited = std::chrono::steady_clock::now() - start;
    QCOMPARE(waiter.code, 0);
    QCOMPARE(waiter.flag, 1u);
    QVERIFY(waited >= std::chrono::milliseconds(200));
  }

  void waitReturnsAnInterruptAsSoonAsItIsDue() {
    IrqDevice device;
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(device.h, 1, 0x70), 0);
    QCOMPARE(device.timer(1000), 0);
    Waiter waiter(device.h, 60000);
    QVERIFY(Waiter::blocks(device.h));
    device.card.advanceMs(1);
    QVERIFY(waiter.finishes());
    QCOMPARE(waiter.code, 0);
    QCOMPARE(waiter.flag, 0u);
    QCOMPARE(waiter.status, uint32_t(MV_IRQ_TIMER));
  }

  void closingWakesAWaiterWithCode20() {
    IrqDevice device;
    Waiter waiter(device.h, 60000);
    QVERIFY(Waiter::blocks(device.h));
    QCOMPARE(Mv_Close_Driver(device.h), 0);
    QVERIFY(waiter.finishes());
    QCOMPARE(waiter.code, int(MV_ERR_DEVICE_CLOSED));
    uint32_t status = 0, flag = 0;
    // A call already waiting when the device closes hears that it was closed; a call made
    // afterwards finds no such handle.
    QCOMPARE(Mv_Wait_For_IRQ(device.h, 100, &status, &flag),
             int(MV_ERR_INVALID_HANDLE));
  }

  void raisedInterruptsQueueInOrder() {
    IrqDevice device;
    // Nothing was enabled or masked on this device: interrupts raised by hand reach the queue all
    // the same.
    QCOMPARE(mvsim::raiseInterrupt(device.h, 0x2230), 0);
    QCOMPARE(mvsim::raiseInterrupt(device.h, 0x10), 0);
    QCOMPARE(mvsim::pendingInterrupts(device.h), size_t(2));
    QCOMPARE(device.take(), 0x2230u);
    QCOMPARE(device.take(), 0x10u);
    QCOMPARE(device.take(), std::nullopt);
    const auto counts = mvsim::interruptCounts(device.h);
    QVERIFY(counts);
    QCOMPARE(counts->raised, 2u);
    QCOMPARE(counts->taken, 2u);
    QCOMPARE(mvsim::raiseInterrupt(device.h + 100, 0x10),
             int(MV_ERR_INVALID_HANDLE));
    QCOMPARE(mvsim::pendingInterrupts(device.h + 100), std::nullopt);
  }

  void aFullQueueFoldsFurtherInterruptsIntoItsNewest() {
    IrqDevice device("[[device]]\nname = \"EXAM_COUNTER\"\n"
                     "type = \"MV-CT24\"\nirq_queue = 8\n");
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(device.h, 1, 0x70), 0);
    QCOMPARE(device.timer(1000), 0);
    device.card.advanceMs(100);
    QCOMPARE(mvsim::raiseInterrupt(device.h, 0x120), 0);
    QCOMPARE(mvsim::pendingInterrupts(device.h), size_t(8));
    auto counts = mvsim::interruptCounts(device.h);
    // 100 ticks and one raised by hand. The first 8 fill the queue and the other 93 are folded
    // into its last entry.
    QCOMPARE(counts->raised, 101u);
    QCOMPARE(counts->merged, 93u);
    for (int i = 0; i < 7; ++i)
      QCOMPARE(device.take(), uint32_t(MV_IRQ_TIMER));
    // Folding ORs the status words, so the comparator bits of the last one show up here while the
    // seven older entries stay as they were.
    QCOMPARE(device.take(), uint32_t(MV_IRQ_TIMER | 0x120));
    // With room again, interrupts queue one by one.
    device.card.advanceMs(2);
    QCOMPARE(mvsim::pendingInterrupts(device.h), size_t(2));
    counts = mvsim::interruptCounts(device.h);
    // Each interrupt raised is taken, still pending or merged: 103 = 8 + 2 + 93.
    QCOMPARE(counts->raised, counts->taken + 2 + counts->merged);
  }

  void badArgumentsGetCodes() {
    IrqDevice device;
    const int32_t h = device.h;
    uint32_t status = 0, flag = 0;
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(h, 2, 0x60),
             int(MV_ERR_INVALID_ARGUMENT));
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(h, -1, 0x60),
             int(MV_ERR_INVALID_ARGUMENT));
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(h, 1, 0x80),
             int(MV_ERR_INVALID_ARGUMENT));
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(h, 1, 0x10000),
             int(MV_ERR_INVALID_ARGUMENT));
    // The value is 0xFF70, every bit that the tests here use. The two masks refused above each
    // hold a single bit outside it: bit 7, and the first bit beyond 16.
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(h, 1, 0xFF7F & ~0xF), 0);
    QCOMPARE(Mv_Config_IRQTimer(h, nullptr, nullptr), int(MV_ERR_NULL_POINTER));
    QCOMPARE(Mv_Wait_For_IRQ(h, 100, nullptr, &flag), int(MV_ERR_NULL_POINTER));
    QCOMPARE(Mv_Wait_For_IRQ(h, 100, &status, nullptr),
             int(MV_ERR_NULL_POINTER));
    QCOMPARE(Mv_Wait_For_IRQ(h, -1, &status, &flag),
             int(MV_ERR_INVALID_ARGUMENT));
    // A limit of 0 only looks.
    QCOMPARE(Mv_Wait_For_IRQ(h, 0, &status, &flag), 0);
    QCOMPARE(flag, 1u);

    int32_t generate = 0;
    QCOMPARE(Mv_Init_Driver(&generate, "EXAM_GENERATE"), 0);
    double hz = 5;
    QCOMPARE(Mv_Config_IRQTimer(generate, &hz, nullptr),
             int(MV_ERR_NOT_SUPPORTED));
    QCOMPARE(Mv_Wait_For_IRQ(generate, 0, &status, &flag),
             int(MV_ERR_NOT_SUPPORTED));
    QCOMPARE(mvsim::raiseInterrupt(generate, 0x10), int(MV_ERR_NOT_SUPPORTED));
    // The fixture closes only its own handle, so this second device is closed here.
    QCOMPARE(Mv_Close_Driver(generate), 0);
  }
};

QTEST_GUILESS_MAIN(InterruptsTest)
#include "tst_interrupts.moc"
