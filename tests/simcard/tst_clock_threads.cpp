// The card's clock: virtual time, scheduling, cancelling and waiting.
#include <QTest>
#include <atomic>
#include <pthread.h>
#include <thread>

#include "card/Clock.h"

using namespace simcard;

namespace {

// Drives the clock in its two modes: the virtual tests step time by hand and compare exact card
// times, while the real ones let it run and so allow margins. Waiter serves the virtual wait: a
// thread sleeps in waitUntil() on its mutex and condition variable until clockAdvanced() wakes it.
// Taking that same mutex before notifying closes the gap between the sleeper's look at the time
// and its sleep, where a wake-up would be lost.
class Waiter : public ClockListener {
public:
  void clockAdvanced() override {
    std::lock_guard lock(mutex);
    cv.notify_all();
  }
  std::mutex mutex;
  std::condition_variable cv;
};

} // namespace

class ClockTest : public QObject {
  Q_OBJECT

private slots:
  void virtualEventFiresOnlyWhenAdvanced() {
    Clock clock;
    clock.configure(Clock::Mode::Virtual);
    int fired = 0;
    SimTime firedAt = -1;
    clock.schedule(100 * kNanosPerMilli, [&] {
      ++fired;
      firedAt = clock.now();
    });
    QTest::qWait(20); // the clock's own thread must not fire it
    QCOMPARE(fired, 0);
    clock.advance(50 * kNanosPerMilli);
    QCOMPARE(fired, 0);
    clock.advance(60 * kNanosPerMilli);
    QCOMPARE(fired, 1);
    // The step went from 50 to 110 ms, yet inside the event now() reads the due time, 100 ms.
    QCOMPARE(firedAt, 100 * kNanosPerMilli);
    QCOMPARE(clock.now(), 110 * kNanosPerMilli);
  }

  void eventsRunInTimeOrderAndMayReschedule() {
    Clock clock;
    clock.configure(Clock::Mode::Virtual);
    std::vector<int> order;
    int runs = 0;
    // A named std::function, so that the lambda can capture itself by reference; the fifth run
    // schedules nothing, so no event outlives it.
    std::function<void()> periodic = [&] {
      order.push_back(static_cast<int>(clock.now() / kNanosPerMilli));
      if (++runs < 5)
        clock.schedule(clock.now() + 10 * kNanosPerMilli, periodic);
    };
    clock.schedule(10 * kNanosPerMilli, periodic);
    clock.schedule(25 * kNanosPerMilli, [&] { order.push_back(-25); });
    // This single step also runs the events scheduled during it.
    clock.advance(kNanosPerSecond);
    QCOMPARE(order, (std::vector<int>{10, 20, -25, 30, 40, 50}));
  }

  void cancelledEventNeverRuns() {
    Clock clock;
    clock.configure(Clock::Mode::Virtual);
    bool fired = false;
    const auto id = clock.schedule(10, [&] { fired = true; });
    clock.cancel(id);
    clock.advance(100);
    QVERIFY(!fired);
  }

  void realClockRunsEventsOnItsOwnThread() {
    Clock clock;
    clock.configure(Clock::Mode::Real, 100.0); // 1 s of card time = 10 ms
    std::atomic<bool> fired{false};
    // Not atomic: it is written before `fired` is set and read only after `fired` is seen.
    std::thread::id thread;
    clock.schedule(kNanosPerSecond, [&] {
      thread = std::this_thread::get_id();
      fired = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(fired.load(), 2000);
    QVERIFY(thread != std::this_thread::get_id());
  }

  // cancel() returns only after a running event has ended.
  void cancelWaitsForARunningEvent() {
    Clock clock;
    clock.configure(Clock::Mode::Real);
    std::atomic<bool> started{false}, finished{false};
    const auto id = clock.schedule(0, [&] {
      started = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      finished = true;
    });
    // Without this wait, cancel() could remove the event before it began, and `finished` would
    // stay false.
    while (!started)
      std::this_thread::yield();
    clock.cancel(id);
    QVERIFY(finished.load());
  }

  // One advance at a time: from inside an event it runs, or from another
  // thread meanwhile, a second one is refused and moves nothing.
  void advanceWhileOneIsUnderWayIsRefused() {
    Clock clock;
    clock.configure(Clock::Mode::Virtual);
    Clock::Advance inner = Clock::Advance::Done;
    SimTime innerNow = -1;
    clock.schedule(10 * kNanosPerMilli, [&] {
      inner = clock.advance(50 * kNanosPerMilli);
      innerNow = clock.now();
    });
    QCOMPARE(clock.advance(20 * kNanosPerMilli), Clock::Advance::Done);
    QCOMPARE(inner, Clock::Advance::UnderWay);
    QCOMPARE(innerNow, 10 * kNanosPerMilli);
    QCOMPARE(clock.now(), 20 * kNanosPerMilli);
  }

  // Two threads advancing at once: every advance that was not refused
  // moved the clock by its whole amount, and it never ran backwards.
  void concurrentAdvancesKeepEveryStep() {
    Clock clock;
    clock.configure(Clock::Mode::Virtual);
    // An event every 0.1 ms keeps the advances under way for a while.
    std::function<void()> tick = [&] {
      clock.schedule(clock.now() + kNanosPerMilli / 10, tick);
    };
    clock.schedule(0, tick);
    constexpr SimTime kStep = kNanosPerMilli / 2;
    std::atomic<int> done{0}, refused{0}, backwards{0};
    auto advanceMany = [&] {
      SimTime last = 0;
      for (int i = 0; i < 2000; ++i) {
        const Clock::Advance result = clock.advance(kStep);
        if (result == Clock::Advance::Done)
          ++done;
        else if (result == Clock::Advance::UnderWay)
          ++refused;
        const SimTime now = clock.now();
        if (now < last)
          ++backwards;
        last = now;
      }
    };
    std::thread other(advanceMany);
    advanceMany();
    other.join();
    QCOMPARE(done + refused, 4000);
    QCOMPARE(backwards.load(), 0);
    QCOMPARE(clock.now(), done * kStep);
  }

  // A switch of the clock inside an event starts time again at 0; the
  // advance that ran the event ends there.
  void switchInsideAnEventEndsTheAdvance() {
    Clock clock;
    clock.configure(Clock::Mode::Virtual);
    clock.schedule(10 * kNanosPerMilli,
                   [&] { clock.configure(Clock::Mode::Virtual); });
    QCOMPARE(clock.advance(20 * kNanosPerMilli), Clock::Advance::Done);
    QCOMPARE(clock.now(), 0);
  }

  void advancePastTheLatestTimeIsRefused() {
    Clock clock;
    clock.configure(Clock::Mode::Virtual);
    QCOMPARE(clock.advance(kNanosPerSecond), Clock::Advance::Done);
    QCOMPARE(clock.advance(INT64_MAX), Clock::Advance::TooFar);
    QCOMPARE(clock.advance(-1), Clock::Advance::TooFar);
    QCOMPARE(clock.now(), kNanosPerSecond);
    QCOMPARE(clock.advance(kLatestTime - kNanosPerSecond),
             Clock::Advance::Done);
    QCOMPARE(clock.advance(1), Clock::Advance::TooFar);
    QCOMPARE(clock.now(), kLatestTime);
    clock.configure(Clock::Mode::Real);
    QCOMPARE(clock.advance(1), Clock::Advance::NotVirtual);
  }

  // At the card's end a running event is waited for only until the limit:
  // its thread may never come back.
  void endWaitsForARunningEventWithinItsLimit() {
    // Kept, as the card keeps its clock: the event's thread still uses it.
    auto clock = std::make_unique<Clock>();
    clock->configure(Clock::Mode::Real);
    static std::atomic<bool> started{false}, release{false};
    const auto id = clock->schedule(0, [] {
      started = true;
      while (!release)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!started)
      std::this_thread::yield();
    clock->limitWaits(std::chrono::steady_clock::now() +
                      std::chrono::milliseconds(100));
    clock->cancel(id);
    clock->stop();
    QVERIFY(!release);
    release = true;
    [[maybe_unused]] Clock *kept = clock.release();
  }

  // A thread ended inside an event (pthread_exit) still reports the
  // event's end: cancel() does not wait for it.
  void eventWhoseThreadEndsInsideItCountsAsEnded() {
    Clock clock;
    clock.configure(Clock::Mode::Real);
    std::atomic<bool> started{false};
    const auto id = clock.schedule(0, [&] {
      started = true;
      pthread_exit(nullptr);
    });
    while (!started)
      std::this_thread::yield();
    clock.cancel(id); // would wait for ever
    clock.stop();
  }

  void waitUntilWakesWhenVirtualTimePassesTheDeadline() {
    Clock clock;
    clock.configure(Clock::Mode::Virtual);
    auto waiter = std::make_shared<Waiter>();
    clock.addListener(waiter);
    std::atomic<bool> done{false};
    // Starts as true, so false at the end must come from waitUntil(), whose condition is never
    // met; join() makes the plain read sound.
    bool result = true;
    std::thread thread([&] {
      std::unique_lock lock(waiter->mutex);
      result = clock.waitUntil(lock, waiter->cv, 100 * kNanosPerMilli,
                               [] { return false; });
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QVERIFY(!done);
    clock.advance(50 * kNanosPerMilli);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QVERIFY(!done);
    clock.advance(50 * kNanosPerMilli);
    thread.join();
    QVERIFY(done);
    QVERIFY(!result);
  }

  // 10 s of card time at speed 100 take 100 ms: never less, and far less
  // than the 10 s it would take if the speed were ignored.
  void waitUntilInRealTimeHonoursTheSpeed() {
    Clock clock;
    clock.configure(Clock::Mode::Real, 100.0);
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    const auto start = std::chrono::steady_clock::now();
    QVERIFY(
        !clock.waitUntil(lock, cv, 10 * kNanosPerSecond, [] { return false; }));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    QVERIFY(clock.now() >= 10 * kNanosPerSecond);
    QVERIFY(elapsed >= std::chrono::milliseconds(99));
    QVERIFY(elapsed < std::chrono::seconds(5));
  }
};

QTEST_GUILESS_MAIN(ClockTest)
#include "tst_clock_threads.moc"
