// Fuzzes the card's configuration reader with TOML documents, together with
// the readers of the devices' own settings (input signal, counters). A
// document is either accepted, and then everything built from it answers
// sensibly, or refused with a ConfigError that names the file, a line
// inside the document and, when the TOML itself was well-formed, the key at
// fault. Any other exception, a crash or a hang is a fault.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "card/Config.h"
#include "card/CounterSettings.h"
#include "card/TestSignal.h"
#include "card/TypeCatalogue.h"

using namespace simcard;

namespace {

constexpr const char *kFile = "fuzz.toml";

[[noreturn]] void fault(const char *what, const std::string &detail) {
  std::fprintf(stderr, "FAULT: %s\n  %s\n", what, detail.c_str());
  std::abort();
}

int64_t lineCount(std::string_view text) {
  int64_t lines = 1;
  for (char c : text)
    lines += c == '\n';
  return lines;
}

bool isWellFormedToml(std::string_view text) {
  try {
    (void)toml::parse(text, std::string(kFile));
    return true;
  } catch (const toml::parse_error &) {
    return false;
  }
}

// "fuzz.toml:LINE: KEY: MESSAGE", or "fuzz.toml:LINE: MESSAGE" for a TOML
// syntax error, with LINE inside the document. Read by hand: keys come from
// the document and may be long, which std::regex would recurse over.
void checkMessage(const std::string &message, std::string_view text) {
  const bool wellFormed = isWellFormedToml(text);
  const std::string prefix = std::string(kFile) + ":";
  size_t at = prefix.size();
  int64_t line = 0;
  bool shaped = message.compare(0, prefix.size(), prefix) == 0;
  while (shaped && at < message.size() && message[at] >= '0' &&
         message[at] <= '9' && line <= lineCount(text))
    line = line * 10 + (message[at++] - '0');
  shaped = shaped && line >= 1 && message.compare(at, 2, ": ") == 0;
  const std::string rest = shaped ? message.substr(at + 2) : std::string();
  if (wellFormed) {
    // A key, then the message.
    const size_t colon = rest.find(": ");
    shaped = colon != std::string::npos && colon > 0 && colon + 2 < rest.size();
  }
  shaped = shaped && !rest.empty();
  if (!shaped)
    fault(wellFormed ? "error without file, line and key"
                     : "syntax error without file and line",
          message);
  if (line > lineCount(text))
    fault("error names a line beyond the document", message);
}

// What the information operations and the devices will ask of an accepted
// configuration.
void useConfig(const Config &config) {
  if (!config.catalogue)
    fault("accepted configuration without a catalogue", config.file);
  const TypeCatalogue &catalogue = *config.catalogue;
  if (catalogue.count() != static_cast<int32_t>(config.types.size()))
    fault("catalogue and types disagree", config.file);
  for (int32_t i = 0; i < catalogue.count(); ++i) {
    const std::string *name = catalogue.name(i);
    if (!name || catalogue.find(*name) != i)
      fault("type cannot be found by its name", name ? *name : "");
    for (int32_t number : {1, 2, 9999, 10000, 10001, 20000}) {
      const TypeCatalogue::Answer answer = catalogue.query(i, number);
      if (answer.text.size() > TypeCatalogue::kMaxText)
        fault("text longer than the caller's buffer", *name);
    }
  }
  for (const DeviceConfig &device : config.devices) {
    if (catalogue.find(device.type) < 0)
      fault("device of an unknown type", device.name);
    // The device's parts read their settings when it opens; a bad one is
    // refused there with the same kind of message.
    TestSignal::fromDevice(device);
    CounterSettings::fromDevice(device);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  try {
    useConfig(parseConfig(text, kFile));
  } catch (const ConfigError &error) {
    checkMessage(error.what(), text);
  } catch (const std::exception &error) {
    fault("exception other than ConfigError", error.what());
  } catch (...) {
    fault("unknown exception", "");
  }
  return 0;
}
