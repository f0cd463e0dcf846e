// The analog input and output under the real clock, sped up: blocks arrive
// on the card's thread while other threads call the library, and no block
// reaches the callback once a stop or the closing of the device returned.
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "AnalogDevice.h"
#include "ScriptedCard.h"

using namespace mvsim;
using namespace std::chrono_literals;

namespace {

constexpr double kSpeed = 100.0; // card seconds per wall second

std::atomic<bool> stopReturned{false};
std::atomic<int> callbacks{0};
std::atomic<int> lateCallbacks{0};
std::atomic<int32_t> handle{0};

// Stays a while in every block, so that stops often meet a running one, and
// calls the library from inside as a program may.
void slowCallback(uint32_t, uint32_t, const uint32_t *, uint32_t) {
  if (stopReturned)
    ++lateCallbacks;
  ++callbacks;
  uint32_t level = 0;
  Mv_Get_Buffer_Status(handle, &level);
  std::this_thread::sleep_for(100us);
  if (stopReturned)
    ++lateCallbacks;
}

// Waits, at most 5 s, until blocks flow.
bool blocksFlow() {
  for (int wait = 0; wait < 50000 && callbacks == 0; ++wait)
    std::this_thread::sleep_for(100us);
  return callbacks > 0;
}

} // namespace

class AnalogThreadsTest : public QObject {
  Q_OBJECT

private slots:
  void noCallbackAfterAStopReturned_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("stop request") << 0;
    QTest::newRow("stop acquisition") << 1;
    QTest::newRow("close") << 2;
  }

  void noCallbackAfterAStopReturned() {
    QFETCH(int, how);
    for (int round = 0; round < 20; ++round) {
      ScriptedCard card({}, ScriptedCard::ClockMode::Real);
      mvsim::useRealClock(kSpeed);
      AnalogDevice dev;
      handle = dev.h;
      stopReturned = false;
      callbacks = 0;
      // A block of 100 samples every card millisecond: every 10 us of wall
      // time, faster than the callback returns, so the card's thread is
      // always delivering.
      QCOMPARE(dev.configureInput(100000.0), 0);
      QCOMPARE(Mv_Start_Acquisition(dev.h, 2), 0);
      QCOMPARE(Mv_Start_Buffer_Data_Request_Sync(dev.h, slowCallback, -1, 100,
                                                 nullptr),
               0);
      // Stop at varying moments, once blocks are flowing.
      QVERIFY(blocksFlow());
      std::this_thread::sleep_for(std::chrono::microseconds(100 * round));
      std::thread stopper([&] {
        const int32_t code = how == 0   ? Mv_Stop_Buffer_Data_Request(dev.h)
                             : how == 1 ? Mv_Stop_Acquisition(dev.h)
                                        : Mv_Close_Driver(dev.h);
        stopReturned = code == 0;
      });
      stopper.join();
      QVERIFY(stopReturned);
      const int atStop = callbacks;
      std::this_thread::sleep_for(5ms);
      QCOMPARE(callbacks.load(), atStop);
      if (how == 2)
        dev.openCode = -1; // closed already
    }
    QCOMPARE(lateCallbacks.load(), 0);
  }

  // The window's thread configures, feeds and polls while the card's
  // thread delivers blocks that read the output back.
  void callsFromSeveralThreadsWhileStreaming() {
    ScriptedCard card({}, ScriptedCard::ClockMode::Real);
    mvsim::useRealClock(kSpeed);
    AnalogDevice dev;
    handle = dev.h;
    stopReturned = false;
    callbacks = 0;
    const std::vector<uint32_t> table = sineTable(10000);
    QCOMPARE(dev.configureInput(10000.0), 0);
    QCOMPARE(dev.configureOutput(10000.0, 0, 1), 0);
    QCOMPARE(dev.offer(table), int64_t(table.size()));
    QCOMPARE(Mv_Start_Generating(dev.h), 0);
    QCOMPARE(Mv_Start_Acquisition(dev.h, 2), 0);
    QCOMPARE(Mv_Start_Buffer_Data_Request_Sync(dev.h, slowCallback, -1, 100,
                                               nullptr),
             0);
    std::atomic<bool> done{false};
    std::thread poller([&] {
      while (!done) {
        uint32_t value = 0;
        Mv_Get_Buffer_Status(dev.h, &value);
        Mv_Get_Generating_Status(dev.h, MV_GEN_STATUS_BUFFER_LEVEL, &value);
        mvsim::inputState(dev.h);
      }
    });
    // Feeding as gendemo's timer does: offers that the card takes (or
    // refuses once after the queue ran dry).
    int accepted = 0;
    for (int offer = 0; offer < 100; ++offer) {
      if (dev.offer(table) >= 0)
        ++accepted;
      std::this_thread::sleep_for(1ms);
    }
    done = true;
    poller.join();
    QCOMPARE(Mv_Stop_Buffer_Data_Request(dev.h), 0);
    stopReturned = true;
    QCOMPARE(Mv_Stop_Generating(dev.h), 0);
    QCOMPARE(Mv_Stop_Acquisition(dev.h), 0);
    QVERIFY(accepted > 0);
    QVERIFY(callbacks > 0);
    QCOMPARE(lateCallbacks.load(), 0);
  }
};

QTEST_GUILESS_MAIN(AnalogThreadsTest)
#include "tst_analog_threads.moc"
