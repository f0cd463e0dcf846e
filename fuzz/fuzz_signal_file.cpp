// Fuzzes the reader of recorded input signals (text with one code per line,
// or WAV). The bytes are written to a file, as a user's recording would be;
// the first byte chooses whether its name ends in ".wav". A file is either
// read into 1 to kMaxSamples codes of 0..4095, or refused with a message
// that starts with the file's name. Any other exception, a crash or a hang
// is a fault.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "card/SignalFile.h"
#include "morvik_vez01.h"

using simcard::SignalFile;

namespace {

[[noreturn]] void fault(const char *what, const std::string &detail) {
  std::fprintf(stderr, "FAULT: %s\n  %s\n", what, detail.c_str());
  std::abort();
}

// One file per process, in the working folder, written afresh each time.
std::string fileName(bool wav) {
  return "signal-" + std::to_string(getpid()) + (wav ? ".wav" : ".txt");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const std::string path = fileName(data[0] & 1);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data + 1),
              static_cast<std::streamsize>(size - 1));
  }
  try {
    const std::vector<uint16_t> codes = SignalFile::load(path);
    if (codes.empty() || codes.size() > SignalFile::kMaxSamples)
      fault("wrong number of samples", std::to_string(codes.size()));
    for (uint16_t code : codes) {
      if (code > MV_SAMPLE_CODE_MAX)
        fault("code outside 0..4095", std::to_string(code));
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
