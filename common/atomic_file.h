// Files written whole or not at all: a reader never sees half a chart, and a
// failed write leaves the earlier file as it was.
//
// The bytes go to a temporary file in the target's folder, made and renamed
// through a descriptor of that folder, so no part of the path can be swapped
// for another between the two. A symbolic link is followed only where the
// kernel itself would follow it: in a sticky folder that others may write
// to (/tmp), only a link of the writer's own or of the folder's owner. A
// replaced file keeps its owner and group where the writer may set them, and
// its mode without the set-user-ID and set-group-ID bits; a file without any
// write permission is refused, as it is for a plain write. A target that is
// not a regular file (a pipe, a device) is written in place. A signal that
// ends the process during the write removes the temporary.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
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

 private:
  void Fail(int error);
  void Fail(const std::string& reason);
  bool Flush();
  void Open();
  void Discard();

  std::string path_;
  std::string error_;
  int dirfd_ = -1;
  std::string name_;  // the target's name inside the folder
  std::string temp_;  // the temporary's name there, "" when writing in place
  int fd_ = -1;
  int slot_ = -1;  // the temporary's record for a signal
  bool replaces_ = false;
  struct stat old_ {};
  std::vector<char> buffer_;
};

// Writes `data` whole, as above; a failure says "<path>: <the reason>" and
// leaves no temporary file.
Outcome<> WriteFileAtomically(const std::string& path, std::string_view data);
