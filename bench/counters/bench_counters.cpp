// What the card's counter and interrupt paths cost a caller.
#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

#include "MvSim.h"
#include "morvik_vez01.h"

namespace {

// EXAM_COUNTER on a fresh card, all counters started, in real or virtual
// time.
class OpenCounter {
public:
  explicit OpenCounter(bool virtualClock) {
    mvsim::reset();
    if (virtualClock)
      mvsim::useVirtualClock();
    Mv_Init_Driver(&h, "EXAM_COUNTER");
    for (int32_t n = 0; n < 24; ++n)
      Mv_Start_Counter(h, n);
    Mv_Save_StartStop_Counter(h);
  }
  ~OpenCounter() {
    Mv_Close_Driver(h);
    mvsim::reset();
  }
  int32_t h = 0;
};

// One Mv_Get_Counter of a running counter, live (0) or latched (1).
void BM_GetCounter(benchmark::State &state) {
  OpenCounter device(false);
  const int32_t latched = static_cast<int32_t>(state.range(0));
  Mv_Load_Counter(device.h, 0);
  uint32_t value = 0;
  for (auto _ : state) {
    if (Mv_Get_Counter(device.h, 5, &value, latched, 0) != 0)
      state.SkipWithError("Mv_Get_Counter failed");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_GetCounter)->Arg(0)->Arg(1);

// A whole reading of counterdemo: one load, then 24 fetches.
void BM_ReadBank(benchmark::State &state) {
  OpenCounter device(false);
  uint32_t value = 0;
  for (auto _ : state) {
    Mv_Load_Counter(device.h, 0);
    for (int32_t n = 0; n < 24; ++n)
      Mv_Get_Counter(device.h, n, &value, 1, 0);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReadBank);

// Taking an interrupt that is already pending (raised just before, on the
// same thread): the cost of one wait that does not block.
void BM_WaitTakesPending(benchmark::State &state) {
  OpenCounter device(false);
  uint32_t status = 0, flag = 0;
  for (auto _ : state) {
    mvsim::raiseInterrupt(device.h, 0x10);
    if (Mv_Wait_For_IRQ(device.h, 100, &status, &flag) != 0 || flag != 0)
      state.SkipWithError("no interrupt");
  }
}
BENCHMARK(BM_WaitTakesPending);

// One hand-over to a waiting thread: an interrupt is raised while the
// waiter is blocked in Mv_Wait_For_IRQ, the waiter wakes and returns it;
// the benchmark's thread waits for that before raising the next.
void BM_WaitHandOver(benchmark::State &state) {
  OpenCounter device(false);
  std::atomic<uint64_t> taken = 0;
  std::atomic<bool> stop = false;
  std::thread waiter([&] {
    uint32_t status = 0, flag = 0;
    while (!stop) {
      if (Mv_Wait_For_IRQ(device.h, 100, &status, &flag) == 0 && flag == 0)
        taken.fetch_add(1, std::memory_order_release);
    }
  });
  uint64_t expected = 0;
  for (auto _ : state) {
    while (mvsim::waitingCalls(device.h) != 1)
      std::this_thread::yield();
    mvsim::raiseInterrupt(device.h, 0x10);
    ++expected;
    while (taken.load(std::memory_order_acquire) != expected)
      std::this_thread::yield();
  }
  stop = true;
  waiter.join();
}
BENCHMARK(BM_WaitHandOver)->UseRealTime();

// A simulated second of the interrupt timer at 1000 Hz in virtual time:
// the clock moves one second, then a waiter takes all 1000 interrupts.
void BM_TimerSecond(benchmark::State &state) {
  OpenCounter device(true);
  Mv_Config_Ability_Generate_IRQ(device.h, 1, 0x70);
  double hz = 1000;
  Mv_Config_IRQTimer(device.h, &hz, nullptr);
  uint32_t status = 0, flag = 0;
  for (auto _ : state) {
    mvsim::advanceMs(1000);
    int taken = 0;
    while (Mv_Wait_For_IRQ(device.h, 0, &status, &flag) == 0 && flag == 0)
      ++taken;
    if (taken != 1000)
      state.SkipWithError("interrupts lost");
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TimerSecond);

} // namespace

BENCHMARK_MAIN();
