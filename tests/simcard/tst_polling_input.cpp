// Reading acquired samples by polling, the input's state word, and the data
// request that calls back on the card's own thread.
#include <QTest>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "AnalogDevice.h"
#include "ScriptedCard.h"
#include "morvik_vez01.h"

using namespace mvsim;

namespace {

uint32_t stateOf(int32_t h) {
  uint32_t state = 0xDEADBEEF;
  [&] { QCOMPARE(Mv_Get_State_Buffer_Data_Input(h, &state), 0); }();
  return state;
}

// What the callback of the real-clock test saw.
struct Delivery {
  std::mutex lock;
  std::thread::id thread;
  std::atomic<uint32_t> samples{0};
};
Delivery *currentDelivery = nullptr;

void recordDelivery(uint32_t, uint32_t, const uint32_t *, uint32_t count) {
  {
    std::lock_guard guard(currentDelivery->lock);
    currentDelivery->thread = std::this_thread::get_id();
  }
  currentDelivery->samples += count;
}

void ignoreBlock(uint32_t, uint32_t, const uint32_t *, uint32_t) {}

} // namespace

class PollingInputTest : public QObject {
  Q_OBJECT

private slots:
  // Samples come oldest first and leave the buffer; the held output level
  // on channel 0 is what they measure.
  void pollingTakesTheOldestSamplesAndRemovesThem() {
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(stateOf(dev.h), 0u);
    QCOMPARE(Mv_Set_AO(dev.h, 0, 1234), 0);
    QCOMPARE(dev.configureInput(1000.0), 0);
    QCOMPARE(Mv_Start_Acquisition(dev.h, 2), 0);
    card.advanceMs(100); // samples at 0, 1, ..., 100 ms
    QCOMPARE(stateOf(dev.h),
             uint32_t(MV_INPUT_STATE_RUNNING | MV_INPUT_STATE_DATA));
    std::vector<uint32_t> samples(1000, 0);
    uint32_t count = 0;
    QCOMPARE(Mv_Get_Buffer_Data(dev.h, samples.data(), 60, &count), 0);
    QCOMPARE(count, 60u);
    QCOMPARE(Mv_Set_AO(dev.h, 0, 99), 0);
    card.advanceMs(2);
    QCOMPARE(Mv_Get_Buffer_Data(dev.h, samples.data(), 1000, &count), 0);
    QCOMPARE(count, 43u);
    QCOMPARE(samples[40], 1234u); // measured at 100 ms
    QCOMPARE(samples[42], 99u);   // at 102 ms, after the new level
    QCOMPARE(stateOf(dev.h), uint32_t(MV_INPUT_STATE_RUNNING));
    QCOMPARE(Mv_Get_Buffer_Data(dev.h, nullptr, 0, &count), 0);
    QCOMPARE(count, 0u);
    QCOMPARE(Mv_Stop_Acquisition(dev.h), 0);
    QCOMPARE(stateOf(dev.h), 0u);
  }

  // A full buffer loses the oldest samples; the state says so once.
  void overflowIsReportedOnceAndTheNewestSamplesKept() {
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(dev.configureInput(500000.0), 0);
    QCOMPARE(Mv_Start_Acquisition(dev.h, 2), 0);
    card.advanceMs(3000);
    QCOMPARE(stateOf(dev.h),
             uint32_t(MV_INPUT_STATE_RUNNING | MV_INPUT_STATE_DATA |
                      MV_INPUT_STATE_OVERFLOW));
    QCOMPARE(stateOf(dev.h),
             uint32_t(MV_INPUT_STATE_RUNNING | MV_INPUT_STATE_DATA));
    std::vector<uint32_t> samples(2'000'000);
    uint32_t count = 0;
    QCOMPARE(Mv_Get_Buffer_Data(dev.h, samples.data(), 2'000'000, &count), 0);
    QCOMPARE(count, 1u << 20); // the buffer's capacity
    QVERIFY(mvsim::inputState(dev.h)->samplesLost > 0);
  }

  void pollingIsRefusedWhileACallbackTakesTheSamples() {
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(dev.configureInput(1000.0), 0);
    QCOMPARE(Mv_Start_Acquisition(dev.h, 2), 0);
    QCOMPARE(Mv_Start_Buffer_Data_Request(dev.h, ignoreBlock, -1, 10, nullptr),
             0);
    QVERIFY(stateOf(dev.h) & MV_INPUT_STATE_REQUEST);
    uint32_t samples[4];
    uint32_t count = 0;
    QCOMPARE(Mv_Get_Buffer_Data(dev.h, samples, 4, &count), int(MV_ERR_IN_USE));
    QCOMPARE(Mv_Stop_Buffer_Data_Request(dev.h), 0);
    QCOMPARE(Mv_Get_Buffer_Data(dev.h, samples, 4, &count), 0);
    QCOMPARE(Mv_Get_Buffer_Data(dev.h, nullptr, 4, &count),
             int(MV_ERR_NULL_POINTER));
    QCOMPARE(Mv_Get_Buffer_Data(dev.h, samples, 4, nullptr),
             int(MV_ERR_NULL_POINTER));
    QCOMPARE(Mv_Get_State_Buffer_Data_Input(dev.h, nullptr),
             int(MV_ERR_NULL_POINTER));
  }

  // Under the real clock the blocks arrive on the card's thread, not on the
  // thread that registered the callback.
  void requestCallsBackOnTheCardsThread() {
    ScriptedCard card({}, ScriptedCard::ClockMode::Real);
    AnalogDevice dev;
    Delivery delivery;
    currentDelivery = &delivery;
    QCOMPARE(dev.configureInput(10000.0), 0);
    QCOMPARE(Mv_Start_Acquisition(dev.h, 2), 0);
    QCOMPARE(
        Mv_Start_Buffer_Data_Request(dev.h, recordDelivery, -1, 100, nullptr),
        0);
    QTRY_VERIFY_WITH_TIMEOUT(delivery.samples >= 1000, 20000);
    QCOMPARE(Mv_Stop_Buffer_Data_Request(dev.h), 0);
    QCOMPARE(Mv_Stop_Acquisition(dev.h), 0);
    const uint32_t delivered = delivery.samples;
    QCOMPARE(delivered % 100, 0u);
    std::lock_guard guard(delivery.lock);
    QVERIFY(delivery.thread != std::this_thread::get_id());
    currentDelivery = nullptr;
  }
};

QTEST_GUILESS_MAIN(PollingInputTest)
#include "tst_polling_input.moc"
