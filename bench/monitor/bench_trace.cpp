// The oscilloscope's screen of 10 s at 500,000 samples/s: reducing the
// samples to one min/max pair per pixel column, the trigger's search (on a
// sine that has its edge near, and on a level that no sample reaches, where
// the search goes back a whole screen), and taking in the samples of one
// refresh with their envelope.
#include <benchmark/benchmark.h>
#include <cmath>

#include "TraceBuffer.h"
#include "TracePlot.h"

namespace {

SegmentReader::Samples sine(size_t frames, size_t phase = 0) {
  SegmentReader::Samples samples;
  samples.channels = 1;
  samples.channelMask = 1;
  samples.rate = 500000.0;
  samples.codes.resize(frames);
  for (size_t i = 0; i < samples.codes.size(); ++i)
    samples.codes[i] = static_cast<uint16_t>(
        2048 + 1800 * std::sin(2 * M_PI * double(i + phase) / 5000.0));
  return samples;
}

TraceBuffer &tenSeconds() {
  static TraceBuffer buffer = [] {
    TraceBuffer b(10.0);
    b.append(sine(5'000'000));
    return b;
  }();
  return buffer;
}

void BM_ReduceTenSecondScreen(benchmark::State &state) {
  const TraceBuffer &buffer = tenSeconds();
  const int width = static_cast<int>(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        TracePlot::reduce(buffer, 0, 0, buffer.frames(), width));
  state.SetItemsProcessed(state.iterations() * int64_t(buffer.frames()));
}
BENCHMARK(BM_ReduceTenSecondScreen)->Arg(1000)->Unit(benchmark::kMillisecond);

// Level 2048: the sine's edge is near; 4000: no sample reaches it.
void BM_TriggerSearch(benchmark::State &state) {
  const TraceBuffer &buffer = tenSeconds();
  const int level = static_cast<int>(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(TracePlot::screenStart(buffer, buffer.frames() / 2,
                                                    true, level, nullptr));
}
BENCHMARK(BM_TriggerSearch)
    ->Arg(2048)
    ->Arg(4000)
    ->Unit(benchmark::kMicrosecond);

// One refresh's worth (40 ms) of samples into a full buffer.
void BM_AppendOneRefresh(benchmark::State &state) {
  TraceBuffer buffer(10.0);
  buffer.append(sine(5'000'000));
  const SegmentReader::Samples refresh = sine(20'000, 7);
  for (auto _ : state)
    buffer.append(refresh);
  state.SetItemsProcessed(state.iterations() * int64_t(refresh.codes.size()));
}
BENCHMARK(BM_AppendOneRefresh)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
