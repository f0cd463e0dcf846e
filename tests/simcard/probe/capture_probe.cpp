// A program on the card for the tests of capture files: its configuration
// (MORVIK_VEZ01_CONFIG) names the files and a virtual clock.
//
//   capture_probe analog RATE COUNT CHANNELS
//     acquires COUNT samples of input channels 0..CHANNELS-1 of
//     EXAM_GENERATE at RATE and prints one line per sample time, the
//     channels' codes separated by spaces;
//   capture_probe di PORT NS...
//     reads input port PORT at each card time NS (nanoseconds from the
//     clock's start, increasing) and prints "NS VALUE";
//   capture_probe do NS:VALUE... [NS]
//     makes port 0 an output and drives VALUE at each card time NS; a last
//     NS alone lets the clock run until then before the device closes.
// Prints "error ..." and exits with 1 when a call fails.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "morvik_vez01.h"
#include "simcard_control.h"

namespace {

int32_t handle = 0;

bool check(const char *what, int32_t code) {
  if (code != 0)
    std::printf("error %s %d\n", what, code);
  return code == 0;
}

void advanceTo(int64_t ns) {
  const int64_t now = simcard::control::nowNs();
  if (ns > now)
    simcard::control::advanceNs(ns - now);
}

int analog(double rate, uint32_t count, int32_t channels) {
  double reserved = 0;
  for (int32_t c = 0; c < channels; ++c)
    if (!check("config", Mv_Config_Acquisition(handle, 0, 0, c, 1)))
      return 1;
  if (!check("timing",
             Mv_Config_Timing_Acquisition(handle, &rate, &reserved)) ||
      !check("start", Mv_Start_Acquisition(handle, 2)))
    return 1;
  const int64_t start = simcard::control::nowNs();
  const double periodNs = 1e9 / rate;
  advanceTo(start + static_cast<int64_t>(periodNs * (count - 1)) + 1);
  std::vector<uint32_t> samples(size_t{count} * channels);
  uint32_t got = 0;
  while (got < samples.size()) {
    uint32_t n = 0;
    if (!check("read", Mv_Get_Buffer_Data(
                           handle, samples.data() + got,
                           static_cast<uint32_t>(samples.size()) - got, &n)))
      return 1;
    if (n == 0)
      simcard::control::advanceNs(static_cast<int64_t>(periodNs));
    got += n;
  }
  Mv_Stop_Acquisition(handle);
  for (uint32_t k = 0; k < count; ++k) {
    for (int32_t c = 0; c < channels; ++c)
      std::printf(c ? " %u" : "%u", samples[size_t{k} * channels + c]);
    std::printf("\n");
  }
  return 0;
}

int digitalIn(int32_t port, int argc, char **argv) {
  for (int i = 0; i < argc; ++i) {
    const int64_t ns = std::strtoll(argv[i], nullptr, 10);
    advanceTo(ns);
    uint32_t value = 0;
    if (!check("read", Mv_Get_DI(handle, port, &value)))
      return 1;
    std::printf("%" PRId64 " %u\n", ns, value);
  }
  return 0;
}

int digitalOut(int argc, char **argv) {
  if (!check("config", Mv_Config_DIO(handle, 0, MV_DIO_OUTPUT)))
    return 1;
  for (int i = 0; i < argc; ++i) {
    const std::string item = argv[i];
    const size_t colon = item.find(':');
    advanceTo(std::strtoll(item.substr(0, colon).c_str(), nullptr, 10));
    if (colon == std::string::npos)
      break;
    const uint32_t value = static_cast<uint32_t>(
        std::strtoul(item.substr(colon + 1).c_str(), nullptr, 0));
    if (!check("write", Mv_Set_DO(handle, 0, value)))
      return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2)
    return 2;
  if (!check("open", Mv_Init_Driver(&handle, "EXAM_GENERATE")))
    return 1;
  const std::string mode = argv[1];
  int status = 2;
  if (mode == "analog" && argc == 5)
    status = analog(std::strtod(argv[2], nullptr),
                    static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                    std::atoi(argv[4]));
  else if (mode == "di" && argc >= 3)
    status = digitalIn(std::atoi(argv[2]), argc - 3, argv + 3);
  else if (mode == "do")
    status = digitalOut(argc - 2, argv + 2);
  Mv_Close_Driver(handle);
  return status;
}
