#include "Capture.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace simcard {

uint32_t LogicTrace::at(uint64_t t) const {
  const auto after = std::upper_bound(timesNs.begin(), timesNs.end(), t);
  if (after == timesNs.begin())
    return 0;
  return values[static_cast<size_t>(after - timesNs.begin()) - 1];
}

void LogicTrace::change(uint64_t t, uint32_t value) {
  if (!values.empty() && values.back() == value)
    return;
  if (!timesNs.empty() && timesNs.back() == t) {
    values.back() = value;
    if (values.size() >= 2 && values[values.size() - 2] == value) {
      values.pop_back();
      timesNs.pop_back();
    }
    return;
  }
  timesNs.push_back(t);
  values.push_back(value);
}

std::string captureExtension(const std::string &path) {
  std::string end = std::filesystem::path(path).extension().string();
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return end;
}

} // namespace simcard
