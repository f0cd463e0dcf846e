// Fuzzes the readers of capture files that other tools write: sigrok
// sessions (.sr, zip archives read through libzip), CSV captures and value
// change dumps. The first byte chooses the reader (0: a session's analog
// channels, 1: its logic channels, 2: CSV as volts, 3: CSV as logic
// levels, 4: VCD); the rest is written to a file of the matching name, as
// a user's capture would be. A file is either read into bounded contents
// (codes of 0..4095 within AnalogCapture::kMaxSamples, changes in
// increasing time within LogicTrace::kMaxChanges, at most 32 levels) or
// refused with a message that starts with the file's name. Any other
// exception, a crash, a hang or unbounded memory is a fault.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "card/CsvReader.h"
#include "card/SessionReader.h"
#include "card/VcdReader.h"
#include "morvik_vez01.h"

using namespace simcard;

namespace {

[[noreturn]] void fault(const char *what, const std::string &detail) {
  std::fprintf(stderr, "FAULT: %s\n  %s\n", what, detail.c_str());
  std::abort();
}

void checkAnalog(const AnalogCapture &capture) {
  size_t total = 0;
  for (const std::vector<uint16_t> &codes : capture.channels) {
    total += codes.size();
    for (uint16_t code : codes)
      if (code > MV_SAMPLE_CODE_MAX)
        fault("code outside 0..4095", std::to_string(code));
  }
  if (total > AnalogCapture::kMaxSamples)
    fault("more samples than the bound", std::to_string(total));
  if (capture.names.size() != capture.channels.size())
    fault("names and channels differ", std::to_string(capture.names.size()));
}

void checkLogic(const LogicTrace &trace) {
  if (trace.bits > LogicTrace::kMaxBits)
    fault("more levels than 32", std::to_string(trace.bits));
  if (trace.timesNs.size() != trace.values.size() ||
      trace.timesNs.size() > LogicTrace::kMaxChanges + 1)
    fault("changes out of bounds", std::to_string(trace.timesNs.size()));
  for (size_t k = 1; k < trace.timesNs.size(); ++k)
    if (trace.timesNs[k] <= trace.timesNs[k - 1])
      fault("change times do not increase", std::to_string(k));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const int reader = data[0] % 5;
  static const char *const kEndings[] = {".sr", ".sr", ".csv", ".csv", ".vcd"};
  const std::string path =
      "capture-" + std::to_string(getpid()) + kEndings[reader];
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data + 1),
              static_cast<std::streamsize>(size - 1));
  }
  const ConverterRange range;
  try {
    switch (reader) {
    case 0:
      checkAnalog(SessionReader::analog(path, range));
      break;
    case 1:
      checkLogic(SessionReader::logic(path));
      break;
    case 2:
      checkAnalog(CsvReader::analog(path, range));
      break;
    case 3:
      checkLogic(CsvReader::logic(path));
      break;
    default:
      checkLogic(VcdReader::logic(path));
      break;
    }
  } catch (const std::runtime_error &error) {
    if (std::string(error.what()).rfind(path + ":", 0) != 0)
      fault("message does not name the file", error.what());
  } catch (const std::exception &error) {
    fault("exception other than a read error", error.what());
  }
  std::remove(path.c_str());
  return 0;
}
