// The hand-over into a window's event queue: work runs on the window's
// thread, a window that waits for its worker while closing keeps serving it,
// and calls queued for a window that is destroyed release the worker.
#include <QCloseEvent>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "Handover.h"
#include "LambdaWorker.h"
#include "WindowPoster.h"
#include "WorkerThread.h"

using platform::Handover;

namespace {

// A window with a worker that hands over as fast as it can, and that ends
// the worker when it closes, as the example windows do.
class BusyWindow : public QWidget {
public:
  BusyWindow()
      : worker(platform::windowPoster(this), [this](LambdaWorker &self) {
          while (self.synchronizeUnlessTerminated([this] { ++served; })) {
          }
        }) {
    worker.Start();
  }
  int served = 0;
  int servedAtTerminate = -1;
  LambdaWorker worker;

protected:
  void closeEvent(QCloseEvent *event) override {
    worker.Terminate();
    servedAtTerminate = served;
    worker.WaitFor();
    event->accept();
  }
};

} // namespace

class HandoverTest : public QObject {
  Q_OBJECT

private slots:
  void workRunsOnTheWindowThread() {
    QWidget window;
    QThread *windowThread = window.thread();
    int ran = 0;
    bool onWindowThread = true;
    LambdaWorker worker(
        platform::windowPoster(&window), [&](LambdaWorker &self) {
          for (int i = 0; i < 100; ++i)
            self.Synchronize([&] {
              onWindowThread &= QThread::currentThread() == windowThread;
              ++ran;
            });
        });
    worker.Start();
    QTRY_VERIFY(worker.Finished());
    worker.WaitFor();
    QCOMPARE(ran, 100);
    QVERIFY(onWindowThread);
  }

  // Waiting in the close handler while the worker waits for the window's
  // thread: the window serves it and closes at once.
  void closingWhileTheWorkerHandsOverNeverDeadlocks() {
    for (int round = 0; round < 20; ++round) {
      BusyWindow window;
      QTRY_VERIFY(window.served > round % 5);
      QVERIFY(window.close());
      QVERIFY(window.worker.Finished());
      QVERIFY(window.served <= window.servedAtTerminate + 1);
      // Calls still queued for the window do nothing now.
      const int served = window.served;
      QCoreApplication::processEvents();
      QCOMPARE(window.served, served);
    }
  }

  void callsQueuedForADestroyedWindowAreDropped() {
    auto window = std::make_unique<QWidget>();
    std::atomic<bool> posted{false};
    const Handover::Poster toWindow = platform::windowPoster(window.get());
    Handover handover([&](std::function<void()> call) {
      toWindow(std::move(call));
      posted = true;
    });
    bool ran = false;
    bool result = true;
    std::thread worker([&] { result = handover.run([&] { ran = true; }); });
    while (!posted)
      std::this_thread::yield();
    window.reset();
    worker.join();
    QVERIFY(!result);
    QVERIFY(!ran);
  }
};

QTEST_MAIN(HandoverTest)
#include "tst_handover.moc"
