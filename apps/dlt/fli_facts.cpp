#include "apps/dlt/fli_facts.h"

#include <sys/types.h>
#include <algorithm>
#include <cstring>
#include <span>

namespace {

std::string LastMessage(const TerminalHost& host, const char* fallback) {
  return host.Messages().empty() ? fallback : host.Messages().back();
}

// The frames as they follow the 128-byte header, read with the player's
// frame header reader.
void ListFrames(std::span<const std::uint8_t> bytes, FliFacts& facts) {
  std::size_t pos = 0;
  FliFrameView frame;
  while (ReadFliFrameView(bytes, pos, frame)) {
    const std::int64_t offset = static_cast<std::int64_t>(kFliHeaderSize + pos);
    facts.frameList.push_back({offset, frame.size, frame.type, frame.chunks});
    if (frame.size < kFliFrameHeaderSize) {
      NoteProblem(facts.problem, offset,
                  "frame size " + std::to_string(frame.size) + " is below its header's 16 bytes");
      return;
    }
    // A last frame may claim the one pad byte its writer left out; the
    // player reads it as far as it goes.
    if (frame.size > bytes.size() - pos + 1) {
      NoteProblem(facts.problem, offset,
                  "frame of size " + std::to_string(frame.size) + " runs past the end of the file (" +
                      std::to_string(bytes.size() - pos) + " bytes left)");
      return;
    }
    pos += std::min<std::size_t>(frame.size, bytes.size() - pos);
  }
  if (pos < bytes.size())
    NoteProblem(facts.problem, static_cast<std::int64_t>(kFliHeaderSize + pos),
                std::to_string(bytes.size() - pos) + " bytes after the last frame do not form a frame");
}

// Decodes every frame with the player's decoder, as a pass does, and
// compares the frame after the ring frame with the first frame.
void CheckFrames(DeltaStream& frames, TerminalHost& host, FliFacts& facts) {
  // The frames read once: the first frame is decoded from the same bytes
  // that are listed and then played.
  frames.pos = 0;
  std::unique_ptr<Dib> dib = MakeFliDibFromFrames(&host, frames, facts.header);
  if (!dib) {
    const FliFrameEntry* first = nullptr;
    for (const FliFrameEntry& frame : facts.frameList)
      if (frame.type == kFliFrameType) {
        first = &frame;
        break;
      }
    const std::string message = LastMessage(host, "unknown failure");
    // The frame record is made from the header's width and height.
    const std::int64_t offset = message == kFliSizeError ? kFliSizeOffset
                                : first                  ? first->offset
                                                         : static_cast<std::int64_t>(kFliHeaderSize);
    NoteProblem(facts.problem, offset, "the first frame cannot be decoded: " + message);
    return;
  }
  const std::vector<std::uint8_t> firstFrame(dib->bmi.get(), dib->bmi.get() + dib->blockSize);
  const auto streamStart = static_cast<std::int64_t>(kFliHeaderSize);
  DirtyRect dirty;
  SetEmptyDirtyRect(dirty, *dib);

  // The first frame once more, on a frame record of its own, to count the
  // stores its chunks would make outside the picture.
  for (const FliFrameEntry& frame : facts.frameList) {
    if (frame.type != kFliFrameType) continue;
    const std::size_t played = frames.pos;
    frames.pos = static_cast<std::size_t>(frame.offset - streamStart);
    Dib canvas;
    std::uint32_t outside = 0;
    if (AllocateDib(canvas, DibWidth(*dib), DibHeight(*dib), 8) && DecodeFliFrame(canvas, frames, dirty, &outside) &&
        outside > 0)
      NoteProblem(facts.problem, frame.offset,
                  "frame reaches outside the picture (" + std::to_string(outside) + " stores not made)");
    frames.pos = played;
    break;
  }
  std::int64_t lastFrame = -1;
  std::size_t decoded = 0;
  while (frames.pos < frames.fill) {
    const std::int64_t offset = streamStart + static_cast<std::int64_t>(frames.pos);
    std::uint32_t outside = 0;
    if (!DecodeFliFrame(*dib, frames, dirty, &outside)) {
      NoteProblem(facts.problem, offset,
                  "frame cannot be decoded: a chunk of unknown type or one running outside its frame");
      return;
    }
    if (outside > 0)
      NoteProblem(facts.problem, offset,
                  "frame reaches outside the picture (" + std::to_string(outside) + " stores not made)");
    lastFrame = offset;
    ++decoded;
  }
  if (decoded == 0) {
    NoteProblem(facts.problem, facts.fileSize, "no ring frame after the first frame");
    return;
  }
  if (firstFrame.size() != dib->blockSize || std::memcmp(firstFrame.data(), dib->bmi.get(), dib->blockSize) != 0)
    NoteProblem(facts.problem, lastFrame, "the ring frame does not give back the first frame");
}

}  // namespace

const char* FliFormatName(std::uint16_t magic) {
  switch (magic) {
    case kFliMagic: return "FLI";
    case kFlcMagic: return "FLC";
    default: return "unknown";
  }
}

bool InspectFliFile(std::FILE* file, TerminalHost& host, FliFacts& facts, bool check) {
  facts = FliFacts{};
  host.Collect(true);
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  facts.fileSize = ftello(file);
  std::rewind(file);

  if (!ReadFliHeader(&host, file, facts.header)) {
    const std::string message = LastMessage(host, "the header cannot be read");
    const bool cutShort = facts.fileSize < static_cast<std::int64_t>(kFliHeaderSize);
    const std::int64_t offset = cutShort ? 0 : message == kFliIdentError ? 4 : 8;
    // Too short for a header, a file is an FLI or FLC file cut short only
    // when it begins with that magic.
    std::uint8_t start[6] = {};
    std::rewind(file);
    const bool flicMagic = std::fread(start, 1, sizeof start, file) == sizeof start && start[5] == 0xAF &&
                           (start[4] == (kFliMagic & 0xFF) || start[4] == (kFlcMagic & 0xFF));
    facts.notAnimation = message == kFliIdentError || !flicMagic;
    NoteProblem(facts.problem, offset,
                cutShort ? "the header is cut short (" + std::to_string(facts.fileSize) + " of its " +
                               std::to_string(kFliHeaderSize) + " bytes)"
                         : message);
    return false;
  }
  // Every frame is read once, listed from there and, to check, played from
  // there.
  DeltaStream frames;
  if (fseeko(file, static_cast<off_t>(kFliHeaderSize), SEEK_SET) != 0 || !LoadFliFrames(&host, file, frames)) {
    NoteProblem(facts.problem, static_cast<std::int64_t>(kFliHeaderSize), "the frames cannot be read");
    return false;
  }
  ListFrames(std::span<const std::uint8_t>(frames.bytes.data(), frames.fill), facts);
  if (check) CheckFrames(frames, host, facts);
  // The player reads frames to the end of the file and never uses the size
  // field, so a wrong one is reported only when nothing else is wrong.
  if (check && !facts.problem.found && facts.header.size != facts.fileSize)
    NoteProblem(facts.problem, 0,
                "header gives a file size of " + std::to_string(facts.header.size) + ", the file holds " +
                    std::to_string(facts.fileSize) + " bytes");
  return true;
}
