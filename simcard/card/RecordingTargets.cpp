#include "RecordingTargets.h"

#include <filesystem>

#include "Capture.h"
#include "Config.h"
#include "RecordingWriter.h"
#include "StreamTap.h"
#include "VcdWriter.h"

namespace simcard {

namespace {

namespace fs = std::filesystem;

// Whether two names lead to one file, also through links, "..", or a
// second hard link.
bool sameFile(const std::string &a, const std::string &b) {
  if (a.empty() || b.empty())
    return false;
  std::error_code error;
  if (fs::equivalent(a, b, error))
    return true;
  // equivalent() needs existing files. For a recording not made yet the resolved names are
  // compared instead, so takes/../a.wav and a.wav match when the folder takes exists.
  const fs::path first = fs::weakly_canonical(fs::absolute(a), error);
  const fs::path second = fs::weakly_canonical(fs::absolute(b), error);
  return !error && first == second;
}

} // namespace

void checkRecordingTargets(const Config &config, const DeviceConfig &device) {
  const std::string output = StreamTap::recordPath(device, "output");
  const std::string input = StreamTap::recordPath(device, "input");
  for (const char *stream : {"output", "input", "dio"}) {
    const std::string path = StreamTap::recordPath(device, stream);
    if (path.empty())
      continue;
    std::string problem;
    if (sameFile(path, device.file))
      problem = "is the configuration file";
    else if (sameFile(path, config.journalFile))
      problem = "is the journal";
    else if (std::string(stream) != "output" && sameFile(path, output))
      problem = "names the file of record.output; each stream needs a file "
                "of its own";
    else if (std::string(stream) == "dio" && sameFile(path, input))
      problem = "names the file of record.input; each stream needs a file "
                "of its own";
    else if (std::string(stream) == "dio" && captureExtension(path) != ".vcd")
      problem = "the digital ports are recorded into a value change dump: "
                "the name must end in .vcd";
    else if (std::string(stream) == "dio")
      problem = VcdWriter::unusable(path);
    else
      problem = RecordingWriter::unusable(path);
    if (!problem.empty()) {
      const std::string key = std::string("record.") + stream;
      throw ConfigError(device.file, device.lineOf(key), key,
                        path + ": " + problem);
    }
  }
}

} // namespace simcard
