/*
 * Checks the making of folders and files that only their owner can use, with modes 0700 and 0600.
 * New ones get these modes whatever the umask, and existing ones are tightened in place. A path of
 * the wrong kind, a link or something another account owns is refused with a message that names
 * the path. The cases work on real files in a temporary folder and read the modes back.
 */
#include "support/private_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// A scratch folder under a umask that lets everybody read: nothing here may rely on it.
class PrivateFiles : public testing::Test {
 protected:
  void SetUp() override {
    // Under this umask a plain creation gives folders 0755 and files 0644, so 0700 and 0600 can
    // only come from being set on purpose. The umask belongs to the whole process, so the old one
    // is kept for TearDown.
    old_mask = ::umask(022);
    std::string pattern = (fs::temp_directory_path() / "tessaline-private-XXXXXX").string();
    // mkdtemp fills in the X's in place; the root is valid only after it succeeds.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    ::umask(old_mask);
    fs::remove_all(root);
  }
  static mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // 07777 keeps the setuid, setgid and sticky bits too, so a stray one would fail the
    // comparison.
    return status.st_mode & 07777;
  }

  fs::path root;
  mode_t old_mask = 0;
};

TEST_F(PrivateFiles, ANewFolderAndItsMissingParentsAreOwnerOnly) {
  // Two levels are missing, so the parent made on the way is checked as well as the folder itself.
  const fs::path folder = root / "data" / "tessaline";
  ASSERT_TRUE(support::make_private_folder(folder.string()).has_value());
  EXPECT_EQ(mode_of(root / "data"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
}

TEST_F(PrivateFiles, AnExistingFolderIsTightenedAndItsParentLeftAlone) {
  const fs::path folder = root / "tessaline";
  ::chmod(root.c_str(), 0755);
  // The mode is set afterwards with chmod, because a folder created under the umask of 022 would
  // lack the group's write permission.
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0775);
  ASSERT_TRUE(support::make_private_folder(folder.string()).has_value());
  EXPECT_EQ(mode_of(folder), 0700u);
  // The root was there before the call, so it keeps its 0755: only the named folder is tightened,
  // not the parents that already exist.
  EXPECT_EQ(mode_of(root), 0755u);
}

TEST_F(PrivateFiles, ANewFileIsEmptyAndOwnerOnly) {
  const fs::path file = root / "cookies.sqlite";
  ASSERT_TRUE(support::make_private_file(file.string()).has_value());
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(PrivateFiles, AnExistingFileIsTightenedAndKeepsItsContent) {
  const fs::path file = root / "cookies.sqlite";
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // call that must not truncate it.
  std::ofstream(file) << "session";
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(support::make_private_file(file.string()).has_value());
  EXPECT_EQ(mode_of(file), 0600u);
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "session");
}

TEST_F(PrivateFiles, WhatCannotBeMadePrivateIsAnErrorNamingThePath) {
  const fs::path file = root / "plain";
  std::ofstream(file) << "x";
  const fs::path folder = root / "folder";
  fs::create_directory(folder);
  // Opened without waiting for a writer, then refused.
  const fs::path pipe = root / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    support::Result<void> outcome;
    std::string message;
  };
  // The calls run while this array is built, so the file, folder and pipe have to exist by now;
  // the loop only compares. "Not a directory" is the system's text for a path such as plain/below,
  // where a parent is a file.
  const Case cases[] = {
      {support::make_private_folder(file.string()), file.string() + " is not a folder"},
      {support::make_private_folder((file / "below").string()),
       "cannot create the folder " + (file / "below").string() + ": Not a directory"},
      {support::make_private_file(folder.string()),
       "cannot create the file " + folder.string() + ": Is a directory"},
      {support::make_private_file(pipe.string()), pipe.string() + " is not a file"},
      {support::make_private_file((file / "below").string()),
       "cannot create the file " + (file / "below").string() + ": Not a directory"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.outcome.has_value()) << c.message;
    EXPECT_EQ(c.outcome.error().message, c.message);
  }
}

// A link in the folder's or file's place is never followed: the target keeps its modes and the
// engine is not handed a folder somewhere else.
TEST_F(PrivateFiles, ALinkInThePlaceOfTheFolderOrFileIsRefusedAndItsTargetLeftAlone) {
  const fs::path shared = root / "shared";
  fs::create_directory(shared);
  // These modes are looser than what the calls set, so a followed link would show: the folder
  // would turn from 0755 to 0700, the file below from 0644 to 0600.
  fs::permissions(shared, fs::perms(0755));
  const fs::path shared_file = root / "shared.txt";
  std::ofstream(shared_file) << "x";
  fs::permissions(shared_file, fs::perms(0644));
  fs::create_directory_symlink(shared, root / "data");
  fs::create_symlink(shared_file, root / "cookies");

  const auto folder = support::make_private_folder((root / "data").string());
  ASSERT_FALSE(folder.has_value());
  // The link leads to a real folder, yet the answer is "is not a folder": the kind is judged by
  // the path itself, not by what it points to.
  EXPECT_EQ(folder.error().message, (root / "data").string() + " is not a folder");
  const auto file = support::make_private_file((root / "cookies").string());
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().message, (root / "cookies").string() + " is not a file");
  EXPECT_EQ(mode_of(shared), 0755u);
  EXPECT_EQ(mode_of(shared_file), 0644u);
}

// A folder or file another account owns stays theirs: its modes would keep nobody out.
TEST_F(PrivateFiles, AFolderOrFileOfAnotherAccountIsRefused) {
  // Root is needed for the chown below. Root may also change the modes of anyone's files, so the
  // refusal must come from comparing owners and not from a chmod that fails.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account needs root";
  const fs::path folder = root / "theirs";
  fs::create_directory(folder);
  const fs::path file = root / "theirs.txt";
  std::ofstream(file) << "x";
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
  const auto made_folder = support::make_private_folder(folder.string());
  ASSERT_FALSE(made_folder.has_value());
  EXPECT_EQ(made_folder.error().message, folder.string() + " belongs to another account");
  const auto made_file = support::make_private_file(file.string());
  ASSERT_FALSE(made_file.has_value());
  EXPECT_EQ(made_file.error().message, file.string() + " belongs to another account");
}

}  // namespace
