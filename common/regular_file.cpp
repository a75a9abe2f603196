#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr const char* kSpecial = "it is not a regular file (a pipe, a device or a socket)";
}  // namespace

Outcome<> CheckRegularFile(const std::string& path) {
  // O_NONBLOCK: a pipe without a writer opens at once instead of waiting for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // A socket cannot be opened at all.
    if (errno == ENXIO) return Failure(kSpecial);
    return {};
  }
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!known || S_ISREG(st.st_mode)) return {};
  return Failure(S_ISDIR(st.st_mode) ? "it is a folder" : kSpecial);
}
