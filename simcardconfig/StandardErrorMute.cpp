/*
 * Points the standard error descriptor at /dev/null and keeps a duplicate of the original, which
 * the destructor puts back.
 */
#include "StandardErrorMute.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

StandardErrorMute::StandardErrorMute() {
  // Text buffered before the switch still goes to the original.
  std::fflush(stderr);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0)
    return;
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_ >= 0)
    ::dup2(null, STDERR_FILENO);
  ::close(null);
}

StandardErrorMute::~StandardErrorMute() {
  if (saved_ < 0)
    return;
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}
