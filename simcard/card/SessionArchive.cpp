#include "SessionArchive.h"

#include "FileDescriptor.h"
#include "ZipLibrary.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace simcard {

void SessionArchive::Close::operator()(zip *archive) const {
  ZipLibrary::get().discard(archive);
}

SessionArchive::SessionArchive(int fd, std::string path)
    : path_(std::move(path)) {
  open(fd);
}

SessionArchive::SessionArchive(const std::string &path) : path_(path) {
  // Never blocks on a FIFO; the archive reader seeks, so only a regular
  // file will do anyway.
  const FileDescriptor fd(
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.isOpen())
    throw std::runtime_error(path +
                             ": cannot be opened: " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
    throw std::runtime_error(path + ": is not a regular file");
  open(fd.get());
}

SessionArchive::~SessionArchive() = default;

void SessionArchive::open(int fd) {
  // libzip takes the descriptor it is given, so it gets a copy of its own.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0)
    throw std::runtime_error(path_ +
                             ": cannot be read: " + std::strerror(errno));
  ::lseek(own, 0, SEEK_SET);
  const ZipLibrary *lib = nullptr;
  try {
    lib = &ZipLibrary::get();
  } catch (const std::runtime_error &e) {
    ::close(own);
    throw std::runtime_error(path_ + ": " + e.what());
  }
  int error = 0;
  zip *archive = lib->fdopen(own, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) {
    ::close(own);
    zip_error_t why;
    lib->errorInitWithCode(&why, error);
    const std::string text = lib->errorStrerror(&why);
    lib->errorFini(&why);
    throw std::runtime_error(path_ +
                             ": is not a readable sigrok session "
                             "(zip archive): " +
                             text);
  }
  zip_.reset(archive);
}

void SessionArchive::fail(const std::string &name,
                          const std::string &message) const {
  throw std::runtime_error(path_ + ": entry " + name + ": " + message);
}

bool SessionArchive::has(const std::string &name) const {
  return ZipLibrary::get().nameLocate(zip_.get(), name.c_str(), 0) >= 0;
}

std::vector<std::string> SessionArchive::names() const {
  const ZipLibrary &lib = ZipLibrary::get();
  std::vector<std::string> names;
  const zip_int64_t count = lib.getNumEntries(zip_.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i)
    if (const char *name =
            lib.getName(zip_.get(), static_cast<zip_uint64_t>(i), 0))
      names.emplace_back(name);
  return names;
}

std::vector<unsigned char> SessionArchive::bytes(const std::string &name,
                                                 uint64_t maxBytes) const {
  const ZipLibrary &lib = ZipLibrary::get();
  zip_stat_t stat;
  lib.statInit(&stat);
  if (lib.stat(zip_.get(), name.c_str(), 0, &stat) != 0)
    fail(name, "missing");
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > maxBytes)
    fail(name, "holds " + std::to_string(stat.size) + " bytes, more than the " +
                   std::to_string(maxBytes) + " it may");
  const std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> file(
      lib.fopen(zip_.get(), name.c_str(), 0), lib.fclose);
  if (!file)
    fail(name, std::string("cannot be read: ") +
                   lib.errorStrerror(lib.getError(zip_.get())));
  // Read up to one byte past the bound: an entry that inflates beyond what
  // its header said is refused when it passes the bound, not at its end.
  std::vector<unsigned char> data;
  data.resize(static_cast<size_t>(std::min<uint64_t>(
      maxBytes + 1,
      (stat.valid & ZIP_STAT_SIZE) ? stat.size + 1 : maxBytes + 1)));
  size_t filled = 0;
  while (true) {
    if (filled == data.size()) {
      if (data.size() > maxBytes)
        fail(name, "holds more than the " + std::to_string(maxBytes) +
                       " bytes it may");
      data.resize(std::min<size_t>(data.size() * 2 + 1, maxBytes + 1));
    }
    const zip_int64_t n =
        lib.fread(file.get(), data.data() + filled, data.size() - filled);
    if (n < 0)
      fail(name, std::string("is corrupt: ") +
                     lib.errorStrerror(lib.fileGetError(file.get())));
    if (n == 0)
      break;
    filled += static_cast<size_t>(n);
  }
  if (filled > maxBytes)
    fail(name,
         "holds more than the " + std::to_string(maxBytes) + " bytes it may");
  data.resize(filled);
  return data;
}

std::string SessionArchive::entry(const std::string &name,
                                  uint64_t maxBytes) const {
  const std::vector<unsigned char> data = bytes(name, maxBytes);
  return std::string(data.begin(), data.end());
}

} // namespace simcard
