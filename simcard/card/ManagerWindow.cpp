#include "ManagerWindow.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ErrorCodes.h"

extern char **environ;

namespace simcard {

namespace {

namespace fs = std::filesystem;

bool isSet(const char *name) {
  const char *value = std::getenv(name);
  return value && *value;
}

bool isExecutableFile(const fs::path &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The folder of this library, as the loader found it.
fs::path libraryFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void *>(&ManagerWindow::locate), &info) ||
      !info.dli_fname)
    return {};
  std::error_code error;
  const fs::path library = fs::canonical(info.dli_fname, error);
  return error ? fs::path() : library.parent_path();
}

std::string searchPath() {
  const char *path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
    // An empty or relative entry would depend on the caller's folder.
    if (folder.empty() || folder.front() != '/')
      continue;
    const fs::path candidate = fs::path(folder) / ManagerWindow::kProgram;
    if (isExecutableFile(candidate))
      return candidate.string();
  }
  return {};
}

} // namespace

std::string ManagerWindow::locate() {
  if (const char *chosen = std::getenv("MORVIK_VEZ01_MANAGER");
      chosen && *chosen) {
    // Only an absolute path names one file whatever the caller's folder;
    // a file that is there but cannot be started fails the start (37).
    const fs::path path(chosen);
    std::error_code error;
    return path.is_absolute() && fs::exists(path, error) ? path.string()
                                                         : std::string();
  }
  const fs::path folder = libraryFolder();
  if (!folder.empty()) {
    const fs::path beside =
        folder.parent_path().parent_path().parent_path() / "bin" / kProgram;
    if (isExecutableFile(beside))
      return beside.string();
  }
  return searchPath();
}

int32_t ManagerWindow::run(const std::vector<std::string> &arguments) {
  if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
    return MV_ERR_NO_DISPLAY;
  const std::string program = locate();
  if (program.empty())
    return MV_ERR_NO_MANAGER;
  std::vector<char *> argv;
  std::string name = kProgram;
  argv.push_back(name.data());
  std::vector<std::string> copies = arguments;
  for (std::string &argument : copies)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(),
                  environ) != 0)
    return MV_ERR_MANAGER_FAILED;
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // A program that ignores SIGCHLD has its children reaped for it: the
  // window has closed, but how it ended is not known.
  if (waited < 0)
    return errno == ECHILD ? MV_OK : MV_ERR_MANAGER_FAILED;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? MV_OK
                                                       : MV_ERR_MANAGER_FAILED;
}

} // namespace simcard
