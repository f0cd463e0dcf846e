// The card reading a configuration of N devices, as every program's first
// call makes it do: the time should grow in proportion to N (the complexity
// line says which, and its RMS how well that describes the times).
#include <benchmark/benchmark.h>
#include <string>

#include "morvik_vez01_sim.h"

namespace {

std::string configOf(int64_t devices) {
  std::string text;
  for (int64_t i = 0; i < devices; ++i)
    text += "[[device]]\nname = \"D" + std::to_string(i) +
            "\"\ntype = \"MV-MF01\"\n\n";
  return text;
}

void BM_ReadConfig(benchmark::State &state) {
  const std::string text = configOf(state.range(0));
  char error[512] = {};
  for (auto _ : state) {
    // As a program's first call finds it: a card without these devices
    // (putting the last reading's away is not part of the next one).
    state.PauseTiming();
    mvSimReset(nullptr, nullptr, 0);
    state.ResumeTiming();
    if (mvSimReset(text.c_str(), error, sizeof error) != 0) {
      state.SkipWithError(error);
      break;
    }
  }
  state.SetComplexityN(state.range(0));
  mvSimReset(nullptr, nullptr, 0);
}
// From 1,000 devices on, where the devices' cost outweighs the built-in
// configuration's; 10 devices as the everyday figure.
BENCHMARK(BM_ReadConfig)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_ReadConfigTenDevices(benchmark::State &state) {
  const std::string text = configOf(10);
  for (auto _ : state)
    mvSimReset(text.c_str(), nullptr, 0);
  mvSimReset(nullptr, nullptr, 0);
}
BENCHMARK(BM_ReadConfigTenDevices)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
