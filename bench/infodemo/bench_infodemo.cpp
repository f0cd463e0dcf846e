// Building infodemo's whole window over a catalogue of 10 types with every
// parameter defined, and over 10 sparse types; the cost of one information
// query, journal included.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "MvSim.h"
#include "example_info.h"
#include "morvik_vez01.h"

namespace {

constexpr int kTypes = 10;

std::string header() {
  return "[card]\nclock = \"virtual\"\nbuiltin_types = 0\n"
         "builtin_devices = 0\n";
}

// Every number 1..10000 defined, with a number and a text; the digital
// ports' two numbers (1001, 1002) with values a card can have.
std::string denseCatalogue() {
  std::string toml = header();
  for (int t = 0; t < kTypes; ++t) {
    toml +=
        "[[type]]\nname = \"DENSE-" + std::to_string(t) + "\"\nparameter = [\n";
    for (int n = 1; n <= 10000; ++n)
      toml += "{ number = " + std::to_string(n) + ", name = \"Parametr " +
              std::to_string(n) + "\", value = " +
              (n == 1001   ? std::string("2")
               : n == 1002 ? std::string("8")
                           : std::to_string(n) + ".25") +
              ", text = \"hodnota " + std::to_string(n) + "\" },\n";
    toml += "]\n";
  }
  return toml;
}

// Parameters in `definedGroups` groups that start with a defined number
// (8 each), a few in groups that do not, and a few names.
std::string sparseCatalogue(int definedGroups) {
  std::string toml = header();
  for (int t = 0; t < kTypes; ++t) {
    toml += "[[type]]\nname = \"SPARSE-" + std::to_string(t) +
            "\"\nparameter = [\n";
    auto add = [&toml](int n) {
      toml += "{ number = " + std::to_string(n) + ", name = \"P" +
              std::to_string(n) + "\", value = 1 },\n";
    };
    for (int g = 0; g < definedGroups; ++g)
      for (int n = 100 * (2 * g) + 1; n <= 100 * (2 * g) + 8; ++n)
        add(n);
    for (int n = 9902; n <= 9905; ++n)
      add(n);
    toml += "]\nname_only = [{ number = 9901, name = \"N9901\" }, "
            "{ number = 5001, name = \"N5001\" }]\n";
  }
  return toml;
}

// The process's resident memory, now and at its peak, in MiB (Linux). It
// covers everything the process did so far: run one benchmark at a time
// (--benchmark_filter) for its own figure.
double memoryMiB(const char *field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0)
      return std::stod(line.substr(std::strlen(field) + 1)) / 1024;
  }
  return 0;
}

void loadCatalogue(benchmark::State &state, const std::string &toml) {
  const std::string error = mvsim::reset(toml);
  if (!error.empty())
    state.SkipWithError(error.c_str());
}

// The queries of the probing step per type, over the types whose queries
// are all still in the journal (it keeps only the newest entries). The step
// is the run of value queries that starts each type; the listing that
// follows starts with value query n directly followed by name query
// n + 10000.
double probingQueriesPerType(const std::vector<mvsim::JournalEntry> &journal) {
  uint64_t probes = 0, types = 0, run = 0;
  int previous = 0;
  bool probing = false;
  for (const mvsim::JournalEntry &entry : journal) {
    if (entry.operation == "Mv_Get_DeviceType") {
      ++types;
      probing = true;
      run = 0;
      continue;
    }
    if (!probing || entry.operation != "Mv_Get_Info_DeviceType")
      continue;
    const int number = std::stoi(entry.arg("number"));
    if (number <= MV_INFO_LAST) {
      ++run;
      previous = number;
      continue;
    }
    probes += number == previous + MV_INFO_NAME_OFFSET ? run - 1 : run;
    probing = false;
  }
  return types ? static_cast<double>(probes) / types : 0;
}

// Builds the window once per iteration, each time from an empty journal as
// at the program's start, and reports the queries it cost.
void buildWindows(benchmark::State &state) {
  uint64_t queries = 0;
  double probes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    mvsim::clearJournal();
    state.ResumeTiming();
    TForm1 form;
    benchmark::DoNotOptimize(&form);
    state.PauseTiming();
    // The journal keeps only the newest entries; its sequence numbers count
    // all of them.
    const auto journal = mvsim::journal();
    queries = journal.empty() ? 0 : journal.back().seq;
    probes = probingQueriesPerType(journal);
    state.ResumeTiming();
  }
  state.counters["calls"] = static_cast<double>(queries);
  state.counters["calls/type"] = static_cast<double>(queries) / kTypes;
  state.counters["probing/type"] = probes;
  state.counters["RSS MiB"] = memoryMiB("VmRSS");
  state.counters["peak RSS MiB"] = memoryMiB("VmHWM");
}

void BM_WindowDenseCatalogue(benchmark::State &state) {
  loadCatalogue(state, denseCatalogue());
  buildWindows(state);
  mvsim::reset();
}

void BM_WindowSparseCatalogue(benchmark::State &state) {
  loadCatalogue(state, sparseCatalogue(static_cast<int>(state.range(0))));
  buildWindows(state);
  mvsim::reset();
}

void BM_InfoQuery(benchmark::State &state) {
  loadCatalogue(state, denseCatalogue());
  double value = 0;
  char text[MV_NAME_SIZE];
  int32_t flags = 0;
  int32_t number = 1;
  for (auto _ : state) {
    Mv_Get_Info_DeviceType("DENSE-3", number, &value, text, &flags);
    number = number % 20000 + 1;
  }
  mvsim::reset();
}

void BM_LoadDenseConfiguration(benchmark::State &state) {
  const std::string toml = denseCatalogue();
  for (auto _ : state)
    benchmark::DoNotOptimize(mvsim::reset(toml));
  mvsim::reset();
}

BENCHMARK(BM_WindowDenseCatalogue)->Unit(benchmark::kMillisecond)->MinTime(3);
// Argument: the groups per type that start with a defined number.
BENCHMARK(BM_WindowSparseCatalogue)
    ->Arg(0)
    ->Arg(1)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoQuery);
BENCHMARK(BM_LoadDenseConfiguration)->Unit(benchmark::kMillisecond);

} // namespace
