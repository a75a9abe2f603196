#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>

#include "common/signal_cleanup.h"

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr int kMaxLinks = 40;  // the kernel's own limit on links followed in one path

// Returns 0 or the errno of the first failed write.
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

mode_t NewFileMode() {
  // umask can only be read by setting it; the lock keeps two writers from
  // seeing each other's zero.
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// fs.protected_symlinks: in a sticky folder anyone may write to, a link is
// followed only by its owner or when it belongs to the folder's owner.
bool KernelWouldFollow(const struct stat& link, const struct stat& folder) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the kernel's randomness a clash is only likelier; O_EXCL still guards.
    static std::atomic<unsigned> counter{0};
    const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + counter++;
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string suffix;
  for (const unsigned char b : bytes) suffix += kChars[b % (sizeof kChars - 1)];
  return suffix;
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  Open();
  if (error_.empty()) buffer_.reserve(kBufferSize);
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Fail(int error) {
  if (error_.empty()) error_ = path_ + ": " + std::strerror(error);
}

void AtomicFile::Fail(const std::string& reason) {
  if (error_.empty()) error_ = path_ + ": " + reason;
}

// Walks to the file the path names, one folder descriptor at a time, and
// opens the temporary beside it.
void AtomicFile::Open() {
  if (path_.empty()) return Fail(ENOENT);
  std::string current = path_;
  int base = AT_FDCWD;  // where a relative `current` starts
  for (int links = 0;; ++links) {
    const std::size_t slash = current.rfind('/');
    std::string folder = slash == std::string::npos ? "." : current.substr(0, slash + 1);
    name_ = slash == std::string::npos ? current : current.substr(slash + 1);
    if (name_.empty()) return Fail(EISDIR);
    const int dirfd = ::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return Fail(errno);
    CloseFd(dirfd_);
    dirfd_ = dirfd;
    base = dirfd_;

    struct stat entry {};
    if (::fstatat(dirfd_, name_.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return Fail(errno);
      break;  // a new file
    }
    if (!S_ISLNK(entry.st_mode)) {
      replaces_ = S_ISREG(entry.st_mode);
      old_ = entry;
      if (!replaces_) break;  // written in place below
      if ((entry.st_mode & 0222) == 0) return Fail("the file is read-only");
      if (::faccessat(dirfd_, name_.c_str(), W_OK, AT_EACCESS) != 0) return Fail(errno);
      break;
    }
    struct stat here {};
    if (::fstat(dirfd_, &here) != 0) return Fail(errno);
    if (!KernelWouldFollow(entry, here)) {
      return Fail("not following a symbolic link that another user owns in a shared folder");
    }
    if (links == kMaxLinks) return Fail(ELOOP);
    // A link to a pipe or a terminal (/dev/stdout) is written through as the
    // kernel resolves it: such names need not be paths at all.
    struct stat end {};
    if (::fstatat(dirfd_, name_.c_str(), &end, 0) == 0 && !S_ISREG(end.st_mode) && !S_ISDIR(end.st_mode)) {
      old_ = end;
      break;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(dirfd_, name_.c_str(), target.data(), target.size());
    if (n < 0) return Fail(errno);
    if (n == 0 || static_cast<std::size_t>(n) >= target.size()) return Fail(n == 0 ? ENOENT : ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(n));
    current = std::move(target);
  }

  if (old_.st_mode != 0 && !replaces_) {
    fd_ = ::openat(dirfd_, name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) Fail(errno);
    return;
  }
  long nameMax = ::fpathconf(dirfd_, _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  const std::size_t limit = static_cast<std::size_t>(nameMax);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string suffix = RandomSuffix();
    temp_ = "." + name_ + "." + suffix;
    // A name near the limit gets a short temporary of its own.
    if (temp_.size() > limit) temp_ = ".tmp." + suffix;
    const SignalBlock block;
    fd_ = ::openat(dirfd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      slot_ = RecordTemporary(dirfd_, temp_.c_str());
      return;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  temp_.clear();
  Fail(error);
}

bool AtomicFile::Flush() {
  if (!error_.empty()) return false;
  const int error = WriteAll(fd_, std::string_view(buffer_.data(), buffer_.size()));
  buffer_.clear();
  if (error != 0) Fail(error);
  return error == 0;
}

bool AtomicFile::Write(std::string_view data) {
  if (!error_.empty()) return false;
  if (buffer_.size() + data.size() > kBufferSize) {
    if (!Flush()) return false;
    if (data.size() >= kBufferSize) {
      const int error = WriteAll(fd_, data);
      if (error != 0) Fail(error);
      return error == 0;
    }
  }
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  return true;
}

Outcome<> AtomicFile::Commit() {
  if (Flush() && !temp_.empty()) {
    if (replaces_ && (old_.st_uid != ::geteuid() || old_.st_gid != ::getegid())) {
      // Root keeps the owner; anyone else may at least keep a group of theirs.
      const bool kept = ::fchown(fd_, old_.st_uid, old_.st_gid) == 0 ||
                        ::fchown(fd_, static_cast<uid_t>(-1), old_.st_gid) == 0;
      (void)kept;
    }
    const mode_t mode =
        replaces_ ? (old_.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) : NewFileMode();
    if (::fchmod(fd_, mode) != 0) Fail(errno);
    if (error_.empty() && ::fsync(fd_) != 0) Fail(errno);
  }
  if (fd_ >= 0 && ::close(fd_) != 0) Fail(errno);
  fd_ = -1;
  if (error_.empty() && !temp_.empty()) {
    if (::renameat(dirfd_, temp_.c_str(), dirfd_, name_.c_str()) != 0) {
      Fail(errno);
    } else {
      temp_.clear();
    }
  }
  Discard();
  if (!error_.empty()) return Failure(error_);
  return {};
}

void AtomicFile::Discard() {
  CloseFd(fd_);
  if (!temp_.empty()) ::unlinkat(dirfd_, temp_.c_str(), 0);
  temp_.clear();
  ForgetTemporary(slot_);
  slot_ = -1;
  CloseFd(dirfd_);
}

Outcome<> WriteFileAtomically(const std::string& path, std::string_view data) {
  AtomicFile file(path);
  file.Write(data);
  return file.Commit();
}
