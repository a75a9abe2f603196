// A name to be read is refused, without waiting, when it is not a regular
// file; a name that cannot be opened passes, so that its reader says why.
#include "common/regular_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Pipes, sockets, devices and links to a pipe share this one text; a folder has its own.
constexpr const char* kSpecial = "it is not a regular file (a pipe, a device or a socket)";

// A socket bound at `path`; closed (the name stays) when the test ends.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the copy below includes. On either
    // failure bound_ stays false, so a caller has to ask bound() before using the name.
    if (fd_ < 0 || path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~BoundSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would hold the same descriptor and close it a second time.
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

TEST(RegularFile, EachKindOfNameIsTakenOrRefused) {
  const fs::path dir = fs::temp_directory_path();
  const std::string regular = (dir / "experiment.json").string();
  std::ofstream(regular) << "{}";
  const std::string pipe = (dir / "pipe.json").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string socket = (dir / "socket.json").string();
  const BoundSocket bound(socket);
  ASSERT_TRUE(bound.bound());
  fs::create_directory(dir / "folder.json");
  // The target is relative and is resolved from the link's own folder, so it names the pipe made
  // above.
  fs::create_symlink("pipe.json", dir / "link-to-pipe.json");

  struct Row {
    const char* name;
    std::string path;
    // Holds the exact message expected; empty means that the check must succeed, as it also does
    // for the missing name.
    std::optional<std::string> refusal;  // none: taken
  };
  const std::vector<Row> rows = {
      {"a regular file", regular, std::nullopt},
      {"a folder", (dir / "folder.json").string(), "it is a folder"},
      {"a pipe without a writer, at once", pipe, kSpecial},
      {"a link to a pipe", (dir / "link-to-pipe.json").string(), kSpecial},
      {"a socket", socket, kSpecial},
      {"a device", "/dev/null", kSpecial},
      {"a missing name, for its reader to explain", (dir / "missing.json").string(), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Opening a pipe for reading normally waits for a writer. None exists here, so a check that
    // waited would hang the test at the pipe's row or the link's.
    const Outcome<> checked = CheckRegularFile(row.path);
    EXPECT_EQ(checked.ok(), !row.refusal.has_value());
    if (row.refusal) {
      EXPECT_EQ(checked.message(), *row.refusal);
    }
  }
}

}  // namespace
