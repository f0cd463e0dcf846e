// Unplugging a device while it is open, through the scripting interface:
// what a waiting thread, a running data request and the device's handles
// meet, under the real clock and across threads. Uses the C interface and
// no Qt objects across threads, so that it runs under ThreadSanitizer.
#include <QTest>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "morvik_vez01.h"
#include "morvik_vez01_sim.h"

using namespace std::chrono_literals;

namespace {

// A fresh card of the built-in configuration for one test, on the real
// clock unless told otherwise.
class FreshCard {
public:
  explicit FreshCard(bool virtualClock = false) {
    char error[256] = {};
    ok = mvSimReset("", error, sizeof error) == MV_OK;
    if (virtualClock)
      mvSimUseVirtualClock();
  }
  ~FreshCard() { mvSimReset("", nullptr, 0); }
  FreshCard(const FreshCard &) = delete;
  FreshCard &operator=(const FreshCard &) = delete;
  bool ok = false;
};

// What the data callback was handed: every call, in order.
struct CallbackCall {
  uint32_t first;
  uint32_t second;
  bool samples;
  uint32_t count;
};
std::mutex callsMutex;
std::vector<CallbackCall> calls;

void recordingCallback(uint32_t first, uint32_t second, const uint32_t *samples,
                       uint32_t count) {
  std::lock_guard lock(callsMutex);
  calls.push_back({first, second, samples != nullptr, count});
}

std::vector<CallbackCall> callsSoFar() {
  std::lock_guard lock(callsMutex);
  return calls;
}

bool waitFor(const std::function<bool()> &condition,
             std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

int32_t openDevice(const char *name) {
  int32_t h = 0;
  return Mv_Init_Driver(&h, name) == MV_OK ? h : 0;
}

} // namespace

class UnplugTest : public QObject {
  Q_OBJECT

private slots:
  void init() {
    std::lock_guard lock(callsMutex);
    calls.clear();
  }

  // A thread blocked in the longest wait returns with the code as soon as
  // another thread unplugs the device; a wait that begins afterwards
  // answers it after its limit, and at once when the handle closes.
  void waitingThreadReturnsAtOnce() {
    FreshCard card;
    QVERIFY(card.ok);
    const int32_t h = openDevice("EXAM_COUNTER");
    QVERIFY(h != 0);
    std::atomic<int32_t> code{-1};
    std::thread waiter([&] {
      uint32_t status = 0, flag = 0;
      code = Mv_Wait_For_IRQ(h, INT32_MAX, &status, &flag);
    });
    int32_t waiting = 0;
    QVERIFY(waitFor([&] {
      return mvSimWaitingCalls(h, &waiting) == MV_OK && waiting == 1;
    }));
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(mvSimUnplug("EXAM_COUNTER"), MV_OK);
    waiter.join();
    QVERIFY(std::chrono::steady_clock::now() - start < 1s);
    QCOMPARE(code.load(), int32_t(MV_ERR_DEVICE_REMOVED));

    // Paced: a loop of waits on the pulled device does not spin.
    uint32_t status = 0, flag = 0;
    const auto paced = std::chrono::steady_clock::now();
    QCOMPARE(Mv_Wait_For_IRQ(h, 150, &status, &flag), MV_ERR_DEVICE_REMOVED);
    QVERIFY(std::chrono::steady_clock::now() - paced >= 140ms);

    // A long paced wait ends when the handle is closed.
    code = -1;
    std::thread late([&] { code = Mv_Wait_For_IRQ(h, 60000, &status, &flag); });
    QVERIFY(waitFor([&] {
      return mvSimWaitingCalls(h, &waiting) == MV_OK && waiting == 1;
    }));
    const auto closing = std::chrono::steady_clock::now();
    QCOMPARE(Mv_Close_Driver(h), MV_ERR_DEVICE_REMOVED);
    late.join();
    QVERIFY(std::chrono::steady_clock::now() - closing < 1s);
    QCOMPARE(code.load(), int32_t(MV_ERR_DEVICE_REMOVED));
  }

  // A running data request ends: its callback gets one last call without
  // samples that carries the code, and nothing after it.
  void dataRequestEndsWithANotice() {
    FreshCard card;
    QVERIFY(card.ok);
    const int32_t h = openDevice("EXAM_GENERATE");
    QVERIFY(h != 0);
    double rate = 10000, reserved = 0;
    QCOMPARE(Mv_Config_Acquisition(h, 0, 0, 0, 1), MV_OK);
    QCOMPARE(Mv_Config_Timing_Acquisition(h, &rate, &reserved), MV_OK);
    QCOMPARE(Mv_Start_Acquisition(h, 2), MV_OK);
    QCOMPARE(Mv_Start_Buffer_Data_Request_Sync(h, recordingCallback, -1, 100,
                                               nullptr),
             MV_OK);
    QVERIFY(waitFor([] { return callsSoFar().size() >= 3; }));
    QCOMPARE(mvSimUnplug("EXAM_GENERATE"), MV_OK);
    QVERIFY(waitFor([] {
      const auto seen = callsSoFar();
      return !seen.empty() && !seen.back().samples;
    }));
    std::this_thread::sleep_for(100ms);
    const std::vector<CallbackCall> seen = callsSoFar();
    const CallbackCall &last = seen.back();
    QCOMPARE(last.second, uint32_t(MV_ERR_DEVICE_REMOVED));
    QCOMPARE(last.count, 0u);
    QCOMPARE(last.first, seen[seen.size() - 2].first + 1);
    for (size_t i = 0; i + 1 < seen.size(); ++i)
      QVERIFY(seen[i].samples && seen[i].count == 100);
    MvSimInputState state{};
    QCOMPARE(mvSimInputState(h, &state), MV_OK);
    QCOMPARE(state.running, 0);
    QCOMPARE(state.requestActive, 0);
    QCOMPARE(Mv_Close_Driver(h), MV_ERR_DEVICE_REMOVED);
  }

  // Generation and counting stop at the unplug, as the hardware went.
  void everyActivityStops() {
    FreshCard card(true);
    QVERIFY(card.ok);
    const int32_t gen = openDevice("EXAM_GENERATE");
    const int32_t cnt = openDevice("EXAM_COUNTER");
    QVERIFY(gen != 0 && cnt != 0);
    double rate = 1000, reserved = 0;
    std::vector<uint32_t> table(100, 2048);
    uint32_t accepted = 0;
    QCOMPARE(Mv_Config_Generating(gen, 0, 0, 0, 1), MV_OK);
    QCOMPARE(Mv_Config_Timing_Generating(gen, &rate, &reserved), MV_OK);
    QCOMPARE(Mv_Config_Generating_Mode(gen, 2, 1, 0), MV_OK);
    QCOMPARE(Mv_Set_Buffer_Data(gen, table.data(), 100, &accepted), MV_OK);
    QCOMPARE(Mv_Start_Generating(gen), MV_OK);
    QCOMPARE(Mv_Set_Counter_Parameters(cnt, 0, CNT_PAR_MODE, 1), MV_OK);
    QCOMPARE(Mv_Save_Counter_Parameters(cnt), MV_OK);
    QCOMPARE(mvSimSetCounterRate(cnt, 0, 1000), MV_OK);
    QCOMPARE(Mv_Start_Counter(cnt, 0), MV_OK);
    QCOMPARE(Mv_Save_StartStop_Counter(cnt), MV_OK);
    mvSimAdvanceMs(10);
    QCOMPARE(mvSimUnplug("EXAM_GENERATE"), MV_OK);
    QCOMPARE(mvSimUnplug("EXAM_COUNTER"), MV_OK);
    MvSimOutputState out{};
    QCOMPARE(mvSimOutputState(gen, &out), MV_OK);
    QCOMPARE(out.running, 0);
    int32_t running = 1;
    QCOMPARE(mvSimCounterRunning(cnt, 0, &running), MV_OK);
    QCOMPARE(running, 0);
    QCOMPARE(Mv_Close_Driver(gen), MV_ERR_DEVICE_REMOVED);
    QCOMPARE(Mv_Close_Driver(cnt), MV_ERR_DEVICE_REMOVED);
  }

  // The name while unplugged and after: opening it answers the code; after
  // the replug a new open works while the old handle, not yet closed,
  // still answers the code, and closing it releases it once.
  void handlesAcrossUnplugAndReplug() {
    FreshCard card(true);
    QVERIFY(card.ok);
    const int32_t old = openDevice("EXAM_COUNTER");
    QVERIFY(old != 0);
    QCOMPARE(mvSimIsUnplugged("EXAM_COUNTER"), 0);
    QCOMPARE(mvSimUnplug("EXAM_COUNTER"), MV_OK);
    QCOMPARE(mvSimUnplug("EXAM_COUNTER"), MV_OK); // already out
    QCOMPARE(mvSimIsUnplugged("EXAM_COUNTER"), 1);
    int32_t h = -5;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), MV_ERR_DEVICE_REMOVED);
    QCOMPARE(h, -5);
    QCOMPARE(Mv_Save_Counter(old), MV_ERR_DEVICE_REMOVED);
    // The other device is untouched.
    const int32_t gen = openDevice("EXAM_GENERATE");
    QVERIFY(gen != 0);
    QCOMPARE(Mv_Stop_Generating(gen), MV_OK);

    QCOMPARE(mvSimReplug("EXAM_COUNTER"), MV_OK);
    QCOMPARE(mvSimIsUnplugged("EXAM_COUNTER"), 0);
    const int32_t fresh = openDevice("EXAM_COUNTER");
    QVERIFY(fresh != 0 && fresh != old);
    QCOMPARE(Mv_Save_Counter(fresh), MV_OK);
    QCOMPARE(Mv_Save_Counter(old), MV_ERR_DEVICE_REMOVED);
    QCOMPARE(Mv_Close_Driver(old), MV_ERR_DEVICE_REMOVED);
    QCOMPARE(Mv_Close_Driver(old), MV_ERR_INVALID_HANDLE);
    QCOMPARE(Mv_Close_Driver(fresh), MV_OK);
    QCOMPARE(Mv_Close_Driver(gen), MV_OK);

    // The error table explains the code in Czech.
    char caption[MV_ERROR_TEXT_SIZE], text[MV_ERROR_TEXT_SIZE];
    QCOMPARE(Mv_Get_ErrorMessage(MV_ERR_DEVICE_REMOVED, caption, text), 0);
    QCOMPARE(QString::fromUtf8(caption), QStringLiteral("Chyba zařízení"));
    QVERIFY(QString::fromUtf8(text).startsWith(
        QStringLiteral("Zařízení bylo odpojeno")));
  }

  void refusedNamesAndReset() {
    FreshCard card(true);
    QVERIFY(card.ok);
    QCOMPARE(mvSimUnplug("NO_SUCH_DEVICE"), MV_ERR_UNKNOWN_DEVICE);
    QCOMPARE(mvSimReplug("NO_SUCH_DEVICE"), MV_ERR_UNKNOWN_DEVICE);
    QCOMPARE(mvSimUnplug(nullptr), MV_ERR_NULL_POINTER);
    QCOMPARE(mvSimIsUnplugged(nullptr), 0);
    QCOMPARE(mvSimReplug("EXAM_COUNTER"), MV_OK); // never out
    QCOMPARE(mvSimUnplug("EXAM_COUNTER"), MV_OK);
    QCOMPARE(mvSimResetFromEnvironment(nullptr, 0), MV_OK);
    QCOMPARE(mvSimIsUnplugged("EXAM_COUNTER"), 0);
    const int32_t h = openDevice("EXAM_COUNTER");
    QVERIFY(h != 0);
    QCOMPARE(Mv_Close_Driver(h), MV_OK);
  }

  // Unplugs and replugs while other threads wait, stream and call on the
  // device, and one thread reopens it whenever it can: every answer is
  // one the card explains, nothing hangs, and once the device is closed no
  // callback comes.
  void unplugsAmongBusyThreads() {
    FreshCard card;
    QVERIFY(card.ok);
    std::atomic<int32_t> counter{openDevice("EXAM_COUNTER")};
    std::atomic<int32_t> generate{openDevice("EXAM_GENERATE")};
    QVERIFY(counter != 0 && generate != 0);
    std::atomic<bool> stop{false};
    std::atomic<int> unexplained{0};
    auto explained = [](int32_t code) {
      char caption[MV_ERROR_TEXT_SIZE], text[MV_ERROR_TEXT_SIZE];
      return Mv_Get_ErrorMessage(code, caption, text) == MV_OK &&
             code != MV_ERR_INTERNAL;
    };
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
      while (!stop) {
        uint32_t status = 0, flag = 0;
        if (!explained(Mv_Wait_For_IRQ(counter, 20, &status, &flag)))
          ++unexplained;
      }
    });
    threads.emplace_back([&] {
      while (!stop) {
        const int32_t h = generate;
        double rate = 20000, reserved = 0;
        Mv_Config_Acquisition(h, 0, 0, 0, 1);
        Mv_Config_Timing_Acquisition(h, &rate, &reserved);
        Mv_Start_Acquisition(h, 2);
        if (!explained(Mv_Start_Buffer_Data_Request_Sync(h, recordingCallback,
                                                         -1, 50, nullptr)) &&
            !stop)
          ++unexplained;
        std::this_thread::sleep_for(1ms);
      }
    });
    threads.emplace_back([&] {
      while (!stop) {
        // Reopens a device whose handle answers the code, once it is back.
        for (auto [handle, name] : {std::pair{&counter, "EXAM_COUNTER"},
                                    std::pair{&generate, "EXAM_GENERATE"}}) {
          uint32_t level = 0;
          const int32_t h = *handle;
          if (Mv_Get_Buffer_Status(h, &level) != MV_ERR_DEVICE_REMOVED)
            continue;
          int32_t fresh = 0;
          if (Mv_Init_Driver(&fresh, name) == MV_OK) {
            *handle = fresh;
            Mv_Close_Driver(h);
          }
        }
        std::this_thread::sleep_for(1ms);
      }
    });
    const auto end = std::chrono::steady_clock::now() + 2s;
    int rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
      const char *name = rounds % 2 ? "EXAM_COUNTER" : "EXAM_GENERATE";
      QCOMPARE(mvSimUnplug(name), MV_OK);
      std::this_thread::sleep_for(5ms);
      QCOMPARE(mvSimReplug(name), MV_OK);
      std::this_thread::sleep_for(5ms);
      ++rounds;
    }
    stop = true;
    for (std::thread &thread : threads)
      thread.join();
    QCOMPARE(unexplained.load(), 0);
    for (int32_t h : {counter.load(), generate.load()}) {
      const int32_t code = Mv_Close_Driver(h);
      QVERIFY2(code == MV_OK || code == MV_ERR_DEVICE_REMOVED,
               qPrintable(QString::number(code)));
    }
    const size_t atClose = callsSoFar().size();
    std::this_thread::sleep_for(50ms);
    QCOMPARE(callsSoFar().size(), atClose);
    QCOMPARE(mvSimOpenDevices(), 0);
  }
};

QTEST_GUILESS_MAIN(UnplugTest)
#include "tst_unplug_threads.moc"
