#include "resio/output_block.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#include "resio/byte_writer.h"
#include "resio/checked_write.h"

namespace {

// The length of the file under a stream, or -1 when it is not a regular
// file (a device, a pipe, a stream of the program's own).
off_t RegularFileLength(std::FILE* stream) {
  const int descriptor = fileno(stream);
  struct stat info;
  if (descriptor < 0 || fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

}  // namespace

void ClearBlock(OutputBlock& block) {
  block.bytes.clear();
  block.partStarts.clear();
}

void BeginPart(OutputBlock& block) { block.partStarts.push_back(block.bytes.size()); }

void PutBytes(OutputBlock& block, const void* data, std::size_t count) {
  if (count == 0) return;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  block.bytes.insert(block.bytes.end(), bytes, bytes + count);
}

void PutU8(OutputBlock& block, std::uint8_t value) { block.bytes.push_back(value); }

void PutU16LE(OutputBlock& block, std::uint16_t value) {
  std::uint8_t bytes[2];
  StoreU16LE(bytes, value);
  PutBytes(block, bytes, sizeof bytes);
}

void PutU32LE(OutputBlock& block, std::uint32_t value) {
  std::uint8_t bytes[4];
  StoreU32LE(bytes, value);
  PutBytes(block, bytes, sizeof bytes);
}

void PatchU32LE(OutputBlock& block, std::size_t at, std::uint32_t value) {
  if (at > block.bytes.size() || block.bytes.size() - at < 4) return;
  StoreU32LE(block.bytes.data() + at, value);
}

int WriteBlock(const OutputBlock& block, std::FILE* stream, std::size_t& failedPart, DiskFullPrompt* prompt) {
  failedPart = 0;
  if (block.bytes.empty()) return 1;
  if (!stream) return 0;
  // Every checked write is flushed, so the stream's position is the file's.
  // Only a block appended at the file's end can be told apart by length.
  const off_t start = ftello(stream);
  const bool appending = start >= 0 && RegularFileLength(stream) == start;
  if (CheckedWrite(block.bytes.data(), block.bytes.size(), 1, stream, prompt) == 1) return 1;
  // The caller may show the system's reason for the failed write.
  const int error = errno;
  const off_t length = appending ? RegularFileLength(stream) : -1;
  errno = error;
  if (length < start) return 0;
  const auto reached = static_cast<std::size_t>(length - start);
  // The first part that ends past the last byte the file holds; the bytes
  // before the first part begun count as part 0.
  const std::size_t parts = block.partStarts.size();
  for (std::size_t part = 0; part < parts; ++part) {
    failedPart = part;
    const std::size_t end = part + 1 < parts ? block.partStarts[part + 1] : block.bytes.size();
    if (end > reached) break;
  }
  return 0;
}

int WriteBlock(const OutputBlock& block, std::FILE* stream, DiskFullPrompt* prompt) {
  std::size_t failedPart = 0;
  return WriteBlock(block, stream, failedPart, prompt);
}
