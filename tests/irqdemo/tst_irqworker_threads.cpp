// The interrupt worker with the simulated card, its owner thread pumping a
// plain queue instead of a window's event loop: the lines it hands over, the
// waits it must not log, and its end while interrupts arrive.
#include <QTest>
#include <chrono>
#include <memory>
#include <thread>

#include "OwnerQueue.h"
#include "ProcessState.h"
#include "ScriptedCard.h"
#include "TWait_IRQ_thread.h"
#include "morvik_vez01.h"

using namespace std::chrono_literals;

class IrqWorkerThreadsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ScriptedCard> card;
  std::unique_ptr<OwnerQueue> queue;
  std::vector<QString> lines; // touched on this (the owner) thread only
  std::unique_ptr<TWait_IRQ_thread> worker;

  void startWorker() {
    worker = TWait_IRQ_thread::createRunning(
        queue->poster(),
        [this](const QString &line) { lines.push_back(line); });
  }

  void openCard(ScriptedCard::ClockMode clock) {
    card = std::make_unique<ScriptedCard>(std::string(), clock);
    QCOMPARE(Mv_Init_Driver(&DriverHandle, "EXAM_COUNTER"), 0);
  }

  // Until the worker sits in a wait on the card (or has ended).
  void waitUntilWaiting() {
    queue->pumpUntil([this] {
      return mvsim::waitingCalls(DriverHandle) == 1 || worker->Finished();
    });
  }

  void endWorker() {
    worker->Terminate();
    worker->WaitFor();
    worker.reset();
  }

  static QStringList asList(const std::vector<QString> &v) {
    return QStringList(v.begin(), v.end());
  }

private slots:
  void init() {
    queue = std::make_unique<OwnerQueue>();
    lines.clear();
    IRQCount = 0;
  }

  void cleanup() {
    if (worker) {
      worker->Terminate();
      // A wait in virtual time ends only when time moves on.
      std::atomic<bool> ended{false};
      std::thread clock([&] {
        while (!ended) {
          mvsim::advanceMs(10);
          std::this_thread::sleep_for(1ms);
        }
      });
      worker->WaitFor();
      ended = true;
      clock.join();
      worker.reset();
    }
    if (card)
      Mv_Close_Driver(DriverHandle);
    queue.reset();
    card.reset();
  }

  void interruptsAreLoggedInTheOrderTheyCame() {
    openCard(ScriptedCard::ClockMode::Virtual);
    startWorker();
    for (uint32_t status : {0x10u, 0x2230u, 0x120u, 0x8020u, 0x900u})
      QCOMPARE(mvsim::raiseInterrupt(DriverHandle, status), 0);
    queue->pumpUntil([this] { return lines.size() >= 5; });
    endWorkerWhileWaiting();
    QCOMPARE(asList(lines),
             QStringList({"0|1|0|", "1|1|1|[1/0][1/1]", "2|0|1|[0/0]",
                          "3|0|1|[3/1]", "4|0|0|"}));
    QCOMPARE(IRQCount, 5u);
  }

  // A wait that ends at its limit (flag 1) and a failed wait whose
  // out-values look like an interrupt log nothing; the next wait logs the
  // next interrupt as number 0.
  void timeoutsAndFailedWaitsLogNothing() {
    openCard(ScriptedCard::ClockMode::Virtual);
    startWorker();
    waitUntilWaiting();
    // The wait under way finishes first (override count 1); the fault hits
    // the next one, which then gets the override count 2.
    card->fail("Mv_Wait_For_IRQ", 1);
    card->override("Mv_Wait_For_IRQ", 2, "outStatus", 0x10);
    card->override("Mv_Wait_For_IRQ", 2, "outFlag", 0);
    card->advanceMs(TWait_IRQ_thread::kWaitLimit);
    queue->pumpUntil([this] {
      return card->calls("Mv_Wait_For_IRQ").size() >= 2 &&
             mvsim::waitingCalls(DriverHandle) == 1;
    });
    const auto waits = card->calls("Mv_Wait_For_IRQ");
    QCOMPARE(waits[0].result, 0);
    QCOMPARE(waits[0].out("outFlag"), std::string("1"));
    QCOMPARE(waits[1].result, int(MV_ERR_SIMULATED_FAULT));
    QCOMPARE(waits[0].arg("waitLimitMs"), std::string("100"));

    QCOMPARE(mvsim::raiseInterrupt(DriverHandle, 0x20), 0);
    queue->pumpUntil([this] { return !lines.empty(); });
    endWorkerWhileWaiting();
    QCOMPARE(asList(lines), QStringList{"0|0|1|"});
  }

  void aWaitEndingAfterTerminationIsNotLogged() {
    openCard(ScriptedCard::ClockMode::Virtual);
    startWorker();
    waitUntilWaiting();
    worker->Terminate();
    QCOMPARE(mvsim::raiseInterrupt(DriverHandle, 0x10), 0);
    worker->WaitFor();
    worker.reset();
    queue->pumpAll();
    QVERIFY(lines.empty());
    QCOMPARE(mvsim::interruptCounts(DriverHandle)->taken, uint64_t(1));
  }

  // The timer at 1000 Hz in real time: every interrupt taken is logged, in
  // order, until the worker is ended; then the device closes.
  void endsWhileTimerInterruptsArrive() {
    openCard(ScriptedCard::ClockMode::Real);
    QCOMPARE(Mv_Config_Ability_Generate_IRQ(DriverHandle, 1, 0x70), 0);
    double frequency = 1000, reserved = 0;
    QCOMPARE(Mv_Config_IRQTimer(DriverHandle, &frequency, &reserved), 0);
    startWorker();
    const auto until = std::chrono::steady_clock::now() + 300ms;
    queue->pumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
    worker->Terminate();
    worker->WaitFor();
    worker.reset();
    QCOMPARE(Mv_Close_Driver(DriverHandle), 0);

    QVERIFY(lines.size() > 10);
    for (size_t i = 0; i < lines.size(); ++i)
      QCOMPARE(lines[i], QStringLiteral("%1|1|0|").arg(i));
    const auto waits = card->calls("Mv_Wait_For_IRQ");
    size_t taken = 0;
    for (const auto &wait : waits)
      taken += wait.result == 0 && wait.out("outFlag") == "0";
    // Only a wait that ended after the termination request goes unlogged.
    QVERIFY(taken - lines.size() <= 1);
  }

private:
  // Ends the worker, giving its wait an interrupt-free end in virtual time.
  void endWorkerWhileWaiting() {
    worker->Terminate();
    waitUntilWaiting();
    card->advanceMs(TWait_IRQ_thread::kWaitLimit);
    worker->WaitFor();
    worker.reset();
  }
};

QTEST_GUILESS_MAIN(IrqWorkerThreadsTest)
#include "tst_irqworker_threads.moc"
