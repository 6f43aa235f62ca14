// The chunked container (module resio/KXIFF): one group header "FORM" of form
// type "VORK" followed by tagged chunks ("hunks"). Sizes are little-endian
// and count the pad byte of an odd payload. The writer writes and patches
// headers through CheckedWrite; the reader walks every chunk of a file and
// hands each to a caller-supplied handler. Every operation gives 1 for
// success and 0 for failure and shows no message of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "resio/output_block.h"

// A four-character identifier as a 32-bit word: the first character is the
// low byte, as the identifier lies in the file read little-endian.
constexpr std::uint32_t HunkId(const char (&text)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

inline constexpr std::uint32_t kIdForm = HunkId("FORM");
inline constexpr std::uint32_t kIdList = HunkId("LIST");
inline constexpr std::uint32_t kIdVork = HunkId("VORK");

// One open level (the form, or one chunk). Create it zero-filled ({}) and
// keep it while the level is open. `mark` is the offset of the form type for
// a form being written, of the first payload byte for a chunk; the level's
// size field lies at mark - 4. The stream mode for streams that cannot seek
// is not offered: every program of the toolset writes and reads files.
struct HunkState {
  std::int64_t mark = 0;
};

// A chunk header as read: the four identifier bytes as stored and the size.
// After the form type of a FORM or LIST has been read the size is reduced by
// 4, so that it counts only what follows the type.
struct HunkHeader {
  unsigned char id[4] = {0, 0, 0, 0};
  std::int32_t size = 0;
};

// The identifier of a header as a 32-bit word (see HunkId).
std::uint32_t HunkIdWord(const HunkHeader& header);

// The per-chunk handler: called with the stream at the chunk's first payload
// byte; returns nonzero to go on, 0 to stop the walk. A handler that does not
// want a chunk calls SkipToNextHunk before reading any of it.
using HunkHandler = std::function<int(std::FILE* stream, HunkHeader& header, HunkState& state)>;

// Writer side. The stream is open for binary writing where the level starts.
// The caller writes a chunk's payload with CheckedWrite between BeginHunk
// and EndHunk. The form and the chunks use separate HunkState records. A
// full disk asks `prompt` (CheckedWrite).
// BeginForm writes id, size 0, "VORK"; BeginHunk id, size 0; EndHunk pads an
// odd payload and patches the size; EndForm does the same for the form.
int BeginForm(HunkState& state, std::FILE* stream, std::uint32_t groupId, DiskFullPrompt* prompt = nullptr);
int BeginHunk(HunkState& state, std::FILE* stream, std::uint32_t hunkId, DiskFullPrompt* prompt = nullptr);
int EndHunk(HunkState& state, std::FILE* stream, DiskFullPrompt* prompt = nullptr);
int EndForm(HunkState& state, std::FILE* stream, DiskFullPrompt* prompt = nullptr);

// Writer side in memory: a chunk put whole into an output block, which its
// caller writes with one checked write, so the size is stored with the
// chunk and never patched in the file. BeginBlockHunk puts the header (id,
// size 0) as a part of the block, begins the payload's part, and gives the
// header's offset in the block. EndBlockHunk pads an odd payload and stores
// the size; 0 when the size does not fit the signed 32-bit field.
std::size_t BeginBlockHunk(OutputBlock& block, std::uint32_t hunkId);
int EndBlockHunk(OutputBlock& block, std::size_t hunkStart);

// Reader side. WalkHunks reads from offset 0 to the end of the file and calls
// the handler once for every chunk in file order. Gives 1 when the end of the
// file was reached (a short header or an all-zero identifier counts as the
// end), 0 when the first form is not of type "VORK", a chunk comes before any
// form header, a size is negative or runs past the end of the file, or the
// handler returned 0. The walk only moves forward, so it ends quickly on any
// input.
int WalkHunks(std::FILE* stream, const HunkHandler& handler, HunkState& state);
// Reads 8 bytes of header; gives the identifier word, 0 when 8 bytes cannot
// be read.
std::uint32_t ReadHunkHeader(HunkHeader& header, std::FILE* stream);
// Reads the 4-byte form type and takes 4 off the header's size; gives the
// type word, 0 when 4 bytes cannot be read.
std::uint32_t ReadFormType(HunkHeader& header, std::FILE* stream);
// Sets mark to the current offset; 1 when it is known.
int MarkHunkStart(std::FILE* stream, HunkState& state);
// After the handler: consumes the pad byte of an odd amount read and skips
// what the handler left unread. 1 always.
int FinishHunk(std::FILE* stream, HunkHeader& header, HunkState& state);
// Skips the whole payload of the current chunk. 1 always.
int SkipToNextHunk(HunkHeader& header, std::FILE* stream, HunkState& state);
