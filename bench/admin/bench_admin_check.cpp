// `simcardadmin check` on a file of N [[device]] tables, all sound (each
// is opened and closed on trial) or each of an unknown type (an error of
// its own, each reported): the time should grow in proportion to N.
//
// The time fitted is the CPU time the command spends on the devices: its
// CPU time on the file less its CPU time on an empty file, measured in
// the same iteration, so that the start of a process does not hide how the
// devices' cost grows. It is fitted to N, and the RMS says how well that
// describes the times: left to choose, the library would choose the curve
// by this process's own CPU time, which is only the waiting. The whole command's CPU and wall times are
// counters beside it. SIMCARDADMIN in the environment names another build's
// command to measure.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Times {
  double cpu = 0; // user + system, seconds
  double wall = 0;
  int status = -1;
};

std::string command() {
  const char *named = std::getenv("SIMCARDADMIN");
  return named && *named ? named : SIMCARDADMIN;
}

Times check(const fs::path &file) {
  const std::string program = command();
  const std::string path = file.string();
  char *argv[] = {const_cast<char *>(program.c_str()),
                  const_cast<char *>("check"), const_cast<char *>(path.c_str()),
                  nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Times times;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status))
      times.status = WEXITSTATUS(status);
    times.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  times.wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  posix_spawn_file_actions_destroy(&actions);
  return times;
}

fs::path devicesFile(int64_t devices, bool faulty) {
  const fs::path path =
      fs::temp_directory_path() /
      ("bench_admin_check_" + std::to_string(::getpid()) + "_" +
       std::to_string(devices) + (faulty ? "_faulty" : "_sound") + ".toml");
  std::ofstream out(path);
  for (int64_t i = 0; i < devices; ++i)
    out << "[[device]]\nname = \"D" << i << "\"\ntype = \""
        << (faulty ? "MV-XX" : "MV-MF01") << "\"\n\n";
  return path;
}

void checkDevices(benchmark::State &state, bool faulty) {
  const fs::path file = devicesFile(state.range(0), faulty);
  const fs::path empty = devicesFile(0, faulty);
  // Exit status 1: the faulty file is refused, as meant.
  const int expected = faulty ? 1 : 0;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const Times base = check(empty);
    const Times t = check(file);
    if (base.status != 0 || t.status != expected) {
      state.SkipWithError("check did not answer as expected");
      break;
    }
    state.SetIterationTime(std::max(t.cpu - base.cpu, 1e-6));
    cpu += t.cpu;
    wall += t.wall;
  }
  using benchmark::Counter;
  state.counters["whole_cpu_ms"] = Counter(cpu * 1e3, Counter::kAvgIterations);
  state.counters["whole_wall_ms"] =
      Counter(wall * 1e3, Counter::kAvgIterations);
  state.SetComplexityN(state.range(0));
  fs::remove(file);
  fs::remove(empty);
}

void BM_CheckFaultyDevices(benchmark::State &state) {
  checkDevices(state, true);
}
void BM_CheckSoundDevices(benchmark::State &state) {
  checkDevices(state, false);
}

BENCHMARK(BM_CheckFaultyDevices)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Complexity(benchmark::oN);
BENCHMARK(BM_CheckSoundDevices)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
