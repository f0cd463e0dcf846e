// Cost of a recorded input signal: the recording is read each time the
// device opens, then every acquired sample is looked up in it.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "MvSim.h"
#include "morvik_vez01.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBlockLength = 102400; // gendemo's block
// One block at this rate spans 102400 * 1000 / 10000 = 10240 ms of virtual time.
constexpr double kRate = 10000.0;

// A repeating ramp over 0..4095: k = 110 gives 4070, k = 111 gives 4107 - 4096 = 11. As 37 and
// 4096 share no factor, all 4096 codes appear before the pattern repeats.
uint16_t code(size_t k) { return static_cast<uint16_t>((k * 37) % 4096); }

void writeText(const fs::path &path, size_t samples) {
  std::ofstream out(path);
  out << "# benchmark recording\n";
  for (size_t k = 0; k < samples; ++k)
    out << code(k) << '\n';
}

// Low byte first, as WAV requires, whatever the host's byte order; bits above the low 16 are
// dropped.
void put16(std::ofstream &out, uint32_t v) {
  out.put(char(v & 0xFF)).put(char((v >> 8) & 0xFF));
}
void put32(std::ofstream &out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

void writeWav(const fs::path &path, size_t samples) {
  std::ofstream out(path, std::ios::binary);
  // Two bytes per mono sample. The header goes out before the samples, so the size is computed
  // rather than patched in later.
  const uint32_t data = static_cast<uint32_t>(samples * 2);
  out << "RIFF";
  // The RIFF size leaves out the first 8 bytes: "WAVE" 4, the fmt chunk 8 + 16 and the data
  // chunk's header 8 make 36, plus the samples.
  put32(out, 36 + data);
  out << "WAVEfmt ";
  // The 16-byte fmt chunk: PCM, one channel, 10000 Hz, 20000 bytes/s, 2 bytes per frame, 16 bits.
  // The rate matches kRate and has to change with it.
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, 10000);
  put32(out, 20000);
  put16(out, 2);
  put16(out, 16);
  out << "data";
  put32(out, data);
  // Spreads the 12-bit codes over the signed 16-bit range: 0 becomes -32768, 2048 becomes 0 and
  // 4095 becomes 32752.
  for (size_t k = 0; k < samples; ++k)
    put16(out, static_cast<uint16_t>(code(k) * 16 - 32768));
}

// A folder with a recording of `samples` samples and a card whose
// EXAM_GENERATE plays it, on the virtual clock.
class RecordedCard {
public:
  RecordedCard(const char *name, size_t samples)
      : folder_(fs::temp_directory_path() /
                ("bench_signal_file." + std::to_string(::getpid()))) {
    fs::create_directories(folder_);
    const fs::path file = folder_ / name;
    // The name's extension alone picks the format.
    if (file.extension() == ".wav")
      writeWav(file, samples);
    else
      writeText(file, samples);
    error = mvsim::reset(
        "[[device]]\nname = \"EXAM_GENERATE\"\ntype = \"MV-MF01\"\n"
        "input = { kind = \"file\", path = \"" +
            std::string(name) + "\", loop = true }\n",
        (folder_ / "card.toml").string());
    mvsim::useVirtualClock();
  }
  ~RecordedCard() {
    mvsim::reset();
    fs::remove_all(folder_);
  }

  // Empty when the card took the configuration; the constructor does not throw for a refused one.
  std::string error;

private:
  // Named by process id only, so two cards alive in one process would share it and the first
  // destroyed would delete the other's recording.
  fs::path folder_;
};

// Mv_Init_Driver and Mv_Close_Driver of a device that plays a recording:
// the open reads the whole file.
void openWithRecording(benchmark::State &state, const char *name) {
  const auto samples = static_cast<size_t>(state.range(0));
  // Built outside the timed loop, so writing the recording is not measured.
  RecordedCard card(name, samples);
  if (!card.error.empty()) {
    state.SkipWithError(card.error.c_str());
    return;
  }
  for (auto _ : state) {
    int32_t h = 0;
    benchmark::DoNotOptimize(Mv_Init_Driver(&h, "EXAM_GENERATE"));
    Mv_Close_Driver(h);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OpenWithTextRecording(benchmark::State &state) {
  openWithRecording(state, "signal.txt");
}
BENCHMARK(BM_OpenWithTextRecording)
    ->Arg(kBlockLength)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_OpenWithWavRecording(benchmark::State &state) {
  openWithRecording(state, "signal.wav");
}
BENCHMARK(BM_OpenWithWavRecording)
    ->Arg(kBlockLength)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

void ignoreBlock(uint32_t, uint32_t, const uint32_t *samples, uint32_t count) {
  benchmark::DoNotOptimize(samples);
  benchmark::DoNotOptimize(count);
}

// One of gendemo's blocks acquired from a looping recording and delivered.
void BM_AcquireBlockFromRecording(benchmark::State &state) {
  // 65536 samples are fewer than a block's 102400, so the recording has to loop within each block.
  RecordedCard card("signal.wav", 1 << 16);
  int32_t h = 0;
  double rate = kRate, reserved = 0.0;
  Mv_Init_Driver(&h, "EXAM_GENERATE");
  Mv_Config_Acquisition(h, 0, 0, 0, 1);
  Mv_Config_Timing_Acquisition(h, &rate, &reserved);
  Mv_Start_Acquisition(h, 2);
  Mv_Start_Buffer_Data_Request_Sync(h, ignoreBlock, -1, kBlockLength, nullptr);
  for (auto _ : state)
    mvsim::advanceMs(kBlockLength * 1000.0 / kRate);
  Mv_Close_Driver(h);
  state.SetItemsProcessed(state.iterations() * kBlockLength);
}
BENCHMARK(BM_AcquireBlockFromRecording)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
