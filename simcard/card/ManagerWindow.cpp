#include "ManagerWindow.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "Card.h"
#include "ErrorCodes.h"
#include "FileDescriptor.h"
#include "NeverDestroyed.h"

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
  // The regular-file test is needed because X_OK also succeeds on a folder that may be entered.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The folder of this library, as the loader found it.
fs::path libraryFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void *>(&ManagerWindow::locate), &info) ||
      !info.dli_fname)
    return {};
  // Links are resolved first, so the parent folders are counted from where the library really
  // lies; a failure gives an empty path instead of an exception.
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

// The waits for windows now under way, each with the event that ends it.
// Never destroyed: the card's end ends them while static objects go.
class Waits {
public:
  void add(int32_t handle, int event) {
    std::lock_guard lock(mutex_);
    waits_.push_back({handle, event});
  }
  void remove(int event) {
    std::lock_guard lock(mutex_);
    std::erase_if(waits_, [event](const Wait &w) { return w.event == event; });
  }
  // In a child made by fork(), right after it: the parent's waits are the
  // parent's (their events too), and a thread of the parent may have held
  // the lock. The old list is left behind.
  void forgetInChild() {
    std::construct_at(&mutex_);
    std::construct_at(&waits_);
  }
  // Ends the waits of `handle`, or all of them when it is empty.
  void end(std::optional<int32_t> handle) {
    std::lock_guard lock(mutex_);
    for (const Wait &wait : waits_) {
      if (handle && wait.handle != *handle)
        continue;
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written =
          ::write(wait.event, &one, sizeof one);
    }
  }

private:
  struct Wait {
    int32_t handle;
    int event;
  };
  std::mutex mutex_;
  std::vector<Wait> waits_;
};

Waits &waits() {
  static NeverDestroyed<Waits> all;
  return all.get();
}

[[maybe_unused]] const int forgottenInChildren =
    ::pthread_atfork(nullptr, nullptr, [] { waits().forgetInChild(); });

// A wait registered for as long as it lives.
class RegisteredWait {
public:
  explicit RegisteredWait(int32_t handle)
      : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (event_.isOpen())
      waits().add(handle, event_.get());
  }
  ~RegisteredWait() {
    if (event_.isOpen())
      waits().remove(event_.get());
  }
  RegisteredWait(const RegisteredWait &) = delete;
  RegisteredWait &operator=(const RegisteredWait &) = delete;
  bool isOpen() const { return event_.isOpen(); }
  int event() const { return event_.get(); }

private:
  FileDescriptor event_;
};

// How the window ended: its wait status, and whether the card ended the
// wait (the window was asked to close).
struct Outcome {
  int status;
  int ended;
};

int64_t monotonicMs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for the child `window` to end, or for `event` to be set: then asks
// it to close (SIGTERM) and ends it (SIGKILL) after the grace. Sleeps on a
// process descriptor of the child where the kernel has them, else looks
// again every kTickMs. Only async-signal-safe calls: the keeper runs this
// between fork() and _exit().
Outcome supervise(pid_t window, int event) {
  constexpr int kTickMs = 50;
  const int graceMs = static_cast<int>(ManagerWindow::kCloseGrace.count());
  const int processFd = static_cast<int>(::syscall(SYS_pidfd_open, window, 0));
  Outcome outcome{127 << 8, 0};
  int64_t deadline = 0;
  for (;;) {
    const pid_t waited = ::waitpid(window, &outcome.status, WNOHANG);
    if (waited == window || (waited < 0 && errno != EINTR))
      break;
    if (outcome.ended && monotonicMs() >= deadline) {
      ::kill(window, SIGKILL);
      while (::waitpid(window, &outcome.status, 0) < 0 && errno == EINTR)
        ;
      break;
    }
    struct pollfd watched[2] = {{event, POLLIN, 0}, {processFd, POLLIN, 0}};
    int timeout = processFd >= 0 ? -1 : kTickMs;
    if (outcome.ended) {
      const int left =
          static_cast<int>(std::max<int64_t>(0, deadline - monotonicMs()));
      timeout = timeout < 0 ? left : std::min(timeout, left);
      watched[0].fd = -1; // asked once
    }
    if (::poll(watched, 2, timeout) > 0 && (watched[0].revents & POLLIN) != 0) {
      ::kill(window, SIGTERM);
      outcome.ended = 1;
      deadline = monotonicMs() + graceMs;
    }
  }
  if (processFd >= 0)
    ::close(processFd);
  return outcome;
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

// How the window ended where children are reaped for us: a keeper, a
// child of ours with SIGCHLD at its default, starts the window, waits for
// it (and for `event`, as supervise() does) and writes the outcome into a
// pipe. Between fork() and the keeper's end only async-signal-safe calls
// are made. Empty when the outcome is not known.
std::optional<Outcome> runThroughKeeper(const char *program, char *const argv[],
                                        int event) {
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
    const Outcome outcome =
        window > 0 ? supervise(window, event) : Outcome{127 << 8, 0};
    [[maybe_unused]] const ssize_t written =
        ::write(writeEnd.get(), &outcome, sizeof outcome);
    ::_exit(0);
  }
  writeEnd = FileDescriptor(); // the keeper's end alone stays open
  Outcome outcome{};
  ssize_t got;
  do {
    got = ::read(readEnd.get(), &outcome, sizeof outcome);
  } while (got < 0 && errno == EINTR);
  // The keeper itself is reaped for us.
  return got == sizeof outcome ? std::optional<Outcome>(outcome) : std::nullopt;
}

int32_t codeOf(const Outcome &outcome) {
  if (outcome.ended)
    return MV_ERR_DEVICE_CLOSED;
  return succeeded(outcome.status) ? MV_OK : MV_ERR_MANAGER_FAILED;
}

std::string searchPath() {
  const char *path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  // Takes one entry per pass: "/usr/bin::/bin" gives "/usr/bin", an empty entry that is skipped,
  // then "/bin".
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

void ManagerWindow::deviceClosed(int32_t handle) { waits().end(handle); }

void ManagerWindow::endAllWaits() { waits().end(std::nullopt); }

int32_t ManagerWindow::run(const std::vector<std::string> &arguments,
                           int32_t handle) {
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
  const RegisteredWait wait(handle);
  if (!wait.isOpen())
    return MV_ERR_MANAGER_FAILED;
  // Registered first, then looked at: a close that came before is seen
  // here, one that comes after sets the event.
  if (handle != 0 && !Card::instance().device(handle))
    return MV_ERR_DEVICE_CLOSED;
  if (childrenReapedForUs()) {
    const std::optional<Outcome> outcome =
        runThroughKeeper(program.c_str(), argv.data(), wait.event());
    return outcome ? codeOf(*outcome) : MV_ERR_MANAGER_FAILED;
  }
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(),
                  environ) != 0)
    return MV_ERR_MANAGER_FAILED;
  // Reaped for us after all (SIGCHLD ignored meanwhile): the status stays
  // 127, a failure, since how the window ended is not known.
  return codeOf(supervise(child, wait.event()));
}

} // namespace simcard
