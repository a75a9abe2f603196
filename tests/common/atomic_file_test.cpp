#include "common/atomic_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/file_support.h"

namespace fs = std::filesystem;

namespace {

// The write's message: "" when it worked, so a failure shows its reason.
std::string Written(const std::string& path, std::string_view data) {
  return WriteFileAtomically(path, data).message();
}

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/atomic_file_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  int Entries() const { return static_cast<int>(std::distance(fs::directory_iterator(dir_), {})); }

  fs::path dir_;
};

TEST_F(AtomicWrite, WritesANewFileWithTheUsualMode) {
  const fs::path target = dir_ / "chart.png";
  EXPECT_EQ(Written(target.string(), std::string("abc\0def", 7)), "");
  EXPECT_EQ(ReadWholeFile(target), std::string("abc\0def", 7));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0666 & ~mask));
  EXPECT_EQ(Entries(), 1);
}

TEST_F(AtomicWrite, ReplacesAnEarlierFileAndKeepsItsMode) {
  const fs::path target = dir_ / "data.csv";
  std::ofstream(target) << "old";
  fs::permissions(target, static_cast<fs::perms>(0640));
  EXPECT_EQ(Written(target.string(), "new"), "");
  EXPECT_EQ(ReadWholeFile(target), "new");
  EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0640));
  EXPECT_EQ(Entries(), 1);
}

TEST_F(AtomicWrite, AFolderThatIsMissingNamesTheFileAndItsReason) {
  const std::string target = (dir_ / "missing" / "c.png").string();
  EXPECT_EQ(Written(target, "x"), target + ": No such file or directory");
}

TEST_F(AtomicWrite, DevicesAreWrittenInPlaceWithTheirErrorsChecked) {
  EXPECT_EQ(Written("/dev/null", "x"), "");
  EXPECT_EQ(Written("/dev/full", "x"), "/dev/full: No space left on device");
}

TEST_F(AtomicWrite, ALinkStaysALinkToTheReplacedFile) {
  const fs::path real = dir_ / "real.png";
  const fs::path link = dir_ / "link.png";
  std::ofstream(real) << "old";
  fs::create_symlink(real, link);
  EXPECT_EQ(Written(link.string(), "new"), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(real), "new");
}

TEST_F(AtomicWrite, AFolderAsTargetIsRefusedAndStaysAFolder) {
  const fs::path target = dir_ / "sub";
  fs::create_directory(target);
  EXPECT_NE(Written(target.string(), "x"), "");
  EXPECT_TRUE(fs::is_directory(target));
}

}  // namespace

namespace {

// Runs `body` in a child process, as `user` when given (which needs root);
// returns the child's exit code, or 128 + the signal that ended it.
int InChild(const std::function<int()>& body, const passwd* user = nullptr) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (user != nullptr &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(user->pw_gid, user->pw_gid, user->pw_gid) != 0 ||
         ::setresuid(user->pw_uid, user->pw_uid, user->pw_uid) != 0))
      ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The second user of the two-user cases: root plus `nobody`.
const passwd* OtherUser() { return ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr; }

TEST_F(AtomicWrite, ALinkGoesWhereItSaysFromTheLinksOwnFolder) {
  fs::create_directory(dir_ / "sub");
  WriteWholeFile(dir_ / "sub" / "real.png", "old");
  fs::create_symlink("real.png", dir_ / "sub" / "link.png");  // relative to sub/, not to the working folder
  fs::create_symlink("sub/link.png", dir_ / "chain.png");
  EXPECT_EQ(Written((dir_ / "chain.png").string(), "new"), "");
  EXPECT_EQ(ReadWholeFile(dir_ / "sub" / "real.png"), "new");
  EXPECT_TRUE(fs::is_symlink(dir_ / "chain.png"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "sub" / "link.png"));
  EXPECT_EQ(Entries(), 2);
  EXPECT_EQ(static_cast<int>(std::distance(fs::directory_iterator(dir_ / "sub"), {})), 2);
}

TEST_F(AtomicWrite, LinkEdges) {
  // A dangling link makes the file it names, as a shell's '>' would.
  fs::create_symlink("made.csv", dir_ / "dangling.csv");
  EXPECT_EQ(Written((dir_ / "dangling.csv").string(), "x"), "");
  EXPECT_EQ(ReadWholeFile(dir_ / "made.csv"), "x");
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.csv"));
  // A link to a device is written through and both stay.
  fs::create_symlink("/dev/null", dir_ / "null.png");
  EXPECT_EQ(Written((dir_ / "null.png").string(), "x"), "");
  EXPECT_TRUE(fs::is_symlink(dir_ / "null.png"));
  // A loop is named as such.
  fs::create_symlink("b.png", dir_ / "a.png");
  fs::create_symlink("a.png", dir_ / "b.png");
  const std::string a = (dir_ / "a.png").string();
  EXPECT_EQ(Written(a, "x"), a + ": Too many levels of symbolic links");
  EXPECT_EQ(Entries(), 5);
}

// As root: another user's link in a shared sticky folder is not followed,
// while the writer's own link there and a link in a folder of one's own are.
TEST_F(AtomicWrite, APlantedLinkInASharedFolderIsRefused) {
  const passwd* other = OtherUser();
  if (other == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, static_cast<fs::perms>(01777));
  fs::permissions(dir_, static_cast<fs::perms>(0755));
  const fs::path secret = dir_ / "private.conf";
  WriteWholeFile(secret, "secret");
  const fs::path planted = shared / "chart.png";
  ASSERT_EQ(InChild([&] { return ::symlink(secret.c_str(), planted.c_str()) == 0 ? 0 : 1; }, other), 0);

  EXPECT_EQ(Written(planted.string(), "png"),
            planted.string() + ": not following a symbolic link that another user owns in a shared folder");
  EXPECT_EQ(ReadWholeFile(secret), "secret");
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_EQ(static_cast<int>(std::distance(fs::directory_iterator(shared), {})), 1);

  // Root's own link in the same folder is followed.
  const fs::path own = shared / "own.png";
  fs::create_symlink(secret, own);
  EXPECT_EQ(Written(own.string(), "mine"), "");
  EXPECT_EQ(ReadWholeFile(secret), "mine");

  // The folder's owner (root) planted a link: the other user follows it to a file of theirs.
  const fs::path theirs = shared / "theirs.txt";
  ASSERT_EQ(InChild([&] { return Written(theirs.string(), "a").empty() ? 0 : 1; }, other), 0);
  const fs::path byOwner = shared / "by-owner.txt";
  fs::create_symlink(theirs, byOwner);
  EXPECT_EQ(InChild([&] { return Written(byOwner.string(), "b").empty() ? 0 : 1; }, other), 0);
  EXPECT_EQ(ReadWholeFile(theirs), "b");

  // The other user's own link, written by them, is theirs to follow.
  const fs::path ownByOther = shared / "own-by-other.txt";
  ASSERT_EQ(InChild([&] { return ::symlink(theirs.c_str(), ownByOther.c_str()) == 0 ? 0 : 1; }, other), 0);
  EXPECT_EQ(InChild([&] { return Written(ownByOther.string(), "c").empty() ? 0 : 1; }, other), 0);
  EXPECT_EQ(ReadWholeFile(theirs), "c");

  // A sticky folder that only its group may write to is not shared: the kernel follows there.
  const fs::path team = dir_ / "team";
  fs::create_directory(team);
  ASSERT_EQ(::chown(team.c_str(), 0, other->pw_gid), 0);
  ASSERT_EQ(::chmod(team.c_str(), 01775), 0);
  const fs::path teamLink = team / "chart.png";
  ASSERT_EQ(InChild([&] { return ::symlink(secret.c_str(), teamLink.c_str()) == 0 ? 0 : 1; }, other), 0);
  EXPECT_EQ(Written(teamLink.string(), "team"), "");
  EXPECT_EQ(ReadWholeFile(secret), "team");
}

// As root, replacing a user's file leaves it theirs; set-ID bits go.
TEST_F(AtomicWrite, ReplacingKeepsTheOwnerAndDropsSetIdBits) {
  const passwd* other = OtherUser();
  if (other == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  const fs::path mine = dir_ / "user.json";
  WriteWholeFile(mine, "old");
  ASSERT_EQ(::chown(mine.c_str(), other->pw_uid, other->pw_gid), 0);
  ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
  EXPECT_EQ(Written(mine.string(), "new"), "");
  struct stat st {};
  ASSERT_EQ(::stat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, other->pw_uid);
  EXPECT_EQ(st.st_gid, other->pw_gid);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadWholeFile(mine), "new");
}

TEST_F(AtomicWrite, SetIdBitsAreNotCarriedOver) {
  const fs::path tool = dir_ / "tool";
  WriteWholeFile(tool, "old");
  ASSERT_EQ(::chmod(tool.c_str(), 06755), 0);
  EXPECT_EQ(Written(tool.string(), "new"), "");
  EXPECT_EQ(fs::status(tool).permissions(), static_cast<fs::perms>(0755));
}

TEST_F(AtomicWrite, AReadOnlyFileIsRefusedAndKept) {
  const fs::path kept = dir_ / "kept.csv";
  WriteWholeFile(kept, "old");
  fs::permissions(kept, static_cast<fs::perms>(0444));
  EXPECT_EQ(Written(kept.string(), "new"), kept.string() + ": the file is read-only");
  EXPECT_EQ(ReadWholeFile(kept), "old");
  EXPECT_EQ(Entries(), 1);
}

// A plain user cannot replace a file that is not theirs to write, even in a
// folder they may write to.
TEST_F(AtomicWrite, AnotherUsersFileIsRefusedToAPlainUser) {
  const passwd* other = OtherUser();
  if (other == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  fs::permissions(dir_, static_cast<fs::perms>(0777));
  const fs::path roots = dir_ / "root.csv";
  WriteWholeFile(roots, "old");
  fs::permissions(roots, static_cast<fs::perms>(0644));
  EXPECT_EQ(
      InChild(
          [&] { return Written(roots.string(), "new") == roots.string() + ": Permission denied" ? 0 : 1; },
          other),
      0);
  EXPECT_EQ(ReadWholeFile(roots), "old");
  // And the unwritable folder of the earlier case, as a plain user.
  fs::permissions(dir_, static_cast<fs::perms>(0755));
  const fs::path fresh = dir_ / "fresh.csv";
  EXPECT_EQ(InChild(
                [&] {
                  return Written(fresh.string(), "x") ==
                                 fresh.string() + ": cannot make the temporary file in the folder " +
                                     dir_.string() + ": Permission denied"
                             ? 0
                             : 1;
                },
                other),
            0);
  EXPECT_EQ(Entries(), 1);
}

TEST_F(AtomicWrite, NamesUpToTheSystemsLimitWork) {
  const long limit = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(limit, 16);
  for (const long length : {limit - 9, limit - 8, limit - 7, limit - 1, limit}) {
    SCOPED_TRACE(length);
    const fs::path target = dir_ / (std::string(static_cast<std::size_t>(length) - 4, 'n') + ".png");
    EXPECT_EQ(Written(target.string(), "a"), "");
    EXPECT_EQ(Written(target.string(), "b"), "");  // and again, replacing it
    EXPECT_EQ(ReadWholeFile(target), "b");
    fs::remove(target);
    EXPECT_EQ(Entries(), 0);
  }
  const std::string over = (dir_ / std::string(static_cast<std::size_t>(limit) + 1, 'n')).string();
  EXPECT_EQ(Written(over, "x"), over + ": File name too long");
}

TEST_F(AtomicWrite, AFileNotCommittedLeavesTheEarlierOne) {
  const fs::path target = dir_ / "big.svg";
  WriteWholeFile(target, "earlier");
  // Unnamed, the temporary is never seen in the folder; named, it is.
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed);
    SetUnnamedTemporariesForTesting(unnamed);
    {
      AtomicFile file(target.string());
      ASSERT_EQ(file.Error(), "");
      const std::string chunk(100000, 'x');
      for (int i = 0; i < 5; ++i) EXPECT_TRUE(file.Write(chunk));
      EXPECT_EQ(Entries(), unnamed ? 1 : 2);
    }
    EXPECT_EQ(ReadWholeFile(target), "earlier");
    EXPECT_EQ(Entries(), 1);
  }
  SetUnnamedTemporariesForTesting(true);
  // Small and large writes in turn arrive in order.
  AtomicFile file(target.string());
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    const std::string piece(static_cast<std::size_t>(i % 3 == 0 ? 70000 : 17),
                            static_cast<char>('a' + i % 26));
    expected += piece;
    file.Write(piece);
  }
  EXPECT_EQ(file.Commit().message(), "");
  EXPECT_EQ(ReadWholeFile(target), expected);
}

// A signal that ends the process mid-write takes the temporary with it and
// still ends the process by that signal; one the process ignores does neither.
TEST_F(AtomicWrite, ASignalDuringAWriteRemovesTheTemporary) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const fs::path target = dir_ / "c.svg";
    WriteWholeFile(target, "earlier");
    const int code = InChild([&] {
      SetUnnamedTemporariesForTesting(false);
      AtomicFile file(target.string());
      file.Write(std::string(200000, 'x'));
      ::raise(signal);
      return 0;
    });
    EXPECT_EQ(code, 128 + signal);
    EXPECT_EQ(ReadWholeFile(target), "earlier");
    EXPECT_EQ(Entries(), 1);
  }
  const fs::path target = dir_ / "nohup.svg";
  const int code = InChild([&] {
    ::signal(SIGHUP, SIG_IGN);
    AtomicFile file(target.string());
    file.Write("whole");
    ::raise(SIGHUP);
    return file.Commit() ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadWholeFile(target), "whole");
}

// The raw value of an extended attribute, nullopt when it has none.
std::optional<std::string> Attribute(const fs::path& file, const char* name) {
  std::string value(4096, '\0');
  const ssize_t n = ::getxattr(file.c_str(), name, value.data(), value.size());
  if (n < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(n));
  return value;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// A replaced file keeps its ACL (named entries, group entry narrower than the
// mask) and its user attributes; file capabilities go as set-ID bits do.
TEST_F(AtomicWrite, ReplacingKeepsTheAclAndAttributes) {
  const fs::path file = dir_ / "f.json";
  WriteWholeFile(file, "old");
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  if (!Shell("setfacl -m u:nobody:rw,g::r " + file.string() + " 2>/dev/null"))
    GTEST_SKIP() << "setfacl failed: no ACLs on this file system, or no acl package";
  if (::setxattr(file.c_str(), "user.note", "keep", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
  const bool capability =
      ::geteuid() == 0 && Shell("setcap cap_net_raw+ep " + file.string() + " 2>/dev/null");
  const std::optional<std::string> acl = Attribute(file, "system.posix_acl_access");
  ASSERT_TRUE(acl);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);

  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed);
    SetUnnamedTemporariesForTesting(unnamed);
    EXPECT_EQ(Written(file.string(), "new"), "");
    EXPECT_EQ(ReadWholeFile(file), "new");
    EXPECT_EQ(Attribute(file, "system.posix_acl_access"), acl);
    EXPECT_EQ(Attribute(file, "user.note"), std::optional<std::string>("keep"));
    EXPECT_EQ(Attribute(file, "security.capability"), std::nullopt);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // The mode's group bits are the ACL's mask (rw), the group entry stays r.
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(Entries(), 1);
  }
  SetUnnamedTemporariesForTesting(true);
  (void)capability;

  // A file its writer may not read (mode 0200 for its owner) keeps its ACL;
  // its user attributes cannot be read, so it is refused rather than lose them.
  const passwd* other = OtherUser();
  if (other == nullptr) return;
  fs::permissions(dir_, static_cast<fs::perms>(0777));
  const fs::path theirs = dir_ / "theirs.json";
  WriteWholeFile(theirs, "old");
  ASSERT_EQ(::chown(theirs.c_str(), other->pw_uid, other->pw_gid), 0);
  ASSERT_TRUE(Shell("setfacl -m u::w,g::-,o::-,u:root:r " + theirs.string()));
  const std::optional<std::string> theirAcl = Attribute(theirs, "system.posix_acl_access");
  EXPECT_EQ(InChild([&] { return Written(theirs.string(), "new").empty() ? 0 : 1; }, other), 0);
  EXPECT_EQ(ReadWholeFile(theirs), "new");
  EXPECT_EQ(Attribute(theirs, "system.posix_acl_access"), theirAcl);
  ASSERT_EQ(::setxattr(theirs.c_str(), "user.note", "theirs", 6, 0), 0);
  EXPECT_EQ(
      InChild(
          [&] {
            return Written(theirs.string(), "newer") ==
                           theirs.string() +
                               ": cannot read the file's access control list and attributes to keep them: "
                               "Permission denied"
                       ? 0
                       : 1;
          },
          other),
      0);
  EXPECT_EQ(ReadWholeFile(theirs), "new");
  EXPECT_EQ(Attribute(theirs, "user.note"), std::optional<std::string>("theirs"));
}

// In a folder with a default ACL, a new file gets what a plain creation
// (open with 0666) gets there, and a replaced file without an ACL stays
// without one rather than take the folder's.
TEST_F(AtomicWrite, AFolderDefaultAclGivesNewFilesWhatAPlainCreationGives) {
  if (!Shell("setfacl -d -m u:nobody:rw,g::r,o::- " + dir_.string() + " 2>/dev/null"))
    GTEST_SKIP() << "no default ACLs here";
  const fs::path plain = dir_ / "plain.json", made = dir_ / "made.json", old = dir_ / "old.json";
  const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0);
  ::close(fd);
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed);
    SetUnnamedTemporariesForTesting(unnamed);
    fs::remove(made);
    EXPECT_EQ(Written(made.string(), "new"), "");
    EXPECT_EQ(Attribute(made, "system.posix_acl_access"), Attribute(plain, "system.posix_acl_access"));
    EXPECT_EQ(fs::status(made).permissions(), fs::status(plain).permissions());

    WriteWholeFile(old, "old");
    ASSERT_TRUE(Shell("setfacl -b " + old.string()));
    ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
    EXPECT_EQ(Written(old.string(), "new"), "");
    EXPECT_EQ(Attribute(old, "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(fs::status(old).permissions(), static_cast<fs::perms>(0640));
  }
  SetUnnamedTemporariesForTesting(true);
}

// A plain user replacing their file keeps its group where they belong to it,
// not their primary group, which the new file would get otherwise.
TEST_F(AtomicWrite, APlainUserKeepsTheFilesGroupOfTheirs) {
  const passwd* other = OtherUser();
  const group* users = ::getgrnam("users");
  if (other == nullptr || users == nullptr || users->gr_gid == other->pw_gid)
    GTEST_SKIP() << "needs root, the user nobody and the group users";
  fs::permissions(dir_, static_cast<fs::perms>(0777));
  const fs::path file = dir_ / "shared.json";
  WriteWholeFile(file, "old");
  ASSERT_EQ(::chown(file.c_str(), other->pw_uid, users->gr_gid), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const gid_t groups[] = {users->gr_gid};
    if (::setgroups(1, groups) != 0 || ::setresgid(other->pw_gid, other->pw_gid, other->pw_gid) != 0 ||
        ::setresuid(other->pw_uid, other->pw_uid, other->pw_uid) != 0)
      ::_exit(99);
    ::_exit(Written(file.string(), "new").empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(ReadWholeFile(file), "new");
  EXPECT_EQ(st.st_uid, other->pw_uid);
  EXPECT_EQ(st.st_gid, users->gr_gid);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// The file may be written, as `>>` would; the temporary beside it cannot be
// made, and the message says so. Root writes anywhere: it runs as nobody.
TEST_F(AtomicWrite, AWritableFileInAnUnwritableFolderIsKeptAndTheFolderNamed) {
  const passwd* other = OtherUser();
  if (::geteuid() == 0 && other == nullptr)
    GTEST_SKIP() << "root writes anywhere, and there is no user nobody";
  const fs::path target = dir_ / "c.svg";
  WriteWholeFile(target, "good");
  if (other != nullptr) {
    ASSERT_EQ(::chown(target.c_str(), other->pw_uid, other->pw_gid), 0);
  }
  fs::permissions(dir_, static_cast<fs::perms>(0555));
  const std::string expected = target.string() + ": cannot make the temporary file in the folder " +
                               dir_.string() + ": Permission denied";
  EXPECT_EQ(InChild([&] { return Written(target.string(), "bad") == expected ? 0 : 1; }, other), 0);
  fs::permissions(dir_, static_cast<fs::perms>(0700));
  EXPECT_EQ(ReadWholeFile(target), "good");
  EXPECT_EQ(Entries(), 1);
}

// Renaming over a file with a second name would leave that name with the old
// content and split the two without a word: refused, both kept.
TEST_F(AtomicWrite, AFileWithOtherHardLinksIsRefusedAndKept) {
  const fs::path file = dir_ / "f.json", other = dir_ / "g.json";
  WriteWholeFile(file, "old");
  fs::create_hard_link(file, other);
  EXPECT_EQ(
      Written(file.string(), "new"),
      file.string() +
          ": the file has other hard links, which replacing it would split off; save under another name, "
          "or remove the other links first");
  EXPECT_EQ(ReadWholeFile(file), "old");
  EXPECT_EQ(fs::hard_link_count(file), 2u);
  EXPECT_EQ(Entries(), 2);
  fs::remove(other);
  EXPECT_EQ(Written(file.string(), "new"), "");
  EXPECT_EQ(ReadWholeFile(file), "new");
}

// A temporary left by a killed writer names its program and process; the
// next write into the folder removes those of this program whose process is
// gone, and nothing else.
TEST_F(AtomicWrite, TemporariesOfProcessesGoneAreRemovedByTheNextWrite) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string program = program_invocation_short_name;
  const std::string dead = std::to_string(gone), live = std::to_string(::getppid());
  struct Entry {
    std::string name;
    bool removed;
  };
  const std::vector<Entry> entries = {
      {".c.png.tmp-" + program + "-" + dead + "-Ab3dE9", true},
      {"..tmp-" + program + "-" + dead + "-zzzzzz", true},  // a name too long for the folder's limit
      {".c.png.tmp-" + program + "-" + live + "-Ab3dE9", false},
      {".c.png.tmp-" + program + "-" + std::to_string(::getpid()) + "-Ab3dE9", false},
      {".c.png.tmp-Other" + program + "-" + dead + "-Ab3dE9", false},
      {".c.png.tmp-" + program + "-" + dead + "-Ab3dE", false},
      {".c.png.tmp-" + program + "-" + dead + "-Ab3dE9x", false},
      {".c.png.tmp-" + program + "--Ab3dE9", false},
      {"c.png.tmp-" + program + "-" + dead + "-Ab3dE9", false},
      {".c.png." + program + "-" + dead + "-Ab3dE9", false},
  };
  for (const Entry& e : entries) WriteWholeFile(dir_ / e.name, "left");
  fs::create_directory(dir_ / (".d.tmp-" + program + "-" + dead + "-Ab3dE9"));  // not a file: kept
  EXPECT_EQ(Written((dir_ / "other.csv").string(), "x"), "");
  for (const Entry& e : entries) EXPECT_EQ(!fs::exists(dir_ / e.name), e.removed) << e.name;
  EXPECT_TRUE(fs::is_directory(dir_ / (".d.tmp-" + program + "-" + dead + "-Ab3dE9")));

  // Another user's leftover in a shared folder is theirs to remove.
  const passwd* other = OtherUser();
  if (other == nullptr) return;
  const fs::path theirs = dir_ / (".x.tmp-" + program + "-" + dead + "-Ab3dE9");
  WriteWholeFile(theirs, "left");
  ASSERT_EQ(::chown(theirs.c_str(), other->pw_uid, other->pw_gid), 0);
  EXPECT_EQ(Written((dir_ / "other.csv").string(), "y"), "");
  EXPECT_TRUE(fs::exists(theirs));
}

TEST(TemporaryNames, SayWhoseTheyAre) {
  const std::string tag = TemporaryOwnerTag();
  EXPECT_EQ(tag, std::string(program_invocation_short_name) + "-" + std::to_string(::getpid()) + "-");
  EXPECT_EQ(LeftoverOwner(".f.tmp-" + tag + "a1B2c3", ".tmp-"), std::optional<pid_t>(::getpid()));
  EXPECT_EQ(LeftoverOwner("chart-runtime-" + tag + "a1B2c3", "chart-runtime-"),
            std::optional<pid_t>(::getpid()));
  EXPECT_EQ(LeftoverOwner("chart-runtime-" + tag + "a1B2c3", ".tmp-"), std::nullopt);
  EXPECT_EQ(LeftoverOwner(".f.tmp-" + tag + "a1B2c", ".tmp-"), std::nullopt);
  EXPECT_EQ(LeftoverOwner(".f.tmp-" + tag + "a1B2c.", ".tmp-"), std::nullopt);
  EXPECT_EQ(LeftoverOwner(".f.tmp-x" + tag + "a1B2c3", ".tmp-"), std::nullopt);
  EXPECT_EQ(LeftoverOwner("", ".tmp-"), std::nullopt);
}

}  // namespace
