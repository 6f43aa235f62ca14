#include "resio/checked_write.h"

#include <stdio_ext.h>
#include <sys/types.h>
#include <cerrno>

#include "exec/fs_services.h"

MessageRequest DiskFullBox() {
  return {kDiskFullText, kDiskFullCaption, MessageIcon::None, MessageButtons::RetryCancel};
}

std::size_t CheckedWrite(const void* data, std::size_t size, std::size_t count, std::FILE* stream,
                         DiskFullPrompt* prompt) {
  if (!stream) return 0;
  // Every block is flushed at once, so nothing of an earlier block waits in
  // the buffer and the block's start is the stream's offset now.
  const off_t start = ftello(stream);
  for (;;) {
    errno = 0;
    const std::size_t written = std::fwrite(data, size, count, stream);
    if (written == count && std::fflush(stream) == 0) return written;
    const int error = errno;
    if (!IsDiskFullError(error)) return 0;
    // A block whose start is unknown cannot be written again at its place.
    if (start < 0) return 0;
    // Drop what the failed attempt left in the buffer, so that a retry
    // writes the block exactly once, from its start.
    __fpurge(stream);
    std::clearerr(stream);
    fseeko(stream, start, SEEK_SET);
    // Only the caller's prompt is asked; without one the write gives up.
    if (!prompt || !prompt->RetryAfterDiskFull()) {
      errno = error;  // the caller's message gives the system's reason
      return 0;
    }
  }
}
