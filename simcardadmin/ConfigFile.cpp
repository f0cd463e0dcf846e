/*
 * Resolves which configuration file applies, reads it whole, and swaps in new text so that the
 * target is never seen half written. locate() fixes the path once, and exists(), readText() and
 * writePath() work from it; an empty path means that no file applies. replace() resolves links,
 * creates the folder, takes over the old mode, fills a temporary file and renames it over the
 * target, in that order. Until the rename succeeds the old file is untouched.
 */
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

[[noreturn]] void failWrite(const std::string &path, const std::string &why) {
  throw CommandError(ExitStatus::Failed,
                     "Soubor " + path + " nelze zapsat: " + why);
}

// A temporary file next to the target; removed again unless it was renamed
// over the target.
class TemporaryFile {
public:
  explicit TemporaryFile(const fs::path &target) {
    // mkstemp fills in the six X in place, so the pattern must be a writable string: card.toml may
    // become .card.toml.a1B2c3. Staying in the target's folder keeps both names on one file
    // system, which rename needs.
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
    // A failed write or rename ends here, so no partial file stays in the folder.
    if (!renamed_)
      ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;

  // Writes the whole text and makes it durable; false with errno on failure.
  bool write(const std::string &text, mode_t mode) {
    for (size_t done = 0; done < text.size();) {
      // One call may take fewer bytes than asked: if 4096 of 10000 are taken, the next round
      // starts at 4096 with 5904 left.
      const ssize_t n =
          ::write(descriptor_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return false;
      done += static_cast<size_t>(n);
    }
    // mkstemp creates the file as 0600, so the final mode is set here, and the data is synced
    // before the rename can show it under the target's name.
    if (::fchmod(descriptor_, mode) != 0 || ::fsync(descriptor_) != 0)
      return false;
    const int result = ::close(descriptor_);
    // Cleared even when close fails, so that the destructor does not close the same number again.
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
  // The umask can only be read by setting it, so it is put back at once. A mask of 022 turns 0666
  // into 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Makes the rename itself durable.
void syncFolder(const fs::path &folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  // The new file is already in place by now, so a folder that cannot be opened or synced is not
  // reported as a failed write.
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
  // With an error_code, a path that cannot be examined counts as missing instead of throwing.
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
  if (!exists())
    return {};
  std::error_code error;
  if (fs::is_directory(path_, error))
    throw CommandError(ExitStatus::Failed,
                       "Soubor " + path_ + " nelze přečíst: je to složka.");
  std::ifstream in(path_, std::ios::binary);
  std::ostringstream content;
  if (in)
    content << in.rdbuf();
  // An empty file is no error: inserting nothing sets the fail bit of content, not of in.
  if (!in || in.bad())
    throw CommandError(ExitStatus::Failed,
                       "Soubor " + path_ +
                           " nelze přečíst: " + std::strerror(errno));
  return content.str();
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

void ConfigFile::replace(const std::string &path, const std::string &text) {
  // A link to the configuration stays a link: the file it points to is
  // replaced.
  std::error_code error;
  fs::path target = fs::weakly_canonical(path, error);
  if (error)
    target = path;
  // A relative name of a file that does not exist yet can come back without a folder, and the
  // steps below need one.
  if (!target.has_parent_path())
    target = fs::current_path() / target;
  fs::create_directories(target.parent_path(), error);
  if (error)
    failWrite(path, error.message());
  if (fs::is_directory(target, error))
    failWrite(path, "je to složka");
  const mode_t mode = modeFor(target);
  TemporaryFile temporary(target);
  // The message is built before the destructor of temporary runs, so its unlink cannot change
  // errno first.
  if (!temporary.write(text, mode) || !temporary.renameTo(target))
    failWrite(path, std::strerror(errno));
  syncFolder(target.parent_path());
}
