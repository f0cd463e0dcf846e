#include "ConfigFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "CommandError.h"
#include "simcard_control.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;          // as the kernel's own limit
constexpr size_t kTemporarySuffix = 6; // the XXXXXX of mkstemp

[[noreturn]] void failWrite(const std::string &path, const std::string &why) {
  throw CommandError(ExitStatus::Failed,
                     "Soubor " + path + " nelze zapsat: " + why + ".");
}

[[noreturn]] void failRead(const std::string &path, const std::string &why) {
  throw CommandError(ExitStatus::Failed,
                     "Soubor " + path + " nelze přečíst: " + why + ".");
}

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode))
    return "je to složka";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "je to zařízení";
  if (S_ISFIFO(mode))
    return "je to roura";
  if (S_ISSOCK(mode))
    return "je to soket";
  return "není to obyčejný soubor";
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor() { ::close(descriptor_); }
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;

private:
  int descriptor_;
};

// A temporary file next to the target; removed again unless it was renamed
// over the target.
class TemporaryFile {
public:
  explicit TemporaryFile(const fs::path &target) {
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX"))
            .string();
    descriptor_ = ::mkstemp(pattern.data());
    if (descriptor_ < 0)
      failWrite(target.string(), std::strerror(errno));
    path_ = pattern;
  }
  ~TemporaryFile() {
    if (descriptor_ >= 0)
      ::close(descriptor_);
    if (!renamed_)
      ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;

  // Writes the whole text and makes it durable; false with errno on failure.
  bool write(const std::string &text, mode_t mode) {
    for (size_t done = 0; done < text.size();) {
      const ssize_t n =
          ::write(descriptor_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return false;
      done += static_cast<size_t>(n);
    }
    if (::fchmod(descriptor_, mode) != 0 || ::fsync(descriptor_) != 0)
      return false;
    const int result = ::close(descriptor_);
    descriptor_ = -1;
    return result == 0;
  }

  bool renameTo(const fs::path &target) {
    renamed_ = ::rename(path_.c_str(), target.c_str()) == 0;
    return renamed_;
  }

private:
  std::string path_;
  int descriptor_ = -1;
  bool renamed_ = false;
};

// The mode of the file being replaced; a new file gets what the user's
// umask allows.
mode_t modeFor(const fs::path &target) {
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0)
    return status.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Makes the rename itself durable.
void syncFolder(const fs::path &folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (descriptor >= 0) {
    ::fsync(descriptor);
    ::close(descriptor);
  }
}

} // namespace

ConfigFile ConfigFile::locate(const std::optional<std::string> &option) {
  if (option)
    return ConfigFile(*option);
  return ConfigFile(simcard::control::configFilePath());
}

bool ConfigFile::exists() const {
  std::error_code error;
  return !path_.empty() && fs::exists(path_, error);
}

std::string ConfigFile::writePath() const {
  if (!path_.empty())
    return path_;
  const std::string user = simcard::control::userConfigFilePath();
  if (user.empty())
    throw CommandError(ExitStatus::Failed,
                       "Není kam zapsat: chybí proměnné HOME i "
                       "XDG_CONFIG_HOME. Zadejte soubor volbou --config.");
  return user;
}

std::string ConfigFile::readText() const {
  return exists() ? readText(path_) : std::string();
}

std::string ConfigFile::readText(const std::string &path) {
  // Opened without waiting (a pipe would block for ever) and read only as
  // a regular file (a device such as /dev/zero never ends).
  const int descriptor =
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0)
    failRead(path, std::strerror(errno));
  const FileDescriptor file(descriptor);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0)
    failRead(path, std::strerror(errno));
  if (!S_ISREG(status.st_mode))
    failRead(path, kindOf(status.st_mode));
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      failRead(path, std::strerror(errno));
    if (n == 0)
      return content;
    content.append(buffer, static_cast<size_t>(n));
  }
}

std::string ConfigFile::target(const std::string &path) {
  fs::path current = path;
  for (int links = 0; links < kMaxLinks; ++links) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(current, error);
    if (!fs::is_symlink(status))
      return current.string();
    const fs::path next = fs::read_symlink(current, error);
    if (error)
      failWrite(path, error.message());
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  failWrite(path, "odkazy tvoří smyčku (nebo je jich za sebou příliš)");
}

void ConfigFile::checkReplaceable(const std::string &target) {
  struct stat status {};
  if (::lstat(target.c_str(), &status) != 0) {
    if (errno == ENOENT)
      return;
    failWrite(target, std::strerror(errno));
  }
  if (!S_ISREG(status.st_mode))
    failWrite(target, kindOf(status.st_mode) + "; zapisuje se jen do "
                                               "obyčejného souboru");
  // Root may write anything; a file without any write permission is still
  // meant to stay as it is.
  if (::access(target.c_str(), W_OK) != 0 ||
      (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    failWrite(target, "soubor je chráněn proti zápisu");
}

void ConfigFile::makeFolder(const std::string &target) {
  fs::path folder = fs::path(target).parent_path();
  if (folder.empty())
    return;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    failWrite(target, error.message());
}

void ConfigFile::removeStaleTemporaries(const std::string &target) {
  const fs::path file(target);
  const fs::path folder =
      file.has_parent_path() ? file.parent_path() : fs::path(".");
  const std::string prefix = "." + file.filename().string() + ".";
  std::error_code error;
  for (const auto &entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == prefix.size() + kTemporarySuffix &&
        name.compare(0, prefix.size(), prefix) == 0 &&
        name.substr(prefix.size()) != "lock" && entry.is_regular_file(error) &&
        !entry.is_symlink(error))
      ::unlink(entry.path().c_str());
  }
}

toml::table ConfigFile::parse(const std::string &text,
                              const std::string &file) {
  try {
    return toml::parse(text, file);
  } catch (const toml::parse_error &error) {
    throw CommandError(ExitStatus::Failed,
                       "Soubor " + file + " nelze přečíst jako TOML: " +
                           std::string(error.description()));
  }
}

std::string ConfigFile::text(const toml::table &document) {
  std::ostringstream out;
  // Double quotes throughout, as the card's documentation writes them, and
  // no indentation of [[device]] tables.
  out << toml::toml_formatter(document,
                              toml::toml_formatter::default_flags &
                                  ~toml::format_flags::indentation &
                                  ~toml::format_flags::allow_literal_strings)
      << '\n';
  return out.str();
}

void ConfigFile::replace(const std::string &target, const std::string &text) {
  const fs::path file(target);
  const mode_t mode = modeFor(file);
  TemporaryFile temporary(file);
  if (!temporary.write(text, mode) || !temporary.renameTo(file))
    failWrite(target, std::strerror(errno));
  syncFolder(file.has_parent_path() ? file.parent_path() : fs::path("."));
}
