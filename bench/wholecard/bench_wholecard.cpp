// Cost of one single-point call (analog in and out, digital in and out) on
// the real clock without a journal, as a user's program pays it; and the CPU
// that polling input at 500,000 samples per second with 10 ms polls costs
// the whole reading process, the card's own thread included.
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "MvSim.h"
#include "morvik_vez01.h"

namespace {

// A fresh card as a program has it: real clock, no journal in memory.
class Card {
public:
  Card() {
    mvsim::reset("[card]\nmemory_journal = 0\n");
    mvsim::useRealClock();
    Mv_Init_Driver(&h, "EXAM_GENERATE");
    Mv_Config_DIO(h, 0, MV_DIO_OUTPUT);
  }
  ~Card() { mvsim::reset(); }
  int32_t h = 0;
};

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void BM_GetSingleAcquisition(benchmark::State &state) {
  Card card;
  uint32_t value = 0;
  for (auto _ : state) {
    Mv_Get_SingleAcquisition(card.h, 0, &value);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_GetSingleAcquisition);

void BM_SetAO(benchmark::State &state) {
  Card card;
  uint32_t code = 0;
  for (auto _ : state)
    Mv_Set_AO(card.h, 0, code++ & MV_SAMPLE_CODE_MAX);
}
BENCHMARK(BM_SetAO);

void BM_GetDI(benchmark::State &state) {
  Card card;
  uint32_t value = 0;
  for (auto _ : state) {
    Mv_Get_DI(card.h, 1, &value);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_GetDI);

void BM_SetDO(benchmark::State &state) {
  Card card;
  uint32_t value = 0;
  for (auto _ : state)
    Mv_Set_DO(card.h, 0, value++ & 0xFF);
}
BENCHMARK(BM_SetDO);

// Two seconds of polling per iteration; "cpu_percent" is the process's CPU
// time over the wall time, in percent of one core.
void BM_PollingInput500k(benchmark::State &state) {
  Card card;
  double rate = 500000.0, reserved = 0.0;
  Mv_Config_Acquisition(card.h, 0, 0, 0, 1);
  Mv_Config_Timing_Acquisition(card.h, &rate, &reserved);
  std::vector<uint32_t> samples(1u << 16);
  uint64_t taken = 0;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    Mv_Start_Acquisition(card.h, 2);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    for (int poll = 0; poll < 200; ++poll) {
      std::this_thread::sleep_until(start +
                                    std::chrono::milliseconds(10) * (poll + 1));
      uint32_t count = 0;
      Mv_Get_Buffer_Data(card.h, samples.data(),
                         static_cast<uint32_t>(samples.size()), &count);
      taken += count;
    }
    cpu += processCpuSeconds() - cpuStart;
    wall +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    Mv_Stop_Acquisition(card.h);
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
  state.counters["samples_per_s"] = double(taken) / wall;
}
BENCHMARK(BM_PollingInput500k)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
