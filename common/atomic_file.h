// Files written whole or not at all: a reader never sees half a chart, and a
// failed write leaves the earlier file as it was.
//
// The bytes go to a temporary file in the target's folder, made and renamed
// through a descriptor of that folder, so no part of the path can be swapped
// for another between the two. A symbolic link is followed only where the
// kernel itself would follow it: in a sticky folder that others may write
// to (/tmp), only a link of the writer's own or of the folder's owner. A
// replaced file keeps its owner and group where the writer may set them, its
// mode without the set-user-ID and set-group-ID bits, its ACL and its user
// and security attributes (not file capabilities); a file without any write
// permission is refused, as it is for a plain write, and so is one with
// other hard links, which a rename would split off. A target that is not a
// regular file (a pipe, a device) is written in place. Success is reported
// only once the file and then its folder are synced.
//
// The temporary has no name while it is written (O_TMPFILE), so a process
// killed then leaves nothing; where the file system cannot do that, and
// for the moment between linking it in and the rename, its name says whose
// it is (.<name>.tmp-<program>-<pid>-<random>), and the next write into the
// folder removes those of this program whose process is gone. A signal
// that ends the process during the write removes the temporary.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/outcome.h"

class AtomicFile {
 public:
  // Opens the temporary beside `path` (or `path` itself when it is not a
  // regular file); Error() says whether that worked.
  explicit AtomicFile(std::string path);
  // A file not committed leaves its temporary removed and its target as it was.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // "" while every step so far has worked, else "<path>: <reason>".
  const std::string& Error() const { return error_; }
  // Buffers the bytes; false once anything has failed.
  bool Write(std::string_view data);
  // Writes out the rest, syncs, and renames the temporary over the target;
  // a failure is the first one's "<path>: <reason>". The temporary is gone
  // either way.
  Outcome<> Commit();

 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

 private:
  void Fail(int error);
  void Fail(const std::string& reason);
  bool Flush();
  void Open();
  void FindTarget(std::string& folder);
  void OpenTemporary(const std::string& folder);
  bool KeepAttributes();
  std::string TemporaryName() const;
  mode_t CreationMode() const;
  void ApplyRights();
  bool LinkIn();
  void Discard();

  std::string path_;
  std::string error_;
  int dirfd_ = -1;    // O_PATH: the folder may be unreadable
  int syncfd_ = -1;   // the same folder opened for reading, to sync and list
  std::string name_;  // the target's name inside the folder
  std::string temp_;  // the temporary's name there, "" while unnamed or writing in place
  int fd_ = -1;
  int slot_ = -1;  // the temporary's record for a signal
  bool replaces_ = false;
  struct stat old_ {};
  Attributes attributes_;  // the replaced file's, carried over
  std::vector<char> buffer_;
};

// Writes `data` whole, as above; a failure says "<path>: <the reason>" and
// leaves no temporary file.
Outcome<> WriteFileAtomically(const std::string& path, std::string_view data);

// "<program>-<pid>-": what a temporary's name says of whose it is.
std::string TemporaryOwnerTag();
// The process that left `entry` when it ends in <marker><program>-<pid>-
// and six letters or digits, <program> being this one; nullopt otherwise.
std::optional<pid_t> LeftoverOwner(std::string_view entry, std::string_view marker);
// Removes from the folder open as `dirfd` this user's entries that
// LeftoverOwner gives a process that is gone: files starting with "." (the
// temporaries above, marker ".tmp-"), or with `folders` empty folders
// starting with the marker.
void RemoveLeftovers(int dirfd, std::string_view marker, bool folders);

// Named temporaries only, so that tests can see them.
void SetUnnamedTemporariesForTesting(bool use);
