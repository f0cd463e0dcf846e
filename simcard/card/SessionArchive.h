// Reads the entries of a zip archive (a sigrok session file) through
// libzip, for files nobody here wrote: an entry is read only up to a
// bound given by the caller, whatever its header promises, so a truncated
// or corrupt archive and a zip bomb end in a refusal that names the file
// and the entry, never in unbounded memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct zip;

namespace simcard {

class SessionArchive {
public:
  // The largest text entry read (metadata, version).
  static constexpr uint64_t kMaxTextBytes = 64 * 1024;

  // Opens the archive in `fd` (which stays the caller's) or in the regular
  // file `path`; `path` names it in messages. Throws std::runtime_error.
  SessionArchive(int fd, std::string path);
  explicit SessionArchive(const std::string &path);
  ~SessionArchive();
  SessionArchive(const SessionArchive &) = delete;
  SessionArchive &operator=(const SessionArchive &) = delete;

  bool has(const std::string &name) const;
  // The whole entry, of at most `maxBytes` bytes. Throws
  // std::runtime_error "PATH: entry NAME: ..." for a missing, larger,
  // truncated or corrupt entry.
  std::vector<unsigned char> bytes(const std::string &name,
                                   uint64_t maxBytes) const;
  std::string entry(const std::string &name,
                    uint64_t maxBytes = kMaxTextBytes) const;
  // The names of every entry, in the archive's order.
  std::vector<std::string> names() const;

private:
  void open(int fd);
  [[noreturn]] void fail(const std::string &name,
                         const std::string &message) const;

  std::string path_;
  struct Close {
    void operator()(zip *archive) const;
  };
  std::unique_ptr<zip, Close> zip_;
};

} // namespace simcard
