#include "ProcessStat.h"

#include <cstdlib>
#include <sstream>

#include "RegularFile.h"

namespace simcard {

std::optional<ProcessStat> readProcessStat(const std::string &process) {
  // Plain read(), not a stream: a stream buffer reports the read error of
  // a process that ended meanwhile as an exception.
  const std::string line =
      readRegularFile("/proc/" + process + "/stat", 4096).text;
  // The command name in field 2 may hold spaces and parentheses; the
  // fields that follow start after its last ')'.
  const size_t close = line.rfind(')');
  if (close == std::string::npos)
    return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  ProcessStat stat;
  std::string field;
  if (fields >> field)
    stat.state = field[0];
  for (int n = 4; n <= 22 && fields >> field; ++n) {
  }
  stat.startTicks = std::strtoull(field.c_str(), nullptr, 10);
  return stat;
}

} // namespace simcard
