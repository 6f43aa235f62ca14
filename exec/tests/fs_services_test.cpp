/*
 * Tests the file services, largely on real files in temporary folders: completing paths, listing
 * folders, opening output files and classing error codes. The tests share no state. The one for
 * output files is the most involved: a helper thread becomes the pipe's reader if the open blocks,
 * so that a blocking open ends as a failed test and not as a hang.
 */
#include "exec/fs_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/temp_folder.h"

namespace {

TEST(FsServices, FullPathAgainstTheCurrentFolder) {
  std::string current = std::filesystem::current_path().string();
  // The "a/.." pair cancels out; the test makes no folder "a".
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
  // A failed listing also empties the vector, so the three entries from before are gone.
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

// An output that is a named pipe with no reader is refused at once; should
// the open wait, a reader comes after ten seconds and the test fails on it.
// With a reader there, the bytes go to it. A regular file is created, or
// emptied when it is there.
TEST(FsServices, OutputFileNeverWaitsForAReader) {
  TempFolder folder;
  const std::string pipe = (folder.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::atomic<bool> opened{false}, readerCame{false};
  std::thread reader([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!opened && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (opened) return;
    readerCame = true;
    // Opening the read end releases a writer blocked in its open. The descriptor is held until
    // `opened` is set, so the writer does not lose its reader meanwhile.
    const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::close(fd);
  });
  std::FILE* unread = OpenOutputFile(pipe);
  // Kept at once, since the join and the checks below may change errno.
  const int error = errno;
  // Ends both waiting loops of the helper thread; without it the join would hang.
  opened = true;
  reader.join();
  EXPECT_FALSE(readerCame);
  EXPECT_EQ(unread, nullptr);
  EXPECT_EQ(error, ENXIO);
  if (unread) std::fclose(unread);

  // O_NONBLOCK lets the read end open although there is no writer yet.
  const int readEnd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(readEnd, 0);
  std::FILE* toReader = OpenOutputFile(pipe);
  ASSERT_NE(toReader, nullptr);
  EXPECT_GE(std::fputs("frames", toReader), 0);
  EXPECT_EQ(std::fclose(toReader), 0);
  char got[16] = {};
  // The fclose above has flushed the six bytes into the pipe. The rest of `got` stays zero and
  // ends the string.
  EXPECT_EQ(::read(readEnd, got, sizeof got), 6);
  EXPECT_EQ(std::string(got), "frames");
  ::close(readEnd);

  const std::string file = (folder.path() / "file").string();
  // The second text is shorter, so bytes left over from the first would show if the file were not
  // emptied.
  for (const char* text : {"a longer first text", "short"}) {
    std::FILE* out = OpenOutputFile(file);
    ASSERT_NE(out, nullptr);
    std::fputs(text, out);
    std::fclose(out);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  }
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
