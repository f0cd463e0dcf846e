// The sample tables that gendemo computes before it hands them over, and the
// data callback's work for one 102400-sample block: the average alone, the
// callback without a window, and the callback with the window showing the
// text on its own thread.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <numeric>
#include <vector>

#include "MvSim.h"
#include "SampleMath.h"
#include "example_dll.h"

namespace {

// A measured block: the loopback of the output buffer's first block.
std::vector<uint32_t> measuredBlock() {
  std::vector<uint32_t> buffer(kOutputBufferLength);
  fillContinuousBuffer(buffer.data());
  buffer.resize(kBlockLength);
  return buffer;
}

void BM_RepeatedTable(benchmark::State &state) {
  std::vector<uint32_t> table(kRepeatedTableLength);
  for (auto _ : state) {
    fillRepeatedTable(table.data());
    benchmark::DoNotOptimize(table.data());
  }
  state.SetItemsProcessed(state.iterations() * kRepeatedTableLength);
}
BENCHMARK(BM_RepeatedTable)->Unit(benchmark::kMillisecond);

void BM_ContinuousBuffer(benchmark::State &state) {
  std::vector<uint32_t> buffer(kOutputBufferLength);
  for (auto _ : state) {
    fillContinuousBuffer(buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * kOutputBufferLength);
}
BENCHMARK(BM_ContinuousBuffer)->Unit(benchmark::kMillisecond);

void BM_BlockAverage(benchmark::State &state) {
  const std::vector<uint32_t> block = measuredBlock();
  for (auto _ : state)
    benchmark::DoNotOptimize(blockAverage(block.data(), kBlockLength));
  state.SetItemsProcessed(state.iterations() * kBlockLength);
}
BENCHMARK(BM_BlockAverage)->Unit(benchmark::kMicrosecond);

// What the card's thread spends in the callback when no window is there.
void BM_CallbackWithoutWindow(benchmark::State &state) {
  const std::vector<uint32_t> block = measuredBlock();
  for (auto _ : state)
    AcquisitionDataCallback(0, 0, block.data(), kBlockLength);
  state.SetItemsProcessed(state.iterations() * kBlockLength);
}
BENCHMARK(BM_CallbackWithoutWindow)->Unit(benchmark::kMicrosecond);

// The whole way of one block: the callback on the calling thread, then the
// window's thread showing the average.
void BM_CallbackToWindow(benchmark::State &state) {
  mvsim::reset();
  auto window = std::make_unique<TExample>();
  const std::vector<uint32_t> block = measuredBlock();
  for (auto _ : state) {
    AcquisitionDataCallback(0, 0, block.data(), kBlockLength);
    QCoreApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * kBlockLength);
  window->close();
  window.reset();
  mvsim::reset();
}
BENCHMARK(BM_CallbackToWindow)->Unit(benchmark::kMicrosecond);

} // namespace
