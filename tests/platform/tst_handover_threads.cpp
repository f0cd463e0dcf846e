// The hand-over and the worker thread without Qt's event loop: the owner
// thread pumps a plain queue, so that ThreadSanitizer sees every lock the
// hand-over relies on.
#include <QTest>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "Handover.h"
#include "LambdaWorker.h"
#include "OwnerQueue.h"
#include "WorkerThread.h"

using platform::Handover;

class HandoverThreadsTest : public QObject {
  Q_OBJECT

private slots:
  // The worker's writes before a hand-over are seen by the work, and the
  // work's writes by the worker after it: the trace needs no lock.
  void workRunsOnTheOwnerThreadInTurnWithTheWorker() {
    OwnerQueue queue;
    Handover handover(queue.poster());
    const std::thread::id owner = std::this_thread::get_id();
    std::vector<int> trace;
    bool allOnOwner = true;
    bool allRan = true;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
      for (int i = 1; i <= 500; ++i) {
        trace.push_back(i);
        allRan &= handover.run([&] {
          allOnOwner &= std::this_thread::get_id() == owner;
          trace.push_back(-trace.back());
        });
      }
      finished = true;
    });
    queue.pumpUntil([&] { return finished.load(); });
    worker.join();

    QVERIFY(allRan);
    QVERIFY(allOnOwner);
    QCOMPARE(trace.size(), size_t(1000));
    for (int i = 1; i <= 500; ++i) {
      QCOMPARE(trace[2 * (i - 1)], i);
      QCOMPARE(trace[2 * (i - 1) + 1], -i);
    }
  }

  // A worker handing over without pause keeps the owner thread serving it,
  // but never for long: other calls queued for the owner thread still get
  // their turn while the flood goes on.
  void theOwnerThreadStillServesOthersDuringAFlood() {
    OwnerQueue queue;
    Handover handover(queue.poster());
    std::atomic<bool> otherRan{false};
    std::atomic<bool> finished{false};
    int served = 0;
    int next = 0;
    bool inOrder = true;
    std::thread worker([&] {
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::seconds(20);
      for (int i = 0; !otherRan && std::chrono::steady_clock::now() < deadline;
           ++i) {
        handover.run([&, i] {
          inOrder &= i == next++;
          ++served;
        });
      }
      finished = true;
    });
    std::thread other([&] {
      // Once the flood is under way.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      queue.poster()([&] { otherRan = true; });
    });
    queue.pumpUntil([&] { return finished.load(); });
    worker.join();
    other.join();
    QVERIFY(otherRan);
    QVERIFY(inOrder);
    QVERIFY(served > 0);
  }

  void onTheOwnerThreadWorkRunsAtOnce() {
    OwnerQueue queue;
    Handover handover(queue.poster());
    int ran = 0;
    QVERIFY(handover.run([&] { ++ran; }));
    QCOMPARE(ran, 1);
    QVERIFY(!handover.run([&] { ++ran; }, [] { return true; }));
    QCOMPARE(ran, 1);
  }

  // Nobody pumps the queue: only WaitFor can run the pending hand-over.
  void waitForRunsTheHandOverAWorkerIsBlockedIn() {
    OwnerQueue queue;
    int served = 0;
    LambdaWorker worker(queue.poster(), [&](LambdaWorker &self) {
      while (!self.Terminated())
        self.Synchronize([&] { ++served; });
    });
    worker.Start();
    queue.waitForPosts(1);
    worker.Terminate();
    worker.WaitFor();
    QVERIFY(worker.Finished());
    QCOMPARE(served, 1);
    // The call still queued finds its request served and does nothing.
    queue.pumpAll();
    QCOMPARE(served, 1);
  }

  // Closing while the worker hands over as fast as it can: WaitFor returns
  // every time, at most the one hand-over requested before Terminate runs
  // after it, and a plain Synchronize on the way out still runs.
  void terminationRefusesLaterHandOvers() {
    for (int round = 0; round < 200; ++round) {
      OwnerQueue queue;
      int served = 0;
      bool farewell = false;
      LambdaWorker worker(queue.poster(), [&](LambdaWorker &self) {
        while (self.synchronizeUnlessTerminated([&] { ++served; })) {
        }
        self.Synchronize([&] { farewell = true; });
      });
      worker.Start();
      const int target = round % 7;
      queue.pumpUntil([&] { return served >= target; });
      worker.Terminate();
      const int atTerminate = served;
      worker.WaitFor();
      queue.pumpAll();
      QVERIFY2(served <= atTerminate + 1, qPrintable(QString::number(round)));
      QVERIFY(farewell);
    }
  }

  void droppedCallsReleaseTheWorker() {
    OwnerQueue queue;
    // Dropped at once, as when the window is already gone.
    Handover ignoring([](std::function<void()>) {});
    // Dropped later, as when the window goes with the call still queued.
    Handover queued(queue.poster());
    bool ranIgnored = false, ranQueued = false;
    bool resultIgnored = true, resultQueued = true;
    std::thread worker([&] {
      resultIgnored = ignoring.run([&] { ranIgnored = true; });
      resultQueued = queued.run([&] { ranQueued = true; });
    });
    queue.waitForPosts(1);
    queue.discard();
    worker.join();
    QVERIFY(!resultIgnored && !ranIgnored);
    QVERIFY(!resultQueued && !ranQueued);
  }

  void stopReleasesAWaitingWorkerAndRefusesMore() {
    OwnerQueue queue;
    Handover handover(queue.poster());
    bool first = true, second = true;
    std::thread worker([&] {
      first = handover.run([] {});
      second = handover.run([] {});
    });
    queue.waitForPosts(1);
    handover.stop();
    worker.join();
    QVERIFY(!first);
    QVERIFY(!second);
  }

  void exceptionsReachTheirThread() {
    OwnerQueue queue;
    QString caught;
    LambdaWorker worker(queue.poster(), [&](LambdaWorker &self) {
      try {
        self.Synchronize([] { throw std::runtime_error("in the work"); });
      } catch (const std::runtime_error &e) {
        caught = QString::fromLatin1(e.what());
      }
      throw std::runtime_error("in the body");
    });
    worker.Start();
    queue.pumpUntil([&] { return worker.Finished(); });
    worker.WaitFor();
    QCOMPARE(caught, QStringLiteral("in the work"));
    QVERIFY(worker.FatalException());
  }
};

QTEST_APPLESS_MAIN(HandoverThreadsTest)
#include "tst_handover_threads.moc"
