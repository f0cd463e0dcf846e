#include "SessionArchive.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "FileDescriptor.h"

namespace simcard {

void SessionArchive::Close::operator()(zip *archive) const {
  zip_discard(archive);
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
  int error = 0;
  zip *archive = zip_fdopen(own, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) {
    ::close(own);
    zip_error_t why;
    zip_error_init_with_code(&why, error);
    const std::string text = zip_error_strerror(&why);
    zip_error_fini(&why);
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
  return zip_name_locate(zip_.get(), name.c_str(), 0) >= 0;
}

std::vector<std::string> SessionArchive::names() const {
  std::vector<std::string> names;
  const zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i)
    if (const char *name =
            zip_get_name(zip_.get(), static_cast<zip_uint64_t>(i), 0))
      names.emplace_back(name);
  return names;
}

std::vector<unsigned char> SessionArchive::bytes(const std::string &name,
                                                 uint64_t maxBytes) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(zip_.get(), name.c_str(), 0, &stat) != 0)
    fail(name, "missing");
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > maxBytes)
    fail(name, "holds " + std::to_string(stat.size) + " bytes, more than the " +
                   std::to_string(maxBytes) + " it may");
  const std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> file(
      zip_fopen(zip_.get(), name.c_str(), 0), zip_fclose);
  if (!file)
    fail(name, std::string("cannot be read: ") +
                   zip_error_strerror(zip_get_error(zip_.get())));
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
        zip_fread(file.get(), data.data() + filled, data.size() - filled);
    if (n < 0)
      fail(name, std::string("is corrupt: ") +
                     zip_error_strerror(zip_file_get_error(file.get())));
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
