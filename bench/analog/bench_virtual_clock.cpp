// How fast the virtual clock runs a device that acquires at the card's top
// rate, 500,000 samples/s on one channel, with a data callback taking
// blocks of 50,000 samples: simulated seconds per wall second, for each
// kind of test signal (the default 50 Hz sine first). Only the card's
// public interface is used.
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>

#include "morvik_vez01.h"
#include "morvik_vez01_sim.h"

namespace {

constexpr double kRate = 500000.0;
constexpr uint32_t kBlock = 50000;
constexpr int64_t kSimulatedNs = 10'000'000'000; // per iteration

uint64_t delivered = 0;

void onBlock(uint32_t, uint32_t, const uint32_t *samples, uint32_t count) {
  benchmark::DoNotOptimize(samples[count - 1]);
  delivered += count;
}

// A card whose input signal is `input` (a TOML inline table, empty for
// the default sine), acquiring channel 0 at the top rate.
void BM_VirtualClockAtTopRate(benchmark::State &state,
                              const std::string &input) {
  const std::string config =
      "[card]\nclock = \"virtual\"\n[[device]]\nname = \"FAST\"\n"
      "type = \"MV-MF01\"\n" +
      (input.empty() ? "" : "input = " + input + "\n");
  char error[512] = {};
  if (mvSimReset(config.c_str(), error, sizeof error) != 0) {
    state.SkipWithError(error);
    return;
  }
  int32_t h = 0;
  double rate = kRate, reserved = 0;
  if (Mv_Init_Driver(&h, "FAST") != 0 ||
      Mv_Config_Acquisition(h, 0, 0, 0, 1) != 0 ||
      Mv_Config_Timing_Acquisition(h, &rate, &reserved) != 0 ||
      Mv_Start_Buffer_Data_Request(h, onBlock, 1, kBlock, nullptr) != 0 ||
      Mv_Start_Acquisition(h, 2) != 0) {
    state.SkipWithError("the acquisition did not start");
    return;
  }
  delivered = 0;
  for (auto _ : state)
    mvSimAdvanceNs(kSimulatedNs);
  const double simulated = double(state.iterations()) * kSimulatedNs * 1e-9;
  state.counters["sim_s_per_wall_s"] =
      benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  state.counters["ns_per_sample"] =
      benchmark::Counter(double(delivered), benchmark::Counter::kIsRate |
                                                benchmark::Counter::kInvert);
  if (delivered + kBlock < uint64_t(simulated * kRate))
    state.SkipWithError("samples were not delivered");
  Mv_Close_Driver(h);
  mvSimReset(nullptr, nullptr, 0);
}

BENCHMARK_CAPTURE(BM_VirtualClockAtTopRate, default_sine, std::string())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_VirtualClockAtTopRate, odd_sine,
                  std::string("{ kind = \"sine\", amplitude = 1999.75, "
                              "offset = 2047.25, frequency = 12345.678 }"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_VirtualClockAtTopRate, constant,
                  std::string("{ kind = \"constant\", offset = 1234 }"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_VirtualClockAtTopRate, noise,
                  std::string("{ kind = \"noise\", amplitude = 100 }"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
