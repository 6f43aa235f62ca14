// A block of file output built in memory and written with one checked write:
// a delta chunk, an FLI frame, a whole BMP file. One write a block keeps the
// checked write's promise (the same bytes, the disk-full prompt, Retry
// writing the whole block again from its start) at one system call a block
// instead of one a record or a row. A block is laid out in parts (a header,
// the colours, the rows), so that a failed write can still tell in which
// part the file ends and the caller can show that part's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class DiskFullPrompt;

struct OutputBlock {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> partStarts;  // where each part begins, in the order begun
};

// Empties the block; its memory stays for the next one.
void ClearBlock(OutputBlock& block);
// Starts the next part at the block's end. A block without parts is one part.
void BeginPart(OutputBlock& block);

void PutBytes(OutputBlock& block, const void* data, std::size_t count);
void PutU8(OutputBlock& block, std::uint8_t value);
void PutU16LE(OutputBlock& block, std::uint16_t value);
void PutU32LE(OutputBlock& block, std::uint32_t value);
// Stores 4 bytes little-endian over bytes already put at `at` (a size known
// only once what it counts is in the block).
void PatchU32LE(OutputBlock& block, std::size_t at, std::uint32_t value);

// Writes the whole block at the stream's position with one checked write;
// an empty block writes nothing. 1 on success. On failure 0, with
// `failedPart` set to the first part whose bytes did not all reach the file,
// told from the file's length (for a stream that is not a regular file, or
// a block written over bytes already in the file, part 0) and errno as the
// failed write left it. A full disk asks `prompt` (CheckedWrite).
int WriteBlock(const OutputBlock& block, std::FILE* stream, std::size_t& failedPart, DiskFullPrompt* prompt = nullptr);
// The same for a caller that shows one message whatever part failed.
int WriteBlock(const OutputBlock& block, std::FILE* stream, DiskFullPrompt* prompt = nullptr);
