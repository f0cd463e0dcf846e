// `simcardadmin check` on a file of N [[device]] tables of an unknown type,
// each an error of its own: the command reports every one, and its time
// should grow in proportion to N (the complexity line says which).
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path hostileFile(int64_t devices) {
  const fs::path path = fs::temp_directory_path() /
                        ("bench_admin_check_" + std::to_string(::getpid()) +
                         "_" + std::to_string(devices) + ".toml");
  std::ofstream out(path);
  for (int64_t i = 0; i < devices; ++i)
    out << "[[device]]\nname = \"D" << i << "\"\ntype = \"MV-XX\"\n\n";
  return path;
}

void BM_CheckFaultyDevices(benchmark::State &state) {
  const fs::path file = hostileFile(state.range(0));
  const std::string command = std::string(SIMCARDADMIN) + " check '" +
                              file.string() + "' >/dev/null 2>&1";
  for (auto _ : state) {
    // Exit status 1: the file is faulty, as meant.
    if (WEXITSTATUS(std::system(command.c_str())) != 1) {
      state.SkipWithError("check did not refuse the file");
      break;
    }
  }
  state.SetComplexityN(state.range(0));
  fs::remove(file);
}
BENCHMARK(BM_CheckFaultyDevices)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
