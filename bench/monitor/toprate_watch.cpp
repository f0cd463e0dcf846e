// A watcher for the top-rate benchmark: watches every card in the segment
// folder as the monitor does (renewing the watch at each refresh, 25 times
// a second) and reads their states and both streams, so that the cards
// publish everything a monitor shows. It ends after SECONDS, or when
// terminated.
//
//   toprate_watch [SECONDS]      (default 60)
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "SegmentDirectory.h"
#include "SegmentReader.h"

namespace {

struct Watched {
  SegmentReader reader;
  uint64_t outCursor = 0;
  uint64_t inCursor = 0;
};

void refresh(Watched &w) {
  w.reader.watch();
  const auto devices = w.reader.devices();
  if (!devices)
    return;
  for (const auto &device : *devices) {
    w.reader.state(device.slot);
    w.reader.samples(device.slot, SegmentReader::Stream::Output, w.outCursor,
                     1'000'000);
    w.reader.samples(device.slot, SegmentReader::Stream::Input, w.inCursor,
                     1'000'000);
  }
}

} // namespace

int main(int argc, char *argv[]) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  SegmentDirectory directory;
  std::map<std::string, std::unique_ptr<Watched>> watched;
  auto next = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    for (const auto &entry : directory.scan()) {
      if (!entry.error.empty() || watched.count(entry.segment))
        continue;
      auto w = std::make_unique<Watched>();
      if (w->reader.open(entry.segment))
        watched.emplace(entry.segment, std::move(w));
    }
    for (auto &[segment, w] : watched)
      refresh(*w);
    next += std::chrono::milliseconds(40);
    std::this_thread::sleep_until(next);
  }
  return 0;
}
