#include "ManagerWindow.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ErrorCodes.h"
#include "FileDescriptor.h"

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

// Whether nobody but root and this user can change what `path` is: the
// file and every folder above it are owned by one of them and writable by
// no one else (a folder that others may write to only with the sticky bit,
// as /tmp has it, where nobody can move another's entry). Symbolic links
// are not followed.
bool isTrusted(const fs::path &path) {
  const uid_t user = ::geteuid();
  fs::path at = path;
  for (bool file = true;; file = false) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0)
      return false;
    if (file ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode))
      return false;
    if (info.st_uid != 0 && info.st_uid != user)
      return false;
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && (file || (info.st_mode & S_ISVTX) == 0))
      return false;
    if (at == at.root_path())
      return true;
    at = at.parent_path();
  }
}

// The program in the package's own layout beside this library: the
// library's folder is the package's (MV_PACKAGE_LIBRARY_FOLDER below a
// prefix, lib/<arch>/morvik-vez01-examples; the build tree has the same
// layout), the program is in the prefix's MV_PACKAGE_PROGRAM_FOLDER, and
// nobody else could have put it there. Empty otherwise: a library copied
// elsewhere never starts a program it merely finds some folders above it.
std::string packagedProgram() {
  fs::path prefix = libraryFolder();
  if (prefix.empty())
    return {};
  const fs::path layout(MV_PACKAGE_LIBRARY_FOLDER);
  for (auto part = layout.end(); part != layout.begin();) {
    --part;
    if (part->empty())
      continue;
    if (prefix.filename() != *part)
      return {};
    prefix = prefix.parent_path();
  }
  const fs::path program =
      prefix / MV_PACKAGE_PROGRAM_FOLDER / ManagerWindow::kProgram;
  return isExecutableFile(program) && isTrusted(program) ? program.string()
                                                         : std::string();
}

// Whether this process has its children reaped for it (SIGCHLD ignored,
// or SA_NOCLDWAIT): a child's exit status is then gone before waitpid()
// could read it.
bool childrenReapedForUs() {
  struct sigaction action {};
  if (::sigaction(SIGCHLD, nullptr, &action) != 0)
    return false;
  const bool ignored =
      (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
  return ignored || (action.sa_flags & SA_NOCLDWAIT) != 0;
}

bool succeeded(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The window's exit status where children are reaped for us: a keeper, a
// child of ours with SIGCHLD at its default, starts the window, waits for
// it and writes its status into a pipe. Between fork() and the keeper's
// end only async-signal-safe calls are made. Empty when the status is not
// known.
std::optional<int> runThroughKeeper(const char *program, char *const argv[]) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return std::nullopt;
  const FileDescriptor readEnd(ends[0]);
  FileDescriptor writeEnd(ends[1]);
  const pid_t keeper = ::fork();
  if (keeper < 0)
    return std::nullopt;
  if (keeper == 0) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &standard, nullptr);
    const pid_t window = ::fork();
    if (window == 0) {
      ::execve(program, argv, environ);
      ::_exit(127);
    }
    int status = 127 << 8;
    while (window > 0 && ::waitpid(window, &status, 0) < 0 && errno == EINTR)
      ;
    [[maybe_unused]] const ssize_t written =
        ::write(writeEnd.get(), &status, sizeof status);
    ::_exit(0);
  }
  writeEnd = FileDescriptor(); // the keeper's end alone stays open
  int status = 0;
  ssize_t got;
  do {
    got = ::read(readEnd.get(), &status, sizeof status);
  } while (got < 0 && errno == EINTR);
  // The keeper itself is reaped for us.
  return got == sizeof status ? std::optional<int>(status) : std::nullopt;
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
  if (std::string packaged = packagedProgram(); !packaged.empty())
    return packaged;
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
  if (childrenReapedForUs()) {
    const std::optional<int> status =
        runThroughKeeper(program.c_str(), argv.data());
    return status && succeeded(*status) ? MV_OK : MV_ERR_MANAGER_FAILED;
  }
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(),
                  environ) != 0)
    return MV_ERR_MANAGER_FAILED;
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // Reaped for us after all (SIGCHLD ignored meanwhile): how the window
  // ended is not known, so it is not reported as a success.
  if (waited < 0)
    return MV_ERR_MANAGER_FAILED;
  return succeeded(status) ? MV_OK : MV_ERR_MANAGER_FAILED;
}

} // namespace simcard
