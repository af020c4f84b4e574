/*
 * Checks a lock on a file that an object holds for as long as it lives. Its status is taken, held
 * by someone else, or failed when the path cannot be used. Locks built as temporaries let go at
 * the end of their statement, so they do not disturb the next check.
 */
#include "support/file_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using Status = support::ExclusiveFileLock::Status;

class FileLock : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessaline-lock-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so the root is read from the pattern
    // only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    lock = (root / "app.lock").string();
  }
  void TearDown() override { fs::remove_all(root); }
  static mode_t mode_of(const fs::path& path) {
    struct stat status {};
    // lstat describes the path itself, so a link in its place would not pass off its target's mode
    // as its own.
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
  }
  fs::path root;
  std::string lock;
};

TEST_F(FileLock, OneHolderAtATimeAndFreeOnceItGoes) {
  auto first = std::make_unique<support::ExclusiveFileLock>(lock);
  EXPECT_EQ(first->status(), Status::kTaken);
  EXPECT_EQ(mode_of(lock), 0600u);
  // Another open of the same file, as a second program's would be.
  EXPECT_EQ(support::ExclusiveFileLock(lock).status(), Status::kHeld);
  first.reset();
  EXPECT_EQ(support::ExclusiveFileLock(lock).status(), Status::kTaken);
}

TEST_F(FileLock, AnOpenFileLosesItsGroupAndOtherPermissions) {
  std::ofstream(lock).put('x');
  fs::permissions(lock, fs::perms(0644));
  EXPECT_EQ(support::ExclusiveFileLock(lock).status(), Status::kTaken);
  EXPECT_EQ(mode_of(lock), 0600u);
}

TEST_F(FileLock, NeitherALinkNorAFolderNorAMissingFolderIsUsed) {
  const fs::path target = root / "elsewhere";
  std::ofstream(target).put('x');
  fs::create_symlink(target, lock);
  // The target is an ordinary file that could be opened, so it is the link that makes this fail.
  EXPECT_EQ(support::ExclusiveFileLock(lock).status(), Status::kFailed);
  // The folder does not exist yet here: the trailing slash alone must make the path unusable,
  // without a file being created.
  EXPECT_EQ(support::ExclusiveFileLock((root / "folder").string() + "/").status(), Status::kFailed);
  fs::create_directory(root / "folder");
  EXPECT_EQ(support::ExclusiveFileLock((root / "folder").string()).status(), Status::kFailed);
  EXPECT_EQ(support::ExclusiveFileLock((root / "missing" / "app.lock").string()).status(),
            Status::kFailed);
}

}  // namespace
