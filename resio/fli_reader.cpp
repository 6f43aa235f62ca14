// Reader and decoder of FLI and FLC animations.
#include "resio/fli_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "exec/host.h"
#include "resio/byte_reader.h"
#include "resio/byte_writer.h"

namespace {

void ShowFliMessage(Host* owner, const std::string& text, MessageIcon icon = MessageIcon::Error) {
  ShowMessageBox(owner, {text, kFliCaption, icon, MessageButtons::Ok});
}

// The frame record as the chunk decoders see it: frame line y (0 = top) is
// pixel-array row height - 1 - y. Every store goes through StoreRun or
// StoreCopy, which cut at the right edge of the line and drop lines outside
// the picture.
struct FliCanvas {
  std::uint8_t* pixels = nullptr;
  std::size_t stride = 0;
  std::size_t imageSize = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t* colours = nullptr;  // 256 entries of blue, green, red, 0
  // Counts the stores that would leave the picture, for tools that check a
  // file; null when nobody asks. `slack` columns past the right edge do not
  // count: the word-oriented delta pads a line of odd width to whole words.
  std::uint32_t* outside = nullptr;
  std::int64_t slack = 0;

  void NoteOutside() const {
    if (outside) ++*outside;
  }

  std::uint8_t* Line(std::int64_t y) const { return pixels + static_cast<std::size_t>(height - 1 - y) * stride; }
  bool HasLine(std::int64_t y) const { return y >= 0 && y < height; }

  // Repeats `value` count times from column x of line y.
  void StoreRun(std::int64_t y, std::int64_t x, std::int64_t count, std::uint8_t value) const {
    if (count > 0 && (!HasLine(y) || x < 0 || x + count > width + slack)) NoteOutside();
    if (!HasLine(y) || x >= width || count <= 0) return;
    const std::int64_t from = std::max<std::int64_t>(x, 0);
    const std::int64_t to = std::min<std::int64_t>(x + count, width);
    if (to > from) std::memset(Line(y) + from, value, static_cast<std::size_t>(to - from));
  }
  // Copies count bytes to column x of line y.
  void StoreCopy(std::int64_t y, std::int64_t x, const std::uint8_t* bytes, std::int64_t count) const {
    if (count > 0 && (!HasLine(y) || x < 0 || x + count > width + slack)) NoteOutside();
    if (!HasLine(y) || x >= width || count <= 0) return;
    const std::int64_t from = std::max<std::int64_t>(x, 0);
    const std::int64_t to = std::min<std::int64_t>(x + count, width);
    if (to > from) std::memcpy(Line(y) + from, bytes + (from - x), static_cast<std::size_t>(to - from));
  }
};

FliCanvas CanvasOf(const Dib& dib) {
  FliCanvas canvas;
  canvas.pixels = dib.bmp;
  canvas.stride = dib.stride;
  canvas.imageSize = dib.imageSize;
  canvas.width = DibWidth(dib);
  canvas.height = DibHeight(dib);
  canvas.colours = DibColourTable(dib);
  return canvas;
}

// The x range of dirtyRect grows by a packet written from column `start`;
// `reached` is the column after the last byte written.
void WidenStart(DirtyRect& dirty, std::int64_t start) {
  if (start < dirty.xmin) dirty.xmin = static_cast<std::int32_t>(std::max<std::int64_t>(start, 0));
}
void WidenEnd(DirtyRect& dirty, const FliCanvas& canvas, std::int64_t reached) {
  const std::int64_t cut = std::min<std::int64_t>(reached, canvas.width);
  if (cut > dirty.xmax) dirty.xmax = static_cast<std::int32_t>(cut - 1);
}

void WholeFrame(DirtyRect& dirty, const FliCanvas& canvas) {
  dirty.xmin = 0;
  dirty.ymin = 0;
  dirty.xmax = canvas.width - 1;
  dirty.ymax = canvas.height - 1;
}

// COLOR_256 (factor 1) and COLOR_64 (factor 4). Entries past 255 are dropped;
// the chunk ends where its data ends.
void DecodeColours(ByteReader& in, const FliCanvas& canvas, unsigned factor) {
  std::uint16_t packets = 0;
  if (!in.ReadU16LE(packets)) return;
  unsigned index = 0;
  for (unsigned p = 0; p < packets; ++p) {
    std::uint8_t skip = 0, count = 0;
    if (!in.ReadU8(skip) || !in.ReadU8(count)) return;
    index += skip;
    const unsigned copies = count == 0 ? 256u : count;
    for (unsigned c = 0; c < copies; ++c, ++index) {
      const std::uint8_t* rgb = nullptr;
      if (!in.Take(3, rgb)) return;
      if (index > 255) {
        canvas.NoteOutside();
        continue;
      }
      std::uint8_t* entry = canvas.colours + 4 * index;
      entry[0] = static_cast<std::uint8_t>(rgb[2] * factor);
      entry[1] = static_cast<std::uint8_t>(rgb[1] * factor);
      entry[2] = static_cast<std::uint8_t>(rgb[0] * factor);
      entry[3] = 0;
    }
  }
}

// DELTA_FLI: the byte-oriented delta of a band of lines.
void DecodeDeltaFli(ByteReader& in, const FliCanvas& canvas, DirtyRect& dirty) {
  std::uint16_t firstLine = 0, lineCount = 0;
  if (!in.ReadU16LE(firstLine) || !in.ReadU16LE(lineCount)) return;
  dirty.ymin = firstLine;
  dirty.ymax = firstLine - 1;
  for (std::int64_t y = firstLine; y < std::int64_t{firstLine} + lineCount; ++y) {
    if (!canvas.HasLine(y)) return canvas.NoteOutside();  // lines below the picture are not decoded
    std::uint8_t packets = 0;
    if (!in.ReadU8(packets)) return;
    std::int64_t x = 0;
    bool cutShort = false;
    for (unsigned p = 0; p < packets && !cutShort; ++p) {
      std::uint8_t skip = 0, rawSize = 0;
      if (!in.ReadU8(skip) || !in.ReadU8(rawSize)) {
        cutShort = true;
        break;
      }
      x += skip;
      const int size = static_cast<std::int8_t>(rawSize);
      if (size > 0) {
        const std::uint8_t* bytes = nullptr;
        if (!in.Take(static_cast<std::size_t>(size), bytes)) {
          cutShort = true;
          break;
        }
        canvas.StoreCopy(y, x, bytes, size);
      } else if (size < 0) {
        std::uint8_t value = 0;
        if (!in.ReadU8(value)) {
          cutShort = true;
          break;
        }
        canvas.StoreRun(y, x, -size, value);
      }
      if (size != 0) WidenStart(dirty, x);
      x += size > 0 ? size : -size;
    }
    WidenEnd(dirty, canvas, x);
    dirty.ymax += 1;
    if (cutShort) return;
  }
}

// DELTA_FLC: the word-oriented delta. y range of dirtyRect = the lines it
// wrote; x range widened by the columns its packets and last-pixel words
// wrote.
void DecodeDeltaFlc(ByteReader& in, const FliCanvas& lineCanvas, DirtyRect& dirty) {
  FliCanvas canvas = lineCanvas;
  canvas.slack = canvas.width & 1;
  std::uint16_t lines = 0;
  if (!in.ReadU16LE(lines)) return;
  std::int64_t y = 0;
  std::int64_t lowest = -1, highest = -1;
  auto touch = [&](std::int64_t line) {
    if (lowest < 0 || line < lowest) lowest = line;
    if (line > highest) highest = line;
  };
  auto finish = [&]() {
    if (lowest < 0) {
      dirty.ymin = 0;
      dirty.ymax = -1;
    } else {
      dirty.ymin = static_cast<std::int32_t>(lowest);
      dirty.ymax = static_cast<std::int32_t>(highest);
    }
  };
  for (; lines > 0; --lines) {
    std::uint16_t word = 0;
    std::uint16_t packets = 0;
    for (;;) {
      if (!in.ReadU16LE(word)) return finish();
      if ((word & 0xC000) == 0xC000) {
        y += 0x10000 - word;  // a negative line skip, by its absolute value
        if (y >= canvas.height) {
          canvas.NoteOutside();
          return finish();
        }
        continue;
      }
      if ((word & 0xC000) == 0x8000) {
        // The line's last pixel, for odd widths.
        if (canvas.HasLine(y) && canvas.width > 0) {
          canvas.StoreRun(y, canvas.width - 1, 1, static_cast<std::uint8_t>(word & 0xFF));
          touch(y);
          WidenStart(dirty, canvas.width - 1);
          WidenEnd(dirty, canvas, canvas.width);
        }
        if (!in.ReadU16LE(packets)) return finish();
      } else {
        packets = word;
      }
      break;
    }
    if (!canvas.HasLine(y)) {
      canvas.NoteOutside();
      return finish();
    }
    std::int64_t x = 0;
    for (unsigned p = 0; p < packets; ++p) {
      std::uint8_t skip = 0, rawSize = 0;
      if (!in.ReadU8(skip) || !in.ReadU8(rawSize)) return finish();
      x += skip;
      const int size = static_cast<std::int8_t>(rawSize);
      if (size > 0) {
        const std::uint8_t* bytes = nullptr;
        if (!in.Take(2 * static_cast<std::size_t>(size), bytes)) return finish();
        canvas.StoreCopy(y, x, bytes, 2 * size);
      } else if (size < 0) {
        const std::uint8_t* pair = nullptr;
        if (!in.Take(2, pair)) return finish();
        for (int i = 0; i < -size; ++i) canvas.StoreCopy(y, x + 2 * i, pair, 2);
      }
      if (size != 0 && x < canvas.width) {
        touch(y);
        WidenStart(dirty, x);
        WidenEnd(dirty, canvas, x + 2 * std::int64_t{size > 0 ? size : -size});
      }
      x += 2 * std::int64_t{size > 0 ? size : -size};
    }
    ++y;
  }
  finish();
}

// BYTE_RUN: the whole frame, run-length coded line by line. A line ends
// when its width is filled: the packet count byte that starts it is read
// and ignored, since one byte cannot count the packets of a wide line and
// writers let it wrap. A packet that would pass the line's end is cut there
// and the next packet starts the next line. Every packet takes at least one
// byte, so a line of empty packets ends with the chunk.
void DecodeByteRun(ByteReader& in, const FliCanvas& canvas, DirtyRect& dirty) {
  dirty.ymin = 0;
  dirty.ymax = canvas.height - 1;
  for (std::int64_t y = 0; y < canvas.height; ++y) {
    std::uint8_t storedCount = 0;
    if (!in.ReadU8(storedCount)) return;
    std::int64_t x = 0;
    while (x < canvas.width) {
      std::uint8_t rawSize = 0;
      if (!in.ReadU8(rawSize)) return;
      const int size = static_cast<std::int8_t>(rawSize);
      if (size > 0) {
        std::uint8_t value = 0;
        if (!in.ReadU8(value)) return;
        canvas.StoreRun(y, x, size, value);
      } else if (size < 0) {
        const std::uint8_t* bytes = nullptr;
        if (!in.Take(static_cast<std::size_t>(-size), bytes)) return;
        canvas.StoreCopy(y, x, bytes, -size);
      }
      if (size != 0) WidenStart(dirty, x);
      x += size > 0 ? size : -size;
      WidenEnd(dirty, canvas, x);
    }
  }
}

// FLI_COPY: width bytes a line, from the top; a chunk with less data fills
// as many lines as it holds.
void DecodeCopy(ByteReader& in, const FliCanvas& canvas, DirtyRect& dirty) {
  WholeFrame(dirty, canvas);
  for (std::int64_t y = 0; y < canvas.height; ++y) {
    const std::size_t want = static_cast<std::size_t>(canvas.width);
    const std::size_t have = std::min(want, in.Remaining());
    const std::uint8_t* bytes = nullptr;
    if (have == 0 || !in.Take(have, bytes)) return;
    canvas.StoreCopy(y, 0, bytes, static_cast<std::int64_t>(have));
    if (have < want) return;
  }
}

void DecodeBlack(const FliCanvas& canvas, DirtyRect& dirty) {
  WholeFrame(dirty, canvas);
  if (canvas.imageSize) std::memset(canvas.pixels, 0, canvas.imageSize);
}

// The file's length from the current position on, without moving it; -1
// when the stream cannot tell.
std::int64_t BytesLeft(std::FILE* stream) {
  const long here = std::ftell(stream);
  if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(stream);
  if (std::fseek(stream, here, SEEK_SET) != 0 || end < here) return -1;
  return static_cast<std::int64_t>(end - here);
}

// Decodes the chunks of one frame (its bytes after the 16-byte header).
// Returns false when a chunk cannot be decoded.
// Decodes one chunk (GetFliChunk). `black` tells whether the pixel array is
// all zero from a BLACK chunk earlier in the same frame with no store since:
// a further BLACK chunk then only sets the dirty rectangle, so that a frame
// of thousands of BLACK chunks costs no more than one.
const std::uint8_t* DecodeChunk(std::span<const std::uint8_t> rest, Dib& dib, DirtyRect& dirtyRect,
                                std::uint32_t* outside, bool& black) {
  if (rest.size() < kFliChunkHeaderSize) return nullptr;
  const std::uint32_t size = LoadU32LE(rest.data());
  const std::uint16_t type = LoadU16LE(rest.data() + 4);
  // A size below the header's own would not advance to the next chunk. A
  // chunk may claim one byte more than its frame holds, the pad byte of an
  // odd length that some writers count in the chunk and not in the frame;
  // it is cut there. One that claims more belongs to no frame.
  if (size < kFliChunkHeaderSize || size > std::uint64_t{rest.size()} + kFliMissingPad) return nullptr;
  const std::size_t length = std::min<std::size_t>(size, rest.size());
  if (length < kFliChunkHeaderSize) return nullptr;
  ByteReader in(rest.data() + kFliChunkHeaderSize, length - kFliChunkHeaderSize);
  FliCanvas canvas = CanvasOf(dib);
  canvas.outside = outside;
  switch (type) {
    case kFliColor256: DecodeColours(in, canvas, 1); break;
    case kFliColor64: DecodeColours(in, canvas, 4); break;
    case kFliDeltaFlc: DecodeDeltaFlc(in, canvas, dirtyRect); break;
    case kFliDeltaFli: DecodeDeltaFli(in, canvas, dirtyRect); break;
    case kFliBlack:
      if (black)
        WholeFrame(dirtyRect, canvas);
      else
        DecodeBlack(canvas, dirtyRect);
      break;
    case kFliByteRun: DecodeByteRun(in, canvas, dirtyRect); break;
    case kFliCopy: DecodeCopy(in, canvas, dirtyRect); break;
    case kFliPstamp: break;
    default: return nullptr;
  }
  if (type == kFliBlack)
    black = true;
  else if (type != kFliColor256 && type != kFliColor64 && type != kFliPstamp)
    black = false;
  return rest.data() + length;
}

bool DecodeFrameChunks(std::span<const std::uint8_t> body, unsigned chunkCount, Dib& dib, DirtyRect& dirty,
                       std::uint32_t* outside = nullptr) {
  std::size_t at = 0;
  bool black = false;
  for (unsigned c = 0; c < chunkCount; ++c) {
    const std::uint8_t* next = DecodeChunk(body.subspan(at), dib, dirty, outside, black);
    if (!next) return false;
    at = static_cast<std::size_t>(next - body.data());
  }
  return true;
}

}  // namespace

void SetEmptyDirtyRect(DirtyRect& dirtyRect, const Dib& dib) {
  dirtyRect.xmin = DibWidth(dib) - 1;
  dirtyRect.xmax = 0;
  dirtyRect.ymin = DibHeight(dib) - 1;
  dirtyRect.ymax = 0;
}

const std::uint8_t* GetFliChunk(std::span<const std::uint8_t> rest, Dib& dib, DirtyRect& dirtyRect,
                                std::uint32_t* outside) {
  bool black = false;
  return DecodeChunk(rest, dib, dirtyRect, outside, black);
}

bool ReadFliFrameView(std::span<const std::uint8_t> frames, std::size_t pos, FliFrameView& frame) {
  if (pos > frames.size() || frames.size() - pos < kFliFrameHeaderSize) return false;
  const std::uint8_t* head = frames.data() + pos;
  frame.size = LoadU32LE(head);
  frame.type = LoadU16LE(head + 4);
  frame.chunks = LoadU16LE(head + 6);
  return true;
}

bool FliSizeTaken(std::uint16_t magic, std::uint16_t width, std::uint16_t height) {
  if (magic == kFliMagic) return width == 320 && height == 200;
  // An FLC of no width or height has no picture to show; one past the frame
  // limit would take memory that its few bytes do not back.
  return width > 0 && height > 0 && FrameSizeTaken(width, height);
}

int ReadFliHeader(Host* owner, std::FILE* stream, FliHeader& header) {
  std::uint8_t raw[kFliHeaderSize];
  if (std::fread(raw, 1, sizeof raw, stream) != sizeof raw) {
    ShowFliMessage(owner, kFliReadError);
    return 0;
  }
  header.magic = LoadU16LE(raw + 4);
  header.width = LoadU16LE(raw + 8);
  header.height = LoadU16LE(raw + 10);
  header.depth = LoadU16LE(raw + 12);
  header.size = LoadU32LE(raw);
  header.frames = LoadU16LE(raw + 6);
  header.speed = header.magic == kFlcMagic ? LoadU32LE(raw + 16) : LoadU16LE(raw + 16);
  if (header.magic != kFliMagic && header.magic != kFlcMagic) {
    ShowFliMessage(owner, kFliIdentError);
    return 0;
  }
  if (header.magic == kFliMagic && !FliSizeTaken(header.magic, header.width, header.height)) {
    ShowFliMessage(owner, kFliSizeError);
    return 0;
  }
  if (header.depth != 8) {
    char text[64];
    std::snprintf(text, sizeof text, kFliDepthWarning, int{header.depth});
    ShowFliMessage(owner, text, MessageIcon::Warning);
  }
  return 1;
}

namespace {

// The frame record of the header's size, or null with the message shown.
std::unique_ptr<Dib> AllocateFliDib(Host* owner, const FliHeader& header) {
  if (!FliSizeTaken(header.magic, header.width, header.height)) {
    ShowFliMessage(owner, kFliSizeError);
    return nullptr;
  }
  auto dib = std::make_unique<Dib>();
  if (!AllocateDib(*dib, header.width, header.height, 8)) {
    ShowFliMessage(owner, kFliOutOfMemory);
    return nullptr;
  }
  // Image size field of the info header: height x stride.
  const std::uint32_t imageSize = static_cast<std::uint32_t>(dib->imageSize);
  StoreU32LE(dib->bmi.get() + 20, imageSize);
  return dib;
}

}  // namespace

std::unique_ptr<Dib> MakeFliDib(Host* owner, std::FILE* stream, const FliHeader& header) {
  std::unique_ptr<Dib> dib = AllocateFliDib(owner, header);
  if (!dib || !ReadFirstFliFrame(owner, stream, *dib)) return nullptr;
  return dib;
}

std::unique_ptr<Dib> MakeFliDibFromFrames(Host* owner, DeltaStream& frames, const FliHeader& header) {
  std::unique_ptr<Dib> dib = AllocateFliDib(owner, header);
  if (!dib) return nullptr;
  // The steps of ReadFirstFliFrame, on the bytes in memory.
  const std::size_t fill = std::min(frames.fill, frames.bytes.size());
  for (;;) {
    if (frames.pos > fill || fill - frames.pos < kFliFrameHeaderSize) {
      ShowFliMessage(owner, kFliFrameHeaderError);
      return nullptr;
    }
    const std::uint8_t* head = frames.bytes.data() + frames.pos;
    const std::uint32_t frameSize = LoadU32LE(head);
    const std::uint16_t type = LoadU16LE(head + 4);
    const std::uint16_t chunks = LoadU16LE(head + 6);
    if (type != kFliPrefixType && type != kFliFrameType) {
      ShowFliMessage(owner, kFliFrameIdError);
      return nullptr;
    }
    if (frameSize < kFliFrameHeaderSize) {
      ShowFliMessage(owner, kFliReadError);
      return nullptr;
    }
    const std::uint64_t wanted = frameSize - kFliFrameHeaderSize;
    const std::size_t left = fill - frames.pos - kFliFrameHeaderSize;
    if (wanted > std::uint64_t{left} + kFliMissingPad) {
      ShowFliMessage(owner, kFliReadError);
      return nullptr;
    }
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, left));
    const std::span<const std::uint8_t> body(head + kFliFrameHeaderSize, take);
    frames.pos += kFliFrameHeaderSize + take;
    if (type == kFliPrefixType) continue;
    DirtyRect dirty;
    SetEmptyDirtyRect(dirty, *dib);
    if (!DecodeFrameChunks(body, chunks, *dib, dirty)) {
      ShowFliMessage(owner, take < wanted ? kFliReadError : kFliChunkError);
      return nullptr;
    }
    return dib;
  }
}

int ReadFirstFliFrame(Host* owner, std::FILE* stream, Dib& dib) {
  for (;;) {
    std::uint8_t head[kFliFrameHeaderSize];
    if (std::fread(head, 1, sizeof head, stream) != sizeof head) {
      ShowFliMessage(owner, kFliFrameHeaderError);
      return 0;
    }
    const std::uint32_t frameSize = LoadU32LE(head);
    const std::uint16_t type = LoadU16LE(head + 4);
    const std::uint16_t chunks = LoadU16LE(head + 6);
    if (type != kFliPrefixType && type != kFliFrameType) {
      ShowFliMessage(owner, kFliFrameIdError);
      return 0;
    }
    if (frameSize < kFliFrameHeaderSize) {
      ShowFliMessage(owner, kFliReadError);
      return 0;
    }
    // The size is checked against what the file still holds before anything
    // is allocated. A frame may end one byte before its size says, the last
    // pad byte that some writers leave out of the file.
    const std::uint64_t wanted = frameSize - kFliFrameHeaderSize;
    const std::int64_t left = BytesLeft(stream);
    if (left < 0 || wanted > static_cast<std::uint64_t>(left) + kFliMissingPad) {
      ShowFliMessage(owner, kFliReadError);
      return 0;
    }
    const std::uint64_t take = std::min<std::uint64_t>(wanted, static_cast<std::uint64_t>(left));
    std::vector<std::uint8_t> body;
    try {
      body.resize(static_cast<std::size_t>(take));
    } catch (const std::bad_alloc&) {
      ShowFliMessage(owner, kFliOutOfMemory);
      return 0;
    }
    if (std::fread(body.data(), 1, body.size(), stream) != body.size()) {
      ShowFliMessage(owner, kFliReadError);
      return 0;
    }
    const bool cutShort = take < wanted;
    if (type == kFliPrefixType) continue;
    DirtyRect dirty;
    SetEmptyDirtyRect(dirty, dib);
    if (!DecodeFrameChunks(body, chunks, dib, dirty)) {
      ShowFliMessage(owner, cutShort ? kFliReadError : kFliChunkError);
      return 0;
    }
    return 1;
  }
}

int LoadFliFrames(Host* owner, std::FILE* stream, DeltaStream& frames) {
  const std::int64_t left = BytesLeft(stream);
  if (left < 0) {
    ShowFliMessage(owner, kFliReadError);
    return 0;
  }
  DeltaStream loaded;
  if (!ReserveDeltaStream(loaded, static_cast<std::uint64_t>(left))) {
    ShowFliMessage(owner, kFliOutOfMemory);
    return 0;
  }
  loaded.bytes.resize(static_cast<std::size_t>(left));
  if (std::fread(loaded.bytes.data(), 1, loaded.bytes.size(), stream) != loaded.bytes.size()) {
    ShowFliMessage(owner, kFliReadError);
    return 0;
  }
  loaded.fill = loaded.bytes.size();
  loaded.pos = 0;
  frames = std::move(loaded);
  return 1;
}

int ReadFli(Host* owner, std::FILE* stream, FliAnimation& animation) {
  FliHeader header;
  if (!ReadFliHeader(owner, stream, header)) return 0;
  std::unique_ptr<Dib> first = MakeFliDib(owner, stream, header);
  if (!first) return 0;
  DeltaStream rest;
  if (!LoadFliFrames(owner, stream, rest)) return 0;
  animation.firstFrame.assign(first->bmi.get(), first->bmi.get() + first->blockSize);
  animation.dib = std::move(first);
  animation.frames = std::move(rest);
  return 1;
}

int DecodeFliFrame(Dib& dib, DeltaStream& frames, DirtyRect& dirtyRect, std::uint32_t* outside) {
  const std::size_t fill = std::min(frames.fill, frames.bytes.size());
  if (frames.pos > fill || fill - frames.pos < kFliFrameHeaderSize) return 0;
  const std::uint8_t* head = frames.bytes.data() + frames.pos;
  const std::uint32_t frameSize = LoadU32LE(head);
  const std::uint16_t chunks = LoadU16LE(head + 6);
  // A frame that would not advance past its own header would be shown
  // again and again: it ends the pass.
  // A frame that claims more than the stream holds (but its missing pad
  // byte) is cut off: the pass ends there.
  if (frameSize < kFliFrameHeaderSize) return 0;
  if (frameSize > std::uint64_t{fill - frames.pos} + kFliMissingPad) return 0;
  const std::size_t length = std::min<std::size_t>(frameSize, fill - frames.pos);
  const std::span<const std::uint8_t> body(head + kFliFrameHeaderSize, length - kFliFrameHeaderSize);
  if (!DecodeFrameChunks(body, chunks, dib, dirtyRect, outside)) return 0;
  frames.pos += length;
  return 1;
}
