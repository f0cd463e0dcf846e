/*
 * Passes one unplug or plug-in request to each monitor segment that the card's library lists and
 * collects the answers. The list arrives as one text of newline-ended paths; the process id is cut
 * from each path and looked up in /proc for the program's name. The request itself goes by path,
 * so a missing id or name does not stop it.
 */
#include "RunningPrograms.h"

#include <algorithm>
#include <fstream>

#include "morvik_vez01_sim.h"

namespace {

std::vector<std::string> segmentPaths() {
  // The first call only asks for the length; the second fills the text and its terminator.
  std::string text(mvSimRunningSegments(nullptr, 0), '\0');
  mvSimRunningSegments(text.data(), text.size() + 1);
  std::vector<std::string> paths;
  size_t from = 0;
  for (size_t end; (end = text.find('\n', from)) != std::string::npos;
       from = end + 1)
    paths.push_back(text.substr(from, end - from));
  return paths;
}

// The process id in a segment's file name: "....monitor.PID" or
// "....monitor.PID-N".
int pidOf(const std::string &path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos)
    return 0;
  int pid = 0;
  for (size_t i = dot + 1; i < path.size() && path[i] != '-'; ++i) {
    // Tested before the multiplication: at most 100,000,000 * 10 + 9, which fits an int.
    if (path[i] < '0' || path[i] > '9' || pid > 100'000'000)
      return 0;
    pid = pid * 10 + (path[i] - '0');
  }
  return pid;
}

std::string programOf(int pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

} // namespace

std::vector<RunningPrograms::Answer>
RunningPrograms::requestPlug(const std::string &name, bool plugIn) {
  std::vector<Answer> answers;
  for (const std::string &path : segmentPaths()) {
    Answer answer;
    answer.pid = pidOf(path);
    answer.program = answer.pid > 0 ? programOf(answer.pid) : std::string();
    answer.code = mvSimRequestPlug(path.c_str(), name.c_str(), plugIn ? 1 : 0);
    answers.push_back(std::move(answer));
  }
  std::sort(answers.begin(), answers.end(),
            [](const Answer &a, const Answer &b) { return a.pid < b.pid; });
  return answers;
}
