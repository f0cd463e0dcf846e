// Cost of the simulated card's analog parts, in virtual time so that only
// the card's own work is measured.
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

#include "MvSim.h"
#include "morvik_vez01.h"

namespace {

constexpr uint32_t kBlockLength = 102400;
constexpr double kRate = 10000.0;
constexpr double kBlockMs = 10240.0; // kBlockLength samples at kRate

std::vector<uint32_t> sineTable() {
  std::vector<uint32_t> table(2 * kBlockLength);
  for (uint32_t j = 0; j < table.size(); ++j) {
    const float s = static_cast<float>(std::sin(2.0 * j * 3.14 / kBlockLength));
    table[j] = static_cast<uint32_t>(s * 2047.0f + 2047.0f);
  }
  return table;
}

void ignoreBlock(uint32_t, uint32_t, const uint32_t *samples, uint32_t count) {
  benchmark::DoNotOptimize(samples);
  benchmark::DoNotOptimize(count);
}

// The example device on a fresh card under the virtual clock, with channel
// 0 configured both ways as gendemo does.
class Card {
public:
  Card() {
    mvsim::reset();
    mvsim::useVirtualClock();
    Mv_Init_Driver(&h, "EXAM_GENERATE");
    double rate = kRate, reserved = 0.0;
    Mv_Config_Acquisition(h, 0, 0, 0, 1);
    Mv_Config_Timing_Acquisition(h, &rate, &reserved);
    Mv_Config_Generating(h, 0, 0, 0, 1);
    Mv_Config_Timing_Generating(h, &rate, &reserved);
    Mv_Config_Generating_Mode(h, 2, 0, 1);
  }
  ~Card() { mvsim::reset(); }

  uint32_t offer(const uint32_t *samples) {
    uint32_t accepted = 0;
    Mv_Set_Buffer_Data(h, samples, kBlockLength, &accepted);
    return accepted;
  }

  int32_t h = 0;
  const std::vector<uint32_t> table = sineTable();
};

// One hand-over of kBlockLength samples while the output plays them away.
void BM_SetBufferData(benchmark::State &state) {
  Card card;
  Mv_Config_Generating_Mode(card.h, 2, 0, 0);
  card.offer(card.table.data());
  Mv_Start_Generating(card.h);
  for (auto _ : state) {
    benchmark::DoNotOptimize(card.offer(card.table.data()));
    mvsim::advanceMs(kBlockMs);
  }
  state.SetItemsProcessed(state.iterations() * kBlockLength);
}
BENCHMARK(BM_SetBufferData)->Unit(benchmark::kMicrosecond);

// Acquiring one block of kBlockLength samples that read back the playing
// output, and handing it to the callback.
void BM_AcquireBlockWithLoopback(benchmark::State &state) {
  Card card;
  card.offer(card.table.data());
  Mv_Start_Generating(card.h);
  Mv_Start_Acquisition(card.h, 2);
  Mv_Start_Buffer_Data_Request_Sync(card.h, ignoreBlock, -1, kBlockLength,
                                    nullptr);
  uint64_t position = 0;
  for (auto _ : state) {
    position += card.offer(&card.table[position % kBlockLength]);
    mvsim::advanceMs(kBlockMs);
  }
  state.SetItemsProcessed(state.iterations() * kBlockLength);
}
BENCHMARK(BM_AcquireBlockWithLoopback)->Unit(benchmark::kMicrosecond);

// An hour of gendemo's continuous mode both ways: the first block, ten
// offers at the start and at every refill tick of 40.96 s, 351 blocks to
// the callback.
void BM_GendemoContinuousHour(benchmark::State &state) {
  for (auto _ : state) {
    Card card;
    uint64_t position = card.offer(card.table.data());
    mvsim::advanceMs(200);
    Mv_Start_Generating(card.h);
    Mv_Start_Acquisition(card.h, 2);
    Mv_Start_Buffer_Data_Request_Sync(card.h, ignoreBlock, -1, kBlockLength,
                                      nullptr);
    for (double elapsedMs = 0; elapsedMs < 3'600'000; elapsedMs += 40960) {
      for (int pass = 0; pass < 10; ++pass)
        position += card.offer(&card.table[position % kBlockLength]);
      mvsim::advanceMs(40960);
    }
  }
}
BENCHMARK(BM_GendemoContinuousHour)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
