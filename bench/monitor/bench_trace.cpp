// The oscilloscope's screen of 10 s at 500,000 samples/s: reducing the
// samples to one min/max pair per pixel column, and the trigger's search.
#include <benchmark/benchmark.h>
#include <cmath>

#include "TraceBuffer.h"
#include "TracePlot.h"

namespace {

TraceBuffer &tenSeconds() {
  static TraceBuffer buffer = [] {
    TraceBuffer b(10.0);
    SegmentReader::Samples samples;
    samples.channels = 1;
    samples.channelMask = 1;
    samples.rate = 500000.0;
    samples.codes.resize(5'000'000);
    for (size_t i = 0; i < samples.codes.size(); ++i)
      samples.codes[i] = static_cast<uint16_t>(
          2048 + 1800 * std::sin(2 * M_PI * double(i) / 5000.0));
    b.append(samples);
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

void BM_TriggerSearch(benchmark::State &state) {
  const TraceBuffer &buffer = tenSeconds();
  for (auto _ : state)
    benchmark::DoNotOptimize(TracePlot::screenStart(buffer, buffer.frames() / 2,
                                                    true, 2048, nullptr));
}
BENCHMARK(BM_TriggerSearch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
