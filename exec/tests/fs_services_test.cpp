#include "exec/fs_services.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "tests/temp_folder.h"

namespace {

TEST(FsServices, FullPathAgainstTheCurrentFolder) {
  std::string current = std::filesystem::current_path().string();
  EXPECT_EQ(FullPath("a/../b.dlt"), current + "/b.dlt");
  EXPECT_EQ(FullPath("/x/./y"), "/x/y");
  EXPECT_EQ(FullPath(""), std::nullopt);
}

TEST(FsServices, ListFolderGivesSortedEntriesWithKinds) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "sub");
  std::ofstream(folder.path() / "b.bmp") << "x";
  std::ofstream(folder.path() / "A.BMP") << "x";
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(folder.path().string(), entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "A.BMP");
  EXPECT_FALSE(entries[0].isFolder);
  EXPECT_EQ(entries[1].name, "b.bmp");
  EXPECT_EQ(entries[2].name, "sub");
  EXPECT_TRUE(entries[2].isFolder);

  EXPECT_FALSE(ListFolder((folder.path() / "missing").string(), entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(ListFolder((folder.path() / "b.bmp").string(), entries));
}

TEST(FsServices, ExistsAndIsFolder) {
  TempFolder folder;
  std::string file = (folder.path() / "f").string();
  std::ofstream(file) << "x";
  EXPECT_TRUE(PathExists(file));
  EXPECT_FALSE(IsFolder(file));
  EXPECT_TRUE(PathExists(folder.path().string()));
  EXPECT_TRUE(IsFolder(folder.path().string()));
  EXPECT_FALSE(PathExists(file + "x"));
  EXPECT_FALSE(IsFolder(file + "x"));
  EXPECT_FALSE(PathExists(""));
}

TEST(FsServices, LastErrorAndDiskFull) {
  EXPECT_EQ(std::fopen("/nonexistent-folder/x", "rb"), nullptr);
  EXPECT_EQ(LastErrorCode(), ENOENT);
  EXPECT_TRUE(IsDiskFullError(ENOSPC));
  EXPECT_TRUE(IsDiskFullError(EDQUOT));
  EXPECT_FALSE(IsDiskFullError(EIO));
  EXPECT_FALSE(IsDiskFullError(0));
  EXPECT_FALSE(IsDiskFullError(112));
}

TEST(FsServices, BackslashesBecomeSlashes) {
  EXPECT_EQ(BackslashesToSlashes("pics\\run1\\a0001.bmp"), "pics/run1/a0001.bmp");
  EXPECT_EQ(BackslashesToSlashes("/already/fine"), "/already/fine");
}

}  // namespace
