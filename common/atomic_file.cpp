#include "common/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "common/signal_cleanup.h"

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr int kMaxLinks = 40;  // the kernel's own limit on links followed in one path
constexpr std::string_view kTemporaryMarker = ".tmp-";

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

std::atomic<bool> g_unnamedTemporaries{true};

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// The file's extended attributes that describe who may do what with it, or
// that the user set: its ACL, security labels and user attributes. Those
// that grant more than the mode (file capabilities) or vouch for the old
// content (integrity signatures) stay behind, as the set-ID bits do.
bool Carried(std::string_view name) {
  if (name == "security.capability" || name == "security.ima" || name == "security.evm") return false;
  return name == "system.posix_acl_access" || StartsWith(name, "user.") || StartsWith(name, "security.") ||
         StartsWith(name, "trusted.");
}

// Whether losing the attribute on the way would change who may use the
// file: then the write fails rather than go on without it.
bool Essential(std::string_view name) {
  return name == "system.posix_acl_access" || StartsWith(name, "user.");
}

// The carried attributes of the file open as `fd`, or, where `path` is
// given, of the file it names (through /proc for a file that cannot be
// opened for reading); nullopt when they cannot be read.
std::optional<AtomicFile::Attributes> ReadAttributes(int fd, const char* path) {
  const auto list = [&](char* into, std::size_t size) {
    return path != nullptr ? ::listxattr(path, into, size) : ::flistxattr(fd, into, size);
  };
  const auto get = [&](const char* name, void* into, std::size_t size) {
    return path != nullptr ? ::getxattr(path, name, into, size) : ::fgetxattr(fd, name, into, size);
  };
  AtomicFile::Attributes attributes;
  std::vector<char> names;
  for (;;) {
    const ssize_t size = list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? std::optional(attributes) : std::nullopt;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = list(names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return std::nullopt;  // else it grew meanwhile: again
  }
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    if (!Carried(name)) continue;
    std::string value;
    for (;;) {
      const ssize_t size = get(name.c_str(), nullptr, 0);
      ssize_t got = size;
      if (size >= 0) {
        value.resize(static_cast<std::size_t>(size));
        got = get(name.c_str(), value.data(), value.size());
      }
      if (got >= 0) {
        value.resize(static_cast<std::size_t>(got));
        attributes.emplace_back(name, std::move(value));
        break;
      }
      if (errno == ERANGE) continue;
      // One that vanished meanwhile, or a trusted. one this user may not
      // read, is none of theirs to carry; a user attribute of a file they
      // may not read (mode 0200) would be lost.
      if (errno != ENODATA && Essential(name)) return std::nullopt;
      break;
    }
  }
  return attributes;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

void SetUnnamedTemporariesForTesting(bool use) { g_unnamedTemporaries.store(use); }

std::string TemporaryOwnerTag() {
  return std::string(program_invocation_short_name) + "-" + std::to_string(::getpid()) + "-";
}

std::optional<pid_t> LeftoverOwner(std::string_view entry, std::string_view marker) {
  // ...<marker><program>-<pid>-<six letters or digits>
  const std::string program = program_invocation_short_name;
  if (entry.size() < 6) return std::nullopt;
  for (const char c : entry.substr(entry.size() - 6)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
  }
  entry.remove_suffix(6);
  if (entry.empty() || entry.back() != '-') return std::nullopt;
  entry.remove_suffix(1);
  std::size_t digits = 0;
  while (digits < entry.size() && std::isdigit(static_cast<unsigned char>(entry[entry.size() - 1 - digits])))
    ++digits;
  if (digits == 0 || digits > 9) return std::nullopt;
  const pid_t pid = static_cast<pid_t>(std::stol(std::string(entry.substr(entry.size() - digits))));
  entry.remove_suffix(digits);
  const std::string owner = std::string(marker) + program + "-";
  if (entry.size() < owner.size() || entry.substr(entry.size() - owner.size()) != owner || pid <= 0)
    return std::nullopt;
  return pid;
}

bool OwnerIsGone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

void RemoveLeftovers(int dirfd, std::string_view marker, bool folders) {
  const int listing = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  std::vector<std::string> gone;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (folders ? !StartsWith(name, marker) : !StartsWith(name, ".")) continue;
    const std::optional<pid_t> owner = LeftoverOwner(name, marker);
    if (owner && OwnerIsGone(*owner)) gone.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : gone) {
    // Only the writer's own, of the kind the name says.
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) continue;
    if (folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))
      ::unlinkat(dirfd, name.c_str(), folders ? AT_REMOVEDIR : 0);
  }
}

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

void AtomicFile::Open() {
  std::string folder;
  FindTarget(folder);
  if (!error_.empty()) return;
  if (old_.st_mode != 0 && !replaces_) {
    fd_ = ::openat(dirfd_, name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) Fail(errno);
    return;
  }
  if (replaces_ && !KeepAttributes()) return;
  OpenTemporary(folder);
}

// Walks to the file the path names, one folder descriptor at a time: on
// return dirfd_ is its folder (`folder` as the path gave it), name_ its name
// there and old_ what is there now, or a failure.
void AtomicFile::FindTarget(std::string& folder) {
  if (path_.empty()) return Fail(ENOENT);
  std::string current = path_;
  int base = AT_FDCWD;  // where a relative `current` starts
  for (int links = 0;; ++links) {
    const std::size_t slash = current.rfind('/');
    folder = slash == std::string::npos ? "." : current.substr(0, slash + 1);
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
      if (entry.st_nlink > 1) {
        return Fail(
            "the file has other hard links, which replacing it would split off; save under another name, "
            "or remove the other links first");
      }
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
}

// The temporary beside the target, in `folder` (dirfd_).
void AtomicFile::OpenTemporary(const std::string& folder) {
  // The folder is read for leftovers and synced after the rename; one
  // without read permission can be neither (syncfs stands in below).
  syncfd_ = ::openat(dirfd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  RemoveLeftovers(dirfd_, kTemporaryMarker, false);

  // An unnamed temporary leaves nothing if the process is killed before it
  // is whole; linking it in needs /proc.
  if (g_unnamedTemporaries.load() && ::access("/proc/self/fd", X_OK) == 0) {
    fd_ = ::openat(dirfd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, CreationMode());
    if (fd_ >= 0) return;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = TemporaryName();
    const SignalBlock block;
    fd_ =
        ::openat(dirfd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, CreationMode());
    if (fd_ >= 0) {
      slot_ = RecordTemporary(dirfd_, temp_.c_str());
      return;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  temp_.clear();
  std::string shown =
      folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  Fail("cannot make the temporary file in the folder " + shown + ": " + std::strerror(error));
}

// .<name>.tmp-<program>-<pid>-<random>, or without the name when that
// would be too long.
std::string AtomicFile::TemporaryName() const {
  long nameMax = ::fpathconf(dirfd_, _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  const std::string tail = std::string(kTemporaryMarker) + TemporaryOwnerTag() + RandomSuffix();
  std::string name = "." + name_ + tail;
  if (name.size() > static_cast<std::size_t>(nameMax)) name = "." + tail;
  return name;
}

bool AtomicFile::KeepAttributes() {
  // Read through a descriptor of the very file that was checked; one its
  // writer may not read (mode 0200) still has its rights, read by its path
  // in /proc.
  int fd = ::openat(dirfd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const bool readable = fd >= 0;
  if (!readable) fd = ::openat(dirfd_, name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  std::optional<Attributes> read;
  int error = errno;
  struct stat st {};
  if (fd >= 0) {
    if (::fstat(fd, &st) != 0) {
      error = errno;
    } else if (st.st_ino != old_.st_ino || st.st_dev != old_.st_dev) {
      error = EAGAIN;  // replaced meanwhile by someone else
    } else {
      read = readable ? ReadAttributes(fd, nullptr) : ReadAttributes(-1, ProcPath(fd).c_str());
      error = errno;
    }
    ::close(fd);
  }
  if (!read) {
    Fail(std::string("cannot read the file's access control list and attributes to keep them: ") +
         std::strerror(error));
    return false;
  }
  attributes_ = std::move(*read);
  return true;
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

// A new file gets the rights a plain creation would give it: the umask, or
// the folder's default ACL, applied by the kernel to 0666. A replacement
// starts private and gets the old file's rights below.
mode_t AtomicFile::CreationMode() const { return replaces_ ? 0600 : 0666; }

// Owner, group, mode, then the ACL and attributes: the mode first, as
// fchmod would otherwise set the ACL's mask from the mode's group bits.
void AtomicFile::ApplyRights() {
  if (!replaces_) return;
  if (old_.st_uid != ::geteuid() || old_.st_gid != ::getegid()) {
    // Root keeps the owner; anyone else may at least keep a group of theirs.
    const bool kept = ::fchown(fd_, old_.st_uid, old_.st_gid) == 0 ||
                      ::fchown(fd_, static_cast<uid_t>(-1), old_.st_gid) == 0;
    (void)kept;
  }
  // The temporary took the folder's default ACL, which the old file may not have had.
  const bool acl = std::any_of(attributes_.begin(), attributes_.end(),
                               [](const auto& a) { return a.first == "system.posix_acl_access"; });
  if (!acl && ::fremovexattr(fd_, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP &&
      errno != EOPNOTSUPP)
    return Fail(std::string("cannot keep the file's access rights: ") + std::strerror(errno));
  if (::fchmod(fd_, old_.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) != 0) return Fail(errno);
  for (const auto& [name, value] : attributes_) {
    if (::fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0) == 0 || !Essential(name)) continue;
    return Fail("cannot keep the file's " +
                std::string(name == "system.posix_acl_access" ? "access control list" : "attribute " + name) +
                ": " + std::strerror(errno));
  }
}

// Links the unnamed temporary in under a name of its own, then renames that
// over the target. A kill between the two leaves a name the next write
// into the folder removes.
bool AtomicFile::LinkIn() {
  const std::string proc = ProcPath(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName();
    if (::linkat(AT_FDCWD, proc.c_str(), dirfd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_ = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  Fail(errno);
  return false;
}

Outcome<> AtomicFile::Commit() {
  const bool temporary = replaces_ || old_.st_mode == 0;
  if (Flush() && temporary) {
    ApplyRights();
    if (error_.empty() && ::fsync(fd_) != 0) Fail(errno);
  }
  // Without a readable folder, syncing the file system is what is left.
  int whole = -1;
  if (error_.empty() && temporary && syncfd_ < 0) whole = ::dup(fd_);
  {
    // Held off from the link to the rename, so a signal finds the temporary
    // either unnamed or recorded.
    const SignalBlock block;
    if (error_.empty() && temporary && temp_.empty() && LinkIn())
      slot_ = RecordTemporary(dirfd_, temp_.c_str());
    if (fd_ >= 0 && ::close(fd_) != 0) Fail(errno);
    fd_ = -1;
    if (error_.empty() && !temp_.empty()) {
      if (::renameat(dirfd_, temp_.c_str(), dirfd_, name_.c_str()) != 0) {
        Fail(errno);
      } else {
        temp_.clear();
        // The rename is on disk only once the folder is. A file system that
        // cannot sync folders at all (EINVAL, some FUSE ones) has no better
        // promise to give, and the file is in place.
        if (syncfd_ >= 0 ? ::fsync(syncfd_) != 0 && errno != EINVAL : (whole < 0 || ::syncfs(whole) != 0))
          Fail(errno);
      }
    }
    if (!temp_.empty()) ::unlinkat(dirfd_, temp_.c_str(), 0);
    temp_.clear();
    ForgetTemporary(slot_);
    slot_ = -1;
  }
  CloseFd(whole);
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
  CloseFd(syncfd_);
  CloseFd(dirfd_);
}

Outcome<> WriteFileAtomically(const std::string& path, std::string_view data) {
  AtomicFile file(path);
  file.Write(data);
  return file.Commit();
}
