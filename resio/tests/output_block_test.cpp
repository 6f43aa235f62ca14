#include "resio/output_block.h"

#include <gtest/gtest.h>

#include <string>

#include "resio/checked_write.h"
#include "tests/file_bytes.h"
#include "tests/file_size_limit.h"
#include "tests/temp_folder.h"

namespace {

// A block of four parts: 14 bytes, 40 bytes, none, and 100000 bytes (larger
// than the stream's buffer, so the write goes past it).
OutputBlock FourParts() {
  OutputBlock block;
  const std::size_t lengths[] = {14, 40, 0, 100000};
  for (std::size_t part = 0; part < 4; ++part) {
    BeginPart(block);
    for (std::size_t i = 0; i < lengths[part]; ++i) PutU8(block, static_cast<std::uint8_t>(part * 50 + i % 7));
  }
  return block;
}

TEST(OutputBlock, WritesItsBytesAtTheStreamsPositionAndFieldsLittleEndian) {
  TempFolder folder;
  const std::string name = folder / "block";
  FilePtr file(std::fopen(name.c_str(), "wb"));
  ASSERT_TRUE(file);
  OutputBlock block;
  PutU16LE(block, 0x0201);
  PutU32LE(block, 0);
  PatchU32LE(block, 2, 0x06050403);
  PutBytes(block, "xy", 2);
  ASSERT_EQ(CheckedWrite("head", 4, 1, file.get()), 1u);
  EXPECT_EQ(WriteBlock(block, file.get()), 1);
  EXPECT_EQ(WriteBlock(OutputBlock{}, file.get()), 1);  // an empty block writes nothing
  file.reset();
  EXPECT_EQ(ReadFile(name), (Bytes{'h', 'e', 'a', 'd', 1, 2, 3, 4, 5, 6, 'x', 'y'}));

  ClearBlock(block);
  EXPECT_TRUE(block.bytes.empty());
  EXPECT_TRUE(block.partStarts.empty());
}

// A write that fails part-way (the kernel takes the block up to the limit,
// then refuses) names the first part the file does not hold whole.
TEST(OutputBlock, AFailedWriteNamesThePartTheFileEndsIn) {
  const OutputBlock block = FourParts();
  const struct {
    std::size_t limit;  // bytes of the block the file can take
    std::size_t part;
  } cases[] = {{0, 0}, {13, 0}, {14, 1}, {53, 1}, {54, 3}, {54 + 99999, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    TempFolder folder;
    const std::string name = folder / "block";
    FilePtr file(std::fopen(name.c_str(), "wb"));
    ASSERT_TRUE(file);
    ASSERT_EQ(CheckedWrite("head", 4, 1, file.get()), 1u);
    std::size_t failedPart = 99;
    {
      ScopedFileSizeLimit limit(4 + c.limit);
      EXPECT_EQ(WriteBlock(block, file.get(), failedPart), 0);
    }
    EXPECT_EQ(failedPart, c.part);
    file.reset();
    // What did reach the file is the block's start, nothing else.
    const Bytes written = ReadFile(name);
    ASSERT_EQ(written.size(), 4 + c.limit);
    EXPECT_TRUE(std::equal(written.begin() + 4, written.end(), block.bytes.begin()));
  }
}

// Over bytes already in the file, the file's length cannot tell how far the
// write got: part 0 then.
TEST(OutputBlock, AFailedWriteOverTheFilesBytesNamesPartZero) {
  TempFolder folder;
  const std::string name = folder / "block";
  WriteFile(name, Bytes(200000, 9));
  FilePtr file(std::fopen(name.c_str(), "r+b"));
  ASSERT_TRUE(file);
  std::size_t failedPart = 99;
  {
    ScopedFileSizeLimit limit(100);
    EXPECT_EQ(WriteBlock(FourParts(), file.get(), failedPart), 0);
  }
  EXPECT_EQ(failedPart, 0u);
}

}  // namespace
