#include "resio/checked_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/scripted_host.h"

namespace {

// A stream over a byte vector whose writes fail with `error` for the first
// `failures` calls, so that a full disk and other write errors can be
// played through the real stdio buffering.
struct FlakyDevice {
  std::vector<char> bytes;
  off64_t position = 0;
  int failures = 0;
  int error = ENOSPC;
  int writeCalls = 0;
  // Bytes the device still takes before its writes fail: a disk that
  // fills part-way through a block, however stdio splits the block.
  std::size_t takenBeforeFailing = 0;
};

void Store(FlakyDevice& device, const char* data, size_t size) {
  if (size == 0) return;
  const auto end = static_cast<size_t>(device.position) + size;
  if (device.bytes.size() < end) device.bytes.resize(end);
  std::memcpy(device.bytes.data() + device.position, data, size);
  device.position = static_cast<off64_t>(end);
}

ssize_t FlakyWrite(void* cookie, const char* data, size_t size) {
  auto* device = static_cast<FlakyDevice*>(cookie);
  ++device->writeCalls;
  if (device->failures > 0) {
    // As a file on a filling disk: writes land while there is room, the
    // write that fills the disk ends short with the error, and once it is
    // full every write fails.
    const size_t taken = std::min(size, device->takenBeforeFailing);
    device->takenBeforeFailing -= taken;
    Store(*device, data, taken);
    if (taken == size) return static_cast<ssize_t>(size);
    --device->failures;
    errno = device->error;
    return taken > 0 ? static_cast<ssize_t>(taken) : -1;
  }
  Store(*device, data, size);
  return static_cast<ssize_t>(size);
}

int FlakySeek(void* cookie, off64_t* offset, int whence) {
  auto* device = static_cast<FlakyDevice*>(cookie);
  off64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? device->position
                                      : static_cast<off64_t>(device->bytes.size());
  device->position = base + *offset;
  *offset = device->position;
  return 0;
}

FilePtr OpenFlaky(FlakyDevice& device) {
  cookie_io_functions_t io{};
  io.write = FlakyWrite;
  io.seek = FlakySeek;
  return FilePtr(fopencookie(&device, "w", io));
}

// The writer's prompt as a dialog gives it: the disk-full box shown by the
// scripted host, Retry writing again.
class HostPrompt : public DiskFullPrompt {
 public:
  explicit HostPrompt(Host& host) : host_(host) {}
  bool RetryAfterDiskFull() override { return host_.ShowMessage(DiskFullBox()) == AnswerRetry; }

 private:
  Host& host_;
};

class CheckedWriteTest : public ::testing::Test {
 protected:
  ScriptedHost host;
  HostPrompt prompt{host};
};

TEST_F(CheckedWriteTest, ReturnsTheElementCountOnSuccess) {
  FlakyDevice device;
  FilePtr stream = OpenFlaky(device);
  const char twelve[12] = "hello world";
  const std::uint32_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(CheckedWrite(twelve, 12, 1, stream.get(), &prompt), 1u);
  EXPECT_EQ(CheckedWrite(seven, 4, 7, stream.get(), &prompt), 7u);
  // Flushed at once: the device holds both blocks before the stream closes.
  EXPECT_EQ(device.bytes.size(), 12u + 28u);
  EXPECT_EQ(CheckedWrite(seven, 4, 0, stream.get(), &prompt), 0u);
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(CheckedWriteTest, FullDeviceAsksAndCancelGivesZero) {
  FilePtr full(std::fopen("/dev/full", "wb"));
  ASSERT_TRUE(full);
  host.answers = {AnswerCancel};
  const char block[64] = {};
  EXPECT_EQ(CheckedWrite(block, sizeof block, 1, full.get(), &prompt), 0u);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text,
            "Not enough free space on disk !\nYou may create more free space\nby deleting any unnecessary files.");
  EXPECT_EQ(host.shown[0].caption, "Disk Full");
  EXPECT_EQ(host.shown[0].icon, MessageIcon::None);
  EXPECT_EQ(host.shown[0].buttons, MessageButtons::RetryCancel);
}

TEST_F(CheckedWriteTest, RetryWritesTheBlockOnceAtItsStart) {
  // The disk is full before the block, or fills after 6 of its 10 bytes;
  // and a block larger than the stream's buffer, which stdio writes past
  // the buffer, filling the disk part-way through.
  std::string large(300000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 23);
  const struct {
    std::string block;
    std::size_t taken;
  } cases[] = {{"0123456789", 0}, {"0123456789", 6}, {large, 0}, {large, 6}, {large, 200000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.block.size()) + " bytes, " + std::to_string(c.taken) + " taken");
    FlakyDevice device;
    FilePtr stream = OpenFlaky(device);
    ASSERT_EQ(CheckedWrite("head", 4, 1, stream.get(), &prompt), 1u);
    device.failures = 1;
    device.takenBeforeFailing = c.taken;
    host.shown.clear();
    host.answers = {AnswerRetry};
    EXPECT_EQ(CheckedWrite(c.block.data(), 2, c.block.size() / 2, stream.get(), &prompt), c.block.size() / 2);
    EXPECT_EQ(host.shown.size(), 1u);
    ASSERT_EQ(CheckedWrite("tail", 4, 1, stream.get(), &prompt), 1u);
    EXPECT_TRUE(std::string(device.bytes.begin(), device.bytes.end()) == "head" + c.block + "tail");
  }
}

TEST_F(CheckedWriteTest, RetryRepeatsWhileTheDiskStaysFull) {
  FlakyDevice device;
  FilePtr stream = OpenFlaky(device);
  device.failures = 3;
  host.answers = {AnswerRetry, AnswerRetry, AnswerRetry};
  EXPECT_EQ(CheckedWrite("abcd", 4, 1, stream.get(), &prompt), 1u);
  EXPECT_EQ(host.shown.size(), 3u);
  EXPECT_EQ(std::string(device.bytes.begin(), device.bytes.end()), "abcd");
}

TEST_F(CheckedWriteTest, QuotaExceededCountsAsDiskFull) {
  FlakyDevice device;
  device.failures = 1;
  device.error = EDQUOT;
  FilePtr stream = OpenFlaky(device);
  host.answers = {AnswerCancel};
  EXPECT_EQ(CheckedWrite("abcd", 4, 1, stream.get(), &prompt), 0u);
  EXPECT_EQ(host.shown.size(), 1u);
}

TEST_F(CheckedWriteTest, OtherErrorsGiveZeroWithoutPrompt) {
  FlakyDevice device;
  device.failures = 1;
  device.error = EIO;
  FilePtr stream = OpenFlaky(device);
  EXPECT_EQ(CheckedWrite("abcd", 4, 1, stream.get(), &prompt), 0u);
  // A stream open for reading only refuses the write itself.
  FilePtr readOnly(std::fopen("/dev/null", "rb"));
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(CheckedWrite("abcd", 4, 1, readOnly.get(), &prompt), 0u);
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(CheckedWriteTest, WithoutAPromptAFullDiskCountsAsCancel) {
  FilePtr full(std::fopen("/dev/full", "wb"));
  ASSERT_TRUE(full);
  EXPECT_EQ(CheckedWrite("abcd", 4, 1, full.get()), 0u);
  EXPECT_TRUE(host.shown.empty());  // no host of the program is asked instead
}

}  // namespace
