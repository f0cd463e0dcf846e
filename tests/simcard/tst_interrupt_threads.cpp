// The card's interrupt path across threads: a waiter blocked in
// Mv_Wait_For_IRQ while other threads configure the same device, advance
// the clock and close it. Uses no Qt objects across threads, so that it runs
// under ThreadSanitizer.
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ScriptedCard.h"
#include "morvik_vez01.h"

using namespace mvsim;
using namespace std::chrono_literals;

namespace {

// Takes interrupts on its own thread until told to stop or the device
// closes; counts what it took.
class WaitingThread {
public:
  explicit WaitingThread(int32_t h)
      : thread_([this, h] {
          while (!stop) {
            uint32_t status = 0, flag = 0;
            const int32_t code = Mv_Wait_For_IRQ(h, 100, &status, &flag);
            if (code == MV_ERR_DEVICE_CLOSED || code == MV_ERR_INVALID_HANDLE) {
              lastCode = code;
              return;
            }
            if (code != 0)
              ++failures;
            else if (flag == 0)
              ++taken;
          }
        }) {}
  ~WaitingThread() { join(); }
  void join() {
    if (thread_.joinable())
      thread_.join();
  }

  std::atomic<bool> stop = false;
  std::atomic<uint64_t> taken = 0;
  std::atomic<int> failures = 0;
  std::atomic<int32_t> lastCode = 0;

private:
  std::thread thread_;
};

// Configures counters 0..2 the way irqdemo's Set button does, over and over.
void configureCounters(int32_t h, int rounds, std::atomic<int> &failures) {
  for (int i = 0; i < rounds; ++i) {
    const int32_t n = i % 3;
    const uint32_t preset = 0;
    uint32_t value = 0;
    const int32_t codes[] = {
        Mv_Set_Counter_Parameters(h, n, CNT_PAR_MODE, 1 + 16 * (i % 3)),
        Mv_Set_Counter_Parameters(h, n, CNT_PAR_RANGE, 1000),
        Mv_Save_Counter_Parameters(h),
        Mv_Set_Counter(h, n, &preset, 1),
        Mv_Save_Counter(h),
        Mv_Set_Counter_Parameters(h, n, CNT_PAR_CMP0, 10 + i % 50),
        Mv_Set_Counter_Parameters(h, n, CNT_PAR_CMP0_IRQ, 1),
        Mv_Save_Counter_Parameters(h),
        Mv_Config_Ability_Generate_IRQ(h, 1, 0x70 | (0x100u << n)),
        Mv_Start_Counter(h, n),
        Mv_Save_StartStop_Counter(h),
        Mv_Load_Counter(h, 0),
        Mv_Get_Counter(h, n, &value, 1, 0),
    };
    for (int32_t code : codes) {
      if (code != 0)
        ++failures;
    }
  }
}

} // namespace

class InterruptThreadsTest : public QObject {
  Q_OBJECT

private slots:
  void realTimeTimerAt1000HzLosesNothing() {
    ScriptedCard card({}, ScriptedCard::ClockMode::Real);
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), 0);
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(h, 1, 0x70), 0);
    double hz = 1000;
    QCOMPARE(Mv_Config_IRQTimer(h, &hz, nullptr), 0);
    WaitingThread waiter(h);
    std::atomic<int> failures = 0;
    // Meanwhile the window's thread configures counters.
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end)
      configureCounters(h, 3, failures);
    waiter.stop = true;
    waiter.join();
    // Nothing more is raised, so the figures below hold still.
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(h, 0, 0x70), 0);
    const auto counts = mvsim::interruptCounts(h);
    const auto pending = mvsim::pendingInterrupts(h);
    QVERIFY(counts && pending);
    QCOMPARE(failures.load(), 0);
    QCOMPARE(waiter.failures.load(), 0);
    QCOMPARE(counts->merged, 0u);
    QCOMPARE(counts->taken, waiter.taken.load());
    QCOMPARE(counts->raised, counts->taken + *pending);
    // About a second of ticks and comparator matches, none of them lost.
    QVERIFY2(counts->raised >= 900,
             qPrintable(QString::number(counts->raised)));
    QCOMPARE(Mv_Close_Driver(h), 0);
  }

  void closeWakesAWaiterAtOnceInRealTime() {
    ScriptedCard card({}, ScriptedCard::ClockMode::Real);
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), 0);
    std::atomic<int32_t> code = -1;
    std::thread waiter([&] {
      uint32_t status = 0, flag = 0;
      code = Mv_Wait_For_IRQ(h, 60000, &status, &flag);
    });
    while (mvsim::waitingCalls(h) != 1)
      std::this_thread::sleep_for(1ms);
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(Mv_Close_Driver(h), 0);
    waiter.join();
    QVERIFY(std::chrono::steady_clock::now() - start < 1s);
    QCOMPARE(code.load(), int32_t(MV_ERR_DEVICE_CLOSED));
  }

  // A waiter sleeping with a long limit in real time takes what another
  // thread changes at once: an interrupt it raises, or the timer it enables
  // (whose first tick falls 10 ms later).
  void aChangeWakesAWaiterAtOnceInRealTime_data() {
    QTest::addColumn<bool>("raise");
    QTest::addColumn<uint32_t>("expected");
    QTest::newRow("raised interrupt") << true << uint32_t(0x2230);
    QTest::newRow("timer enabled") << false << uint32_t(MV_IRQ_TIMER);
  }
  void aChangeWakesAWaiterAtOnceInRealTime() {
    QFETCH(bool, raise);
    QFETCH(uint32_t, expected);
    ScriptedCard card({}, ScriptedCard::ClockMode::Real);
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), 0);
    std::atomic<int32_t> code = -1;
    std::atomic<uint32_t> status = 0;
    std::thread waiter([&] {
      uint32_t taken = 0, flag = 0;
      code = Mv_Wait_For_IRQ(h, 60000, &taken, &flag);
      status = taken;
    });
    while (mvsim::waitingCalls(h) != 1)
      std::this_thread::sleep_for(1ms);
    const auto start = std::chrono::steady_clock::now();
    if (raise) {
      QCOMPARE(mvsim::raiseInterrupt(h, expected), 0);
    } else {
      double hz = 100;
      QCOMPARE(Mv_Config_IRQTimer(h, &hz, nullptr), 0);
      QCOMPARE(Mv_Config_Ability_Generate_IRQ(h, 1, MV_IRQ_TIMER), 0);
    }
    waiter.join();
    QVERIFY(std::chrono::steady_clock::now() - start < 1s);
    QCOMPARE(code.load(), int32_t(MV_OK));
    QCOMPARE(status.load(), expected);
    QCOMPARE(Mv_Close_Driver(h), 0);
  }

  // In virtual time: one thread moves the clock, one waits, two configure,
  // one raises interrupts; then the device closes under the waiter.
  void manyThreadsOnOneDeviceInVirtualTime() {
    ScriptedCard card;
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), 0);
    double hz = 1000;
    QCOMPARE(Mv_Config_IRQTimer(h, &hz, nullptr), 0);
    WaitingThread waiter(h);
    std::atomic<int> failures = 0;
    std::atomic<bool> running = true;
    std::thread clock([&] {
      while (running) {
        mvsim::advanceMs(1);
        std::this_thread::sleep_for(100us);
      }
    });
    std::thread raiser([&] {
      for (int i = 0; i < 2000; ++i) {
        if (mvsim::raiseInterrupt(h, 0x20 | (0x100u << (i % 8))) != 0)
          ++failures;
      }
    });
    std::vector<std::thread> configurers;
    for (int t = 0; t < 2; ++t)
      configurers.emplace_back([&] { configureCounters(h, 300, failures); });
    for (std::thread &t : configurers)
      t.join();
    raiser.join();
    running = false;
    clock.join();
    QCOMPARE(failures.load(), 0);
    // Everything raised is taken; then the close ends the waiter.
    QVERIFY(QTest::qWaitFor(
        [&] { return mvsim::pendingInterrupts(h) == size_t(0); }, 20000));
    const auto counts = mvsim::interruptCounts(h);
    QCOMPARE(counts->taken, waiter.taken.load());
    QCOMPARE(counts->raised, counts->taken + counts->merged);
    QVERIFY(counts->raised >= 2000);
    QVERIFY(QTest::qWaitFor([&] { return mvsim::waitingCalls(h) == 1; }));
    QCOMPARE(Mv_Close_Driver(h), 0);
    waiter.join();
    QCOMPARE(waiter.lastCode.load(), int32_t(MV_ERR_DEVICE_CLOSED));
    QCOMPARE(waiter.failures.load(), 0);
  }
};

QTEST_GUILESS_MAIN(InterruptThreadsTest)
#include "tst_interrupt_threads.moc"
