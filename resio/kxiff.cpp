#include "resio/kxiff.h"

#include <sys/types.h>
#include <cstdint>
#include <limits>
#include <string>

#include "exec/failure_notes.h"
#include "resio/byte_reader.h"
#include "resio/byte_writer.h"
#include "resio/checked_write.h"

namespace {

constexpr const char* kModule = "resio/KXIFF";

// Condition numbers of the failure notes.
constexpr int kConditionWriteFailed = 2062;
constexpr int kConditionNotVork = 2028;
constexpr int kConditionNoFormFirst = 2030;
constexpr int kConditionNoOffset = 2034;
constexpr int kConditionFinishFailed = 2036;
constexpr int kConditionBadSize = 2032;  // a size negative or past the end of the file
constexpr int kConditionPartlyRead = 2016;

int Fail(int line, int condition, const std::string& detail = std::string()) {
  return NoteFailure(kModule, line, condition, detail);
}

std::string IdText(std::uint32_t word) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(word >> (8 * i));
    text += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return text;
}

// Shared end of a chunk or form: pad an odd length, patch the size field at
// mark - 4, and stand after the level again.
int EndLevel(HunkState& state, std::FILE* stream, DiskFullPrompt* prompt) {
  off_t end = ftello(stream);
  if (end < 0 || end < state.mark) return Fail(__LINE__, kConditionWriteFailed);
  std::int64_t length = end - state.mark;
  if (length & 1) {
    const std::uint8_t pad = 0;
    if (CheckedWrite(&pad, 1, 1, stream, prompt) != 1) return Fail(__LINE__, kConditionWriteFailed);
    ++length;
    ++end;
  }
  // Sizes are stored as signed 32-bit numbers.
  if (length > std::numeric_limits<std::int32_t>::max()) return Fail(__LINE__, kConditionWriteFailed);
  std::uint8_t size[4];
  StoreU32LE(size, static_cast<std::uint32_t>(length));
  // A seek that failed would put the size, or the next chunk, in the wrong
  // place: that is a failed write as well.
  if (state.mark < 4 || fseeko(stream, state.mark - 4, SEEK_SET) != 0) return Fail(__LINE__, kConditionWriteFailed);
  if (CheckedWrite(size, 4, 1, stream, prompt) != 1) return Fail(__LINE__, kConditionWriteFailed);
  if (fseeko(stream, end, SEEK_SET) != 0) return Fail(__LINE__, kConditionWriteFailed);
  return 1;
}

}  // namespace

std::uint32_t HunkIdWord(const HunkHeader& header) { return LoadU32LE(header.id); }

int BeginForm(HunkState& state, std::FILE* stream, std::uint32_t groupId, DiskFullPrompt* prompt) {
  std::uint8_t header[12];
  StoreU32LE(header, groupId);
  StoreU32LE(header + 4, 0);
  StoreU32LE(header + 8, kIdVork);
  if (CheckedWrite(header, sizeof header, 1, stream, prompt) != 1) return Fail(__LINE__, kConditionWriteFailed);
  state.mark = ftello(stream) - 4;
  return 1;
}

int BeginHunk(HunkState& state, std::FILE* stream, std::uint32_t hunkId, DiskFullPrompt* prompt) {
  std::uint8_t header[8];
  StoreU32LE(header, hunkId);
  StoreU32LE(header + 4, 0);
  if (CheckedWrite(header, sizeof header, 1, stream, prompt) != 1) return Fail(__LINE__, kConditionWriteFailed);
  state.mark = ftello(stream);
  return 1;
}

int EndHunk(HunkState& state, std::FILE* stream, DiskFullPrompt* prompt) { return EndLevel(state, stream, prompt); }

int EndForm(HunkState& state, std::FILE* stream, DiskFullPrompt* prompt) { return EndLevel(state, stream, prompt); }

std::size_t BeginBlockHunk(OutputBlock& block, std::uint32_t hunkId) {
  BeginPart(block);
  const std::size_t start = block.bytes.size();
  PutU32LE(block, hunkId);
  PutU32LE(block, 0);
  BeginPart(block);
  return start;
}

int EndBlockHunk(OutputBlock& block, std::size_t hunkStart) {
  if (hunkStart > block.bytes.size() || block.bytes.size() - hunkStart < 8)
    return Fail(__LINE__, kConditionWriteFailed);
  std::size_t length = block.bytes.size() - hunkStart - 8;
  if (length & 1) {
    PutU8(block, 0);
    ++length;
  }
  if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return Fail(__LINE__, kConditionWriteFailed);
  }
  PatchU32LE(block, hunkStart + 4, static_cast<std::uint32_t>(length));
  return 1;
}

std::uint32_t ReadHunkHeader(HunkHeader& header, std::FILE* stream) {
  std::uint8_t raw[8];
  if (std::fread(raw, sizeof raw, 1, stream) != 1) return 0;
  for (int i = 0; i < 4; ++i) header.id[i] = raw[i];
  header.size = static_cast<std::int32_t>(LoadU32LE(raw + 4));
  return HunkIdWord(header);
}

std::uint32_t ReadFormType(HunkHeader& header, std::FILE* stream) {
  std::uint8_t raw[4];
  if (std::fread(raw, sizeof raw, 1, stream) != 1) return 0;
  // A size below the type's own 4 bytes would wrap; it is not used anyway.
  if (header.size >= std::numeric_limits<std::int32_t>::min() + 4) header.size -= 4;
  return LoadU32LE(raw);
}

int MarkHunkStart(std::FILE* stream, HunkState& state) {
  state.mark = ftello(stream);
  return state.mark >= 0 ? 1 : 0;
}

int FinishHunk(std::FILE* stream, HunkHeader& header, HunkState& state) {
  const off_t now = ftello(stream);
  if (now < 0) return 0;
  std::int64_t consumed = now - state.mark;
  if (consumed & 1) {
    // The pad byte after an odd amount read: this writer's counted one, or
    // the uncounted one that other writers leave after an odd size.
    (void)std::fgetc(stream);
    ++consumed;
  }
  if (consumed < header.size) {
    Fail(__LINE__, kConditionPartlyRead);
    fseeko(stream, header.size - consumed, SEEK_CUR);
  }
  return 1;
}

int SkipToNextHunk(HunkHeader& header, std::FILE* stream, HunkState& /*state*/) {
  if (header.size > 0) fseeko(stream, header.size, SEEK_CUR);
  return 1;
}

int WalkHunks(std::FILE* stream, const HunkHandler& handler, HunkState& state) {
  // The length of the file bounds every chunk: a size past it is damage.
  const off_t start = ftello(stream);
  if (start < 0 || fseeko(stream, 0, SEEK_END) != 0) return Fail(__LINE__, kConditionNoOffset);
  const off_t length = ftello(stream);
  if (length < 0 || fseeko(stream, start, SEEK_SET) != 0) return Fail(__LINE__, kConditionNoOffset);

  bool first = true;
  for (;;) {
    HunkHeader header;
    const std::uint32_t id = ReadHunkHeader(header, stream);
    if (id == 0) return 1;
    if (id == kIdForm || id == kIdList) {
      const std::uint32_t type = ReadFormType(header, stream);
      if (type != kIdVork && first) {
        return Fail(__LINE__, kConditionNotVork, IdText(id) + " " + IdText(type));
      }
      // Forms after the first are taken whatever their type; their chunks
      // are walked as if they stood at the top level.
      first = false;
      continue;
    }
    if (first) return Fail(__LINE__, kConditionNoFormFirst, IdText(id));
    if (!MarkHunkStart(stream, state)) return Fail(__LINE__, kConditionNoOffset);
    if (header.size < 0) return Fail(__LINE__, kConditionBadSize, IdText(id));
    if (header.size > length - state.mark) {
      // A chunk cut off by the end of the file (a damaged or truncated
      // file): its handler still sees it, so that its short read is shown
      // with the handler's own message, and then the walk fails instead of
      // ending as if the file were complete.
      if (!handler(stream, header, state)) return 0;
      return Fail(__LINE__, kConditionBadSize, IdText(id));
    }
    if (!handler(stream, header, state)) return 0;
    if (!FinishHunk(stream, header, state)) return Fail(__LINE__, kConditionFinishFailed);
  }
}
