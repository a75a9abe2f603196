/*
 * Checks that a file is written whole or not at all, and that the error text is empty on success
 * and otherwise names the path and the system's reason. Each test works in a fresh temporary
 * folder, removed afterwards, and looks at the target's content, its mode and what else lies in
 * the folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/atomic_file.h"
#include "tests/file_support.h"

namespace fs = std::filesystem;

namespace {

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/atomic_file_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Counts what lies in the folder: a result of 1 after a write shows that no temporary file was
  // left beside the target.
  int Entries() const { return static_cast<int>(std::distance(fs::directory_iterator(dir_), {})); }

  fs::path dir_;
};

TEST_F(AtomicFile, WritesANewFileWithTheUsualMode) {
  const fs::path target = dir_ / "chart.png";
  // The length is given because a plain literal would end at the zero byte.
  EXPECT_EQ(WriteFileAtomically(target.string(), std::string("abc\0def", 7)), "");
  EXPECT_EQ(ReadWholeFile(target), std::string("abc\0def", 7));
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 would make
  // the expected mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0666 & ~mask));
  EXPECT_EQ(Entries(), 1);
}

TEST_F(AtomicFile, ReplacesAnEarlierFileAndKeepsItsMode) {
  const fs::path target = dir_ / "data.csv";
  std::ofstream(target) << "old";
  fs::permissions(target, static_cast<fs::perms>(0640));
  EXPECT_EQ(WriteFileAtomically(target.string(), "new"), "");
  EXPECT_EQ(ReadWholeFile(target), "new");
  EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0640));
  EXPECT_EQ(Entries(), 1);
}

TEST_F(AtomicFile, AFolderThatIsMissingNamesTheFileAndItsReason) {
  const std::string target = (dir_ / "missing" / "c.png").string();
  EXPECT_EQ(WriteFileAtomically(target, "x"), target + ": No such file or directory");
}

TEST_F(AtomicFile, AnUnwritableFolderLeavesTheEarlierFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  const fs::path target = dir_ / "c.svg";
  std::ofstream(target) << "good";
  fs::permissions(dir_, static_cast<fs::perms>(0500));
  const std::string error = WriteFileAtomically(target.string(), "bad");
  // Restored before the checks, since reading goes on and TearDown must be able to delete the
  // file.
  fs::permissions(dir_, static_cast<fs::perms>(0700));
  EXPECT_EQ(error, target.string() + ": Permission denied");
  EXPECT_EQ(ReadWholeFile(target), "good");
}

TEST_F(AtomicFile, DevicesAreWrittenInPlaceWithTheirErrorsChecked) {
  EXPECT_EQ(WriteFileAtomically("/dev/null", "x"), "");
  EXPECT_EQ(WriteFileAtomically("/dev/full", "x"), "/dev/full: No space left on device");
}

TEST_F(AtomicFile, ALinkStaysALinkToTheReplacedFile) {
  const fs::path real = dir_ / "real.png";
  const fs::path link = dir_ / "link.png";
  std::ofstream(real) << "old";
  fs::create_symlink(real, link);
  EXPECT_EQ(WriteFileAtomically(link.string(), "new"), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(real), "new");
}

TEST_F(AtomicFile, AFolderAsTargetIsRefusedAndStaysAFolder) {
  const fs::path target = dir_ / "sub";
  fs::create_directory(target);
  EXPECT_NE(WriteFileAtomically(target.string(), "x"), "");
  EXPECT_TRUE(fs::is_directory(target));
}

}  // namespace
