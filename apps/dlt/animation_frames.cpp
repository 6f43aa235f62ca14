/*
 * Opens a delta, FLI or FLC file, steps through its frames in place and turns the current one into
 * indexes, colours or RGB bytes. OpenAnimation fills an AnimationFrames with the first frame, the
 * bytes that follow it and a count of the later frames. NextAnimationFrame then decodes from those
 * bytes into the same `frame`, so a caller must convert or copy one frame before asking for the
 * next. The file kinds share this state and differ in the decoder, which the `fli` flag picks. A
 * copy of the first frame is kept to recognise a last frame that closes the loop.
 */
#include "apps/dlt/animation_frames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "apps/dlt/delta_facts.h"
#include "apps/dlt/file_messages.h"
#include "apps/dlt/fli_facts.h"
#include "apps/dlt/terminal_host.h"
#include "exec/fs_services.h"
#include "resio/checked_write.h"

namespace {

// The number of complete frames (each through its terminator) in a delta stream.
std::size_t CountDeltaFrames(const DeltaStream& stream, unsigned unit) {
  // NextDeltaRecord moves `pos` on; a tail of records without a terminator runs into StreamEnd
  // uncounted.
  std::size_t frames = 0, pos = 0;
  DeltaRecordView record;
  for (;;) {
    const DeltaRecordStep step = NextDeltaRecord(stream, pos, unit, record);
    if (step == DeltaRecordStep::StreamEnd) return frames;
    if (step == DeltaRecordStep::Terminator) ++frames;
  }
}

// The number of frame headers the FLI/FLC frames after the first hold, as
// far as their sizes lead.
std::size_t CountFliFrames(const DeltaStream& stream) {
  const std::span<const std::uint8_t> frames(stream.bytes.data(), std::min(stream.fill, stream.bytes.size()));
  std::size_t count = 0, pos = 0;
  FliFrameView frame;
  // A size of 0 would keep `pos` in place and loop for ever, so sizes below the header's end the
  // count. A size that runs past the buffer is cut to what is left: that frame still counts, and
  // `pos` stops at the end.
  while (ReadFliFrameView(frames, pos, frame) && frame.size >= kFliFrameHeaderSize) {
    ++count;
    pos += std::min<std::size_t>(frame.size, frames.size() - pos);
  }
  return count;
}

bool SameAsFirst(const AnimationFrames& animation) {
  return animation.first.size() == animation.frame.blockSize &&
         std::memcmp(animation.first.data(), animation.frame.bmi.get(), animation.frame.blockSize) == 0;
}

int Fail(const std::string& command, const std::string& name, const std::string& reason) {
  SayFileFailure(command, name, reason);
  return 0;
}

}  // namespace

int SayUnreadableFli(const std::string& command, const std::string& name, std::FILE* file, const TerminalHost& reader) {
  TerminalHost quiet(command, true);
  FliFacts facts;
  // The failed reader has left the position somewhere inside the file; the inspection starts over
  // from the first byte.
  std::rewind(file);
  InspectFliFile(file, quiet, facts, true);
  if (facts.notAnimation) {
    SayNotAnAnimation(command, name);
  } else if (facts.problem.found) {
    SayFileProblem(command, name, facts.problem);
  } else {
    // Sound as a file, yet not read (memory): the reader's own reason.
    Fail(command, name, reader.Messages().empty() ? "cannot be read" : reader.Messages().back());
  }
  return 0;
}

int OpenAnimation(const std::string& command, const std::string& name, AnimationFrames& animation) {
  animation = AnimationFrames{};
  FilePtr file(OpenRegularFile(name, "rb"));
  if (!file) {
    SayCannotOpen(command, name, errno);
    return 0;
  }
  if (StartsAsDeltaFile(file.get())) {
    DeltaFacts facts;
    // InspectDeltaFile gives true once the contents are loaded, even with a problem noted, so a
    // file with flawed records can still open. A frame that cannot be decoded then fails in
    // NextAnimationFrame.
    if (!InspectDeltaFile(file.get(), facts)) {
      SayFileProblem(command, name, facts.problem);
      return 0;
    }
    animation.unit = DeltaUnitSize(facts.contents.header.deltaType);
    if (animation.unit == 0) return Fail(command, name, "unknown delta type");
    animation.frame = std::move(facts.contents.keyFrame);
    animation.stream = std::move(facts.contents.stream);
    // The checks in InspectDeltaFile move this position and can leave it inside the stream when a
    // delta does not apply.
    animation.stream.pos = 0;
    animation.later = CountDeltaFrames(animation.stream, animation.unit);
  } else {
    // The reader's own messages ("FLI identification error") name neither
    // the file nor the place: the command says both instead.
    TerminalHost quiet(command, true);
    quiet.Collect(true);
    if (!ReadFliHeader(&quiet, file.get(), animation.fliHeader))
      return SayUnreadableFli(command, name, file.get(), quiet);
    std::rewind(file.get());
    FliAnimation fli;
    if (!ReadFli(&quiet, file.get(), fli)) return SayUnreadableFli(command, name, file.get(), quiet);
    animation.fli = true;
    animation.frame = std::move(*fli.dib);
    animation.stream = std::move(fli.frames);
    // The stream is taken to reach the end of the file, so its start is the file size less its
    // length: 1000 bytes with 700 in the stream give 300. If the seek fails, the start stays 0.
    if (fseeko(file.get(), 0, SEEK_END) == 0)
      animation.streamStart = ftello(file.get()) - static_cast<std::int64_t>(animation.stream.fill);
    animation.later = CountFliFrames(animation.stream);
    // The header counts the frames without the ring frame: where its count
    // fits the file, it tells whether the last frame is the ring frame.
    const std::size_t counted = animation.fliHeader.frames;
    // With a header count of 10, 10 later frames mean that the last is the ring frame. 9 later
    // frames mean there is none, so the last is shown even if it equals the first. With 7 the
    // count settles nothing, and NextAnimationFrame compares the last frame with the first.
    animation.lastIsRing = animation.later >= 1 && animation.later == counted;
    animation.lastMayClose = animation.later != counted && animation.later + 1 != counted;
    SetEmptyDirtyRect(animation.dirty, animation.frame);
  }
  // The whole block from `bmi` on is kept, not the pixels alone, so a last frame with the same
  // pixels but another palette is not taken for the first.
  animation.first.assign(animation.frame.bmi.get(), animation.frame.bmi.get() + animation.frame.blockSize);
  return 1;
}

NextFrame NextAnimationFrame(const std::string& command, const std::string& name, AnimationFrames& animation) {
  if (animation.shown >= animation.later) return NextFrame::End;
  const bool last = animation.shown + 1 == animation.later;
  // The ring frame is left undecoded and `shown` stays put, so further calls give End again and
  // `frame` keeps the last frame shown.
  if (last && animation.lastIsRing) return NextFrame::End;
  // Taken before decoding, which moves the position. `streamStart` is 0 for a delta file, so there
  // the offset counts from the start of the stream.
  const std::int64_t offset = animation.streamStart + static_cast<std::int64_t>(animation.stream.pos);
  bool decoded = false;
  if (animation.fli) {
    decoded = DecodeFliFrame(animation.frame, animation.stream, animation.dirty) == 1;
  } else {
    decoded = ApplyDeltaFrame(animation.stream, animation.frame, animation.unit) == DeltaApply::FrameDone;
  }
  if (!decoded) {
    Fail(command, name,
         std::string(animation.fli ? "the frame at offset " : "the delta frame at stream offset ") +
             std::to_string(offset) + " cannot be decoded");
    return NextFrame::Failed;
  }
  ++animation.shown;
  // A last frame that only leads back to the first is not shown again:
  // the closing delta, or a ring frame the header does not count.
  if (last && animation.lastMayClose && SameAsFirst(animation)) return NextFrame::End;
  return NextFrame::Decoded;
}

std::vector<std::uint8_t> FrameIndexes(const Dib& frame) {
  const std::int32_t width = DibWidth(frame);
  const std::int32_t height = DibHeight(frame);
  const unsigned depth = DibDepth(frame);
  std::vector<std::uint8_t> indexes;
  if (width <= 0 || height <= 0 || depth > 8) return indexes;
  indexes.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::uint8_t* to = indexes.data();
  for (std::int32_t y = 0; y < height; ++y) {
    // Rows lie bottom up and take `stride` bytes, while the output is packed: with a height of
    // 100, y = 0 reads stored row 99.
    const std::uint8_t* row = frame.bmp + static_cast<std::size_t>(height - 1 - y) * frame.stride;
    if (depth == 8) {
      std::memcpy(to, row, static_cast<std::size_t>(width));
      to += width;
    } else if (depth == 4) {
      // The left pixel of a pair is in the high four bits: 0x3A gives 3, then 10.
      for (std::int32_t x = 0; x < width; ++x)
        *to++ = static_cast<std::uint8_t>(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
    } else {
      // The leftmost pixel is the top bit: x = 10 reads row[1] shifted right by 5.
      for (std::int32_t x = 0; x < width; ++x) *to++ = static_cast<std::uint8_t>((row[x / 8] >> (7 - x % 8)) & 1);
    }
  }
  return indexes;
}

std::vector<std::uint8_t> FrameColours(const Dib& frame) {
  const std::uint8_t* table = DibColourTable(frame);
  std::vector<std::uint8_t> colours(3 * std::size_t{DibColourCount(DibDepth(frame))});
  for (std::size_t i = 0; i < colours.size() / 3; ++i) {
    // A table entry is four bytes with blue first and red third, so the order is turned round and
    // the fourth byte dropped.
    colours[3 * i] = table[4 * i + 2];
    colours[3 * i + 1] = table[4 * i + 1];
    colours[3 * i + 2] = table[4 * i];
  }
  return colours;
}

std::vector<std::uint8_t> FrameRgb(const Dib& frame) {
  const std::int32_t width = DibWidth(frame);
  const std::int32_t height = DibHeight(frame);
  std::vector<std::uint8_t> rgb;
  if (width <= 0 || height <= 0) return rgb;
  rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::uint8_t* to = rgb.data();
  if (DibDepth(frame) == 24) {
    for (std::int32_t y = 0; y < height; ++y) {
      const std::uint8_t* row = frame.bmp + static_cast<std::size_t>(height - 1 - y) * frame.stride;
      for (std::int32_t x = 0; x < width; ++x, to += 3) {
        to[0] = row[3 * x + 2];
        to[1] = row[3 * x + 1];
        to[2] = row[3 * x];
      }
    }
    return rgb;
  }
  const std::vector<std::uint8_t> colours = FrameColours(frame);
  // For 1-, 4- and 8-bit frames the lookup stays inside the table, as an index of that many bits
  // is below 2^depth.
  for (std::uint8_t index : FrameIndexes(frame)) {
    std::memcpy(to, &colours[3 * std::size_t{index}], 3);
    to += 3;
  }
  return rgb;
}

unsigned FrameDelayMs(const AnimationFrames& animation, unsigned deltaDelay) {
  if (!animation.fli) return deltaDelay;
  // Adding half of 70 before the division rounds to the nearest: speed 6 is 85.7 ms and gives 6035
  // / 70 = 86.
  if (animation.fliHeader.magic == kFliMagic) return (animation.fliHeader.speed * 1000 + 35) / 70;
  return animation.fliHeader.speed;
}
