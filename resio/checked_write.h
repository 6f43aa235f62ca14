// Checked file output: the one routine through which every file write of the
// toolset goes. It writes a block, flushes at once so a full disk shows up at
// this very block, and on a full disk lets the user free space and retry the
// same block instead of losing the file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "exec/host.h"

// Text and caption of the disk-full prompt.
inline constexpr const char* kDiskFullText =
    "Not enough free space on disk !\nYou may create more free space\nby deleting any unnecessary files.";
inline constexpr const char* kDiskFullCaption = "Disk Full";
// The disk-full prompt as a box: that text and caption, no icon, Retry and
// Cancel.
MessageRequest DiskFullBox();

// Who is asked when the disk is full: the caller that writes, through the
// run's observer (its dialog shows the Retry/Cancel prompt "Disk Full", a
// terminal answers Cancel). True writes the block again, once the user has
// made room; false gives up.
class DiskFullPrompt {
 public:
  virtual bool RetryAfterDiskFull() = 0;

 protected:
  ~DiskFullPrompt() = default;
};

// Writes `count` elements of `size` bytes to a buffered binary stream and
// flushes it. Gives the number of elements written (equal to count on
// success), 0 on failure. On a full disk (ENOSPC, EDQUOT) it seeks back to
// the block's start and asks `prompt`; Retry writes the whole block again,
// Cancel (or no prompt: no one is asked) gives 0 with the stream at the block's start. Any
// other error gives 0 without a prompt. After a failure errno holds the
// write's error.
std::size_t CheckedWrite(const void* data, std::size_t size, std::size_t count, std::FILE* stream,
                         DiskFullPrompt* prompt = nullptr);

// Closes a stdio stream when its owner goes out of scope.
struct FileCloser {
  void operator()(std::FILE* stream) const {
    if (stream) std::fclose(stream);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
