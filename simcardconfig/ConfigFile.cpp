#include "ConfigFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "CardLibrary.h"
#include "CommandError.h"
#include "ConfigLock.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;          // as the kernel's own limit
constexpr size_t kTemporarySuffix = 6; // random letters and digits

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

// The mode, owner and group that the new file takes over from the file it
// replaces, so that a change (also by root) leaves the file to whoever
// owned it; a new file gets what the user's umask allows, and the user's
// own owner and group.
struct Ownership {
  mode_t mode = 0;
  std::optional<std::pair<uid_t, gid_t>> owner;

  static Ownership of(const fs::path &target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0)
      return {static_cast<mode_t>(status.st_mode & 07777),
              std::pair(status.st_uid, status.st_gid)};
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return {static_cast<mode_t>(0666 & ~mask), std::nullopt};
  }

  bool applyTo(int descriptor) const {
    struct stat status {};
    if (owner && ::fstat(descriptor, &status) == 0 &&
        (status.st_uid != owner->first || status.st_gid != owner->second) &&
        ::fchown(descriptor, owner->first, owner->second) != 0)
      return false;
    // After fchown, which may clear the set-id bits.
    return ::fchmod(descriptor, mode) == 0;
  }
};

// A temporary file next to the target; removed again unless it was renamed
// over the target. Its name goes into the lock file before the file is
// made, so that only this file is ever taken for one left behind.
class TemporaryFile {
public:
  TemporaryFile(const fs::path &target, ConfigLock &lock) {
    const fs::path folder = target.parent_path();
    for (int attempt = 0; descriptor_ < 0; ++attempt) {
      const std::string name =
          "." + target.filename().string() + "." + randomSuffix();
      path_ = (folder / name).string();
      lock.record(name);
      descriptor_ =
          ::open(path_.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (descriptor_ < 0 && (errno != EEXIST || attempt == kMaxAttempts))
        failWrite(target.string(), std::strerror(errno));
    }
  }
  ~TemporaryFile() {
    if (descriptor_ >= 0)
      ::close(descriptor_);
    if (!renamed_)
      ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;

  // Writes the whole text and makes it durable, with the mode, owner and
  // group of the file it replaces; false with errno on failure.
  bool write(const std::string &text, const Ownership &ownership) {
    for (size_t done = 0; done < text.size();) {
      const ssize_t n =
          ::write(descriptor_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return false;
      done += static_cast<size_t>(n);
    }
    if (!ownership.applyTo(descriptor_) || ::fsync(descriptor_) != 0)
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
  static constexpr int kMaxAttempts = 100;

  static std::string randomSuffix() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::string suffix(kTemporarySuffix, 'x');
    for (char &c : suffix)
      c = kLetters[source() % (sizeof kLetters - 1)];
    return suffix;
  }

  std::string path_;
  int descriptor_ = -1;
  bool renamed_ = false;
};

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
  return ConfigFile(CardLibrary::configFilePath());
}

bool ConfigFile::exists() const {
  std::error_code error;
  return !path_.empty() && fs::exists(path_, error);
}

std::string ConfigFile::writePath() const {
  if (!path_.empty())
    return path_;
  const std::string user = CardLibrary::userConfigFilePath();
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
  // The change puts a new file in its place, which the file's other names
  // would no longer see.
  if (status.st_nlink > 1)
    failWrite(target, "soubor má více pevných odkazů (" +
                          std::to_string(status.st_nlink) +
                          "), které by změna rozdělila; upravte jej ručně");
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

void ConfigFile::removeStaleTemporaries(const std::string &target,
                                        ConfigLock &lock) {
  const fs::path file(target);
  const std::string name = lock.recorded();
  const std::string prefix = "." + file.filename().string() + ".";
  // Only a name of the form this command makes, in the file's own folder.
  if (name.size() == prefix.size() + kTemporarySuffix &&
      name.compare(0, prefix.size(), prefix) == 0 &&
      name.find('/') == std::string::npos) {
    const fs::path stale = file.parent_path() / name;
    struct stat status {};
    if (::lstat(stale.c_str(), &status) == 0 && S_ISREG(status.st_mode))
      ::unlink(stale.c_str());
  }
  lock.record("");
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

void ConfigFile::replace(const std::string &target, const std::string &text,
                         ConfigLock &lock) {
  const fs::path file(target);
  TemporaryFile temporary(file, lock);
  if (!temporary.write(text, Ownership::of(file)) || !temporary.renameTo(file))
    failWrite(target, std::strerror(errno));
  lock.record(""); // nothing is left behind any more
  syncFolder(file.has_parent_path() ? file.parent_path() : fs::path("."));
}
