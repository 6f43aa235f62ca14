#include "resio/tga_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "exec/failure_notes.h"
#include "resio/byte_reader.h"
#include "resio/picture_rows.h"
#include "resio/reader_kernels.h"
#include "resio/true_colour_rows.h"

namespace {

constexpr const char* kModule = "resio/LOADTGA";
// The position of the one refusal that both ways of reading packets note.
constexpr int kLineRunsEnd = 333;
constexpr std::size_t kHeaderSize = 18;

// Descriptor bits: the origin (bit 4 right, bit 5 top) and the obsolete
// interleaving of rows (bits 6 and 7).
constexpr std::uint8_t kOriginRight = 0x10;
constexpr std::uint8_t kOriginTop = 0x20;
constexpr std::uint8_t kInterleaving = 0xC0;

int Refuse(int line, const std::string& reason) { return NoteFailure(kModule, line, kConditionRefused, reason); }
int RefuseShort(int line, const std::string& reason) { return NoteFailure(kModule, line, kConditionShortData, reason); }

enum class TargaKind { Indexed, Grey, TrueColour };

// The header's fields as used, and what follows it: the identification
// field, the colour map, then the pixels (rows of `width` pixels of
// `pixelBytes` bytes, or run-length packets of them).
struct TargaHeader {
  TargaKind kind = TargaKind::TrueColour;
  bool runLength = false;
  unsigned mapFirst = 0;
  unsigned mapLength = 0;
  unsigned mapEntryBits = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  unsigned pixelBits = 0;
  unsigned pixelBytes = 0;
  std::uint8_t descriptor = 0;
  std::uint64_t mapStart = 0;  // the colour map's offset in the file
  std::uint64_t mapBytes = 0;
  std::uint64_t dataStart = 0;  // the pixels' offset
  std::uint64_t rowsSize = 0;   // the stored pixels' bytes, decoded
};

bool IsTakenType(unsigned type) { return type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11; }

bool IsTakenDepth(unsigned bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// The five bits of a 15- or 16-bit pixel's channel as 8 bits, its top bits
// repeated below them, so that 31 gives 255.
inline std::uint8_t FiveBits(unsigned value) { return static_cast<std::uint8_t>((value << 3) | (value >> 2)); }

inline ColourEntry ColourOf16(std::uint16_t word) {
  return ColourEntry{FiveBits((word >> 10) & 31), FiveBits((word >> 5) & 31), FiveBits(word & 31), 0};
}

// Reads and checks the header: every refusal says why. `length` is the
// file's length.
int TakeHeader(const std::uint8_t* h, std::uint64_t length, TargaHeader& t) {
  const unsigned idLength = h[0];
  const unsigned mapType = h[1];
  const unsigned type = h[2];
  t.mapFirst = LoadU16LE(h + 3);
  t.mapLength = LoadU16LE(h + 5);
  t.mapEntryBits = h[7];
  t.width = LoadU16LE(h + 12);
  t.height = LoadU16LE(h + 14);
  t.pixelBits = h[16];
  t.descriptor = h[17];
  if (mapType > 1) return Refuse(__LINE__, "colour-map type " + std::to_string(mapType) + " is not read");
  if (!IsTakenType(type)) return Refuse(__LINE__, "image type " + std::to_string(type) + " is not read");
  t.runLength = type >= 9;
  t.kind = (type & 7) == 1 ? TargaKind::Indexed : (type & 7) == 3 ? TargaKind::Grey : TargaKind::TrueColour;
  const std::string bits = std::to_string(t.pixelBits) + " bits";
  switch (t.kind) {
    case TargaKind::Indexed:
      if (t.pixelBits != 8) return Refuse(__LINE__, "colour-mapped pictures of " + bits + " are not read");
      if (mapType != 1) return Refuse(__LINE__, "a colour-mapped picture without a colour map is not read");
      break;
    case TargaKind::Grey:
      // 16 bits: grey and alpha.
      if (t.pixelBits != 8 && t.pixelBits != 16) return Refuse(__LINE__, "grey pictures of " + bits + " are not read");
      break;
    case TargaKind::TrueColour:
      if (t.pixelBits != 15 && t.pixelBits != 16 && t.pixelBits != 24 && t.pixelBits != 32) {
        return Refuse(__LINE__, "true-colour pictures of " + bits + " are not read");
      }
      break;
  }
  if (mapType == 1 && t.kind == TargaKind::Indexed && t.mapEntryBits != 15 && t.mapEntryBits != 16 &&
      t.mapEntryBits != 24 && t.mapEntryBits != 32) {
    return Refuse(__LINE__, "colour-map entries of " + std::to_string(t.mapEntryBits) + " bits are not read");
  }
  if (t.descriptor & kInterleaving) return Refuse(__LINE__, "interleaved rows are not read");
  // The record keeps sizes as signed 16-bit values.
  if (t.width < 1 || t.height < 1 || t.width > kMaxPictureSide || t.height > kMaxPictureSide) {
    return Refuse(__LINE__, "a size of " + std::to_string(t.width) + " x " + std::to_string(t.height) + " is not read");
  }
  t.pixelBytes = (t.pixelBits + 7) / 8;
  t.mapStart = kHeaderSize + idLength;
  // A colour map before true-colour or grey pixels is skipped.
  t.mapBytes = mapType == 1 ? std::uint64_t{t.mapLength} * ((t.mapEntryBits + 7) / 8) : 0;
  t.dataStart = t.mapStart + t.mapBytes;
  if (t.dataStart > length) return RefuseShort(__LINE__, "the file is shorter than its header says");
  const std::uint64_t area = std::uint64_t{t.width} * t.height;
  t.rowsSize = area * t.pixelBytes;
  // The rows of an uncompressed picture must be in the file; run-length
  // packets give at most 128 pixels each, and the area is held to the
  // limit, since a few packets may fill any area. Both are checked before
  // the rows' block is allocated.
  const std::uint64_t following = length - t.dataStart;
  if (!t.runLength && t.rowsSize > following) return RefuseShort(__LINE__, "the file is shorter than its rows");
  if (t.runLength && t.rowsSize > kTargaRunExpansion * following) {
    return RefuseShort(__LINE__, "the file is shorter than its rows");
  }
  if (area > kMaxPictureBytes / sizeof(ColourEntry) || (t.runLength && !FrameSizeTaken(t.width, t.height))) {
    return Refuse(__LINE__,
                  "a size of " + std::to_string(t.width) + " x " + std::to_string(t.height) + " is past the limits");
  }
  return 1;
}

// The palette: the colour map's entries from its first index on (indexes
// below it, or past its end, stay black), or a grey ramp.
int TakePalette(const TargaHeader& t, const std::uint8_t* map, PictureRecord& picture) {
  MemBlock<ColourEntry> palette = AllocateBlock<ColourEntry>(256);
  if (!palette) return 0;
  ColourEntry* entries = palette.get();
  if (t.kind == TargaKind::Grey) {
    for (unsigned i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint8_t>(i);
      entries[i] = ColourEntry{v, v, v, 0};
    }
  } else {
    const unsigned entryBytes = (t.mapEntryBits + 7) / 8;
    ByteReader reader(map, static_cast<std::size_t>(t.mapBytes));
    for (unsigned k = 0; k < t.mapLength && t.mapFirst + k < 256; ++k) {
      const std::uint8_t* e = nullptr;
      if (!reader.Take(entryBytes, e)) return 0;
      entries[t.mapFirst + k] = entryBytes == 2 ? ColourOf16(LoadU16LE(e)) : ColourEntry{e[2], e[1], e[0], 0};
    }
  }
  picture.palette = palette.release();
  picture.paletteCount = 256;
  return 1;
}

// Decodes run-length packets into `out` (`size` bytes of pixels of
// `pixelBytes` bytes), from `at` on: a header byte, its top bit set for a
// run of one pixel repeated, clear for that many pixels as they are, the
// count in the low 7 bits plus one. Packets may go on from one row into the
// next; a packet past the last pixel is cut off there. Decodes only whole
// packets, as many as `data` holds, and stops at the first that it does not
// hold whole, before its header byte; gives the new `at`.
std::size_t DecodeTargaRuns(ByteReader& data, unsigned pixelBytes, std::uint8_t* out, std::size_t size,
                            std::size_t at) {
  while (at < size) {
    if (!data.Has(1)) break;
    const std::uint8_t head = data.data[data.position];
    const std::size_t count = (head & 0x7Fu) + 1;
    const std::size_t stored = (head & 0x80) ? pixelBytes : count * pixelBytes;
    if (!data.Has(1 + stored)) break;
    data.Skip(1);
    const std::size_t bytes = std::min(count * pixelBytes, size - at);
    const std::uint8_t* from = nullptr;
    data.Take(stored, from);
    if (head & 0x80) {
      for (std::size_t i = 0; i < bytes; i += pixelBytes) std::memcpy(out + at + i, from, pixelBytes);
    } else {
      std::memcpy(out + at, from, bytes);
    }
    at += bytes;
  }
  return at;
}

// The longest packet: its header byte and 128 pixels of 4 bytes.
constexpr std::size_t kLongestPacket = 1 + 128 * 4;
// The part of a file that run-length packets are read through at a time.
constexpr std::size_t kPacketWindow = std::size_t{64} << 10;
static_assert(kLongestPacket <= kPacketWindow, "a window must hold the longest packet whole");

// DecodeTargaRuns over the packets of a file from `offset` to `length`,
// read a window at a time rather than the whole file into memory. False
// when the packets end before the last pixel.
bool DecodeTargaRunsFromStream(std::FILE* stream, std::uint64_t offset, std::uint64_t length, unsigned pixelBytes,
                               std::uint8_t* out, std::size_t size) {
  if (offset > length || fseeko(stream, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  PictureBytes window(kPacketWindow);
  std::uint64_t left = length - offset;  // the file's bytes not read yet
  std::size_t held = 0;                  // the window's bytes not decoded yet
  std::size_t at = 0;
  while (at < size) {
    // Fill the window behind the bytes still held, which are fewer than a
    // packet needs or none.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPacketWindow - held, left));
    const std::size_t got = want ? std::fread(window.data() + held, 1, want, stream) : 0;
    left = got < want ? 0 : left - got;
    held += got;
    ByteReader reader(window.data(), held);
    const std::size_t before = at;
    at = DecodeTargaRuns(reader, pixelBytes, out, size, at);
    held = reader.Remaining();
    std::memmove(window.data(), window.data() + reader.position, held);
    if (at == before && left == 0) break;  // no whole packet, and nothing more to read
  }
  std::rewind(stream);
  return at == size;
}

// Turns each stored row round, for pictures stored right to left.
void MirrorRows(std::uint8_t* pixels, unsigned width, unsigned height, unsigned pixelBytes) {
  const std::size_t rowBytes = std::size_t{width} * pixelBytes;
  std::uint8_t swap[4];
  for (unsigned y = 0; y < height; ++y) {
    std::uint8_t* row = pixels + y * rowBytes;
    for (unsigned left = 0, right = width - 1; left < right; ++left, --right) {
      std::memcpy(swap, row + left * pixelBytes, pixelBytes);
      std::memcpy(row + left * pixelBytes, row + right * pixelBytes, pixelBytes);
      std::memcpy(row + right * pixelBytes, swap, pixelBytes);
    }
  }
}

// The start of the stored row that holds picture row y.
template <unsigned kPixelBytes>
const std::uint8_t* StoredRow(const PictureRecord& picture, int y) {
  const int stored = picture.rowsTopFirst ? y : picture.height - 1 - y;
  return picture.pixels + static_cast<std::size_t>(stored) * static_cast<std::size_t>(picture.width) * kPixelBytes;
}

// Indexed and grey pixels (a grey pixel of 16 bits is followed by its
// alpha byte): the index is the first byte.
template <unsigned kPixelBytes>
int FetchTargaIndex(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const unsigned index = StoredRow<kPixelBytes>(picture, y)[static_cast<std::size_t>(x) * kPixelBytes];
  FetchPaletteEntry(out, picture, index);
  return static_cast<int>(index);
}

int FetchTarga16(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  out = ColourOf16(LoadU16LE(StoredRow<2>(picture, y) + 2 * static_cast<std::size_t>(x)));
  return 1;
}

// The colour of the stored pixel (blue, green, red, and alpha that no fetch
// gives), the spare byte 0; true colour: 1.
template <unsigned kPixelBytes>
int FetchTargaPixel(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const std::uint8_t* p = StoredRow<kPixelBytes>(picture, y) + static_cast<std::size_t>(x) * kPixelBytes;
  out.red = p[2];
  out.green = p[1];
  out.blue = p[0];
  out.spare = 0;
  return 1;
}

void FetchTargaRowIndex(std::uint8_t* row, const PictureRecord& picture, int y) {
  CopyPackedRow(row, StoredRow<1>(picture, y), picture.width, 8);
}

void FetchTargaRowGreyAlpha(std::uint8_t* row, const PictureRecord& picture, int y) {
  const std::uint8_t* from = StoredRow<2>(picture, y);
  for (int x = 0; x < picture.width; ++x) row[x] = from[2 * x];
}

void FetchTargaRow16(std::uint8_t* row, const PictureRecord& picture, int y) {
  ReaderKernelsInUse().sixteenBitFields(row, StoredRow<2>(picture, y), static_cast<std::size_t>(picture.width),
                                        picture.fields);
}

void FetchTargaRow24(std::uint8_t* row, const PictureRecord& picture, int y) {
  CopyPackedRow(row, StoredRow<3>(picture, y), picture.width, 24);
}

void FetchTargaRow32(std::uint8_t* row, const PictureRecord& picture, int y) {
  ReaderKernelsInUse().dropFourthByte(row, StoredRow<4>(picture, y), static_cast<std::size_t>(picture.width));
}

// Fills the record from a checked header, its colour map and the stored
// pixels, in file order.
int TakeRows(const TargaHeader& t, const std::uint8_t* map, MemBlock<std::uint8_t> pixels, TargaOrigin origin,
             PictureRecord& picture) {
  const bool followOrigin = origin == TargaOrigin::File;
  if (followOrigin && (t.descriptor & kOriginRight)) MirrorRows(pixels.get(), t.width, t.height, t.pixelBytes);
  picture.width = static_cast<std::int16_t>(t.width);
  picture.height = static_cast<std::int16_t>(t.height);
  picture.rowsTopFirst = !followOrigin || (t.descriptor & kOriginTop) != 0;
  if (t.kind != TargaKind::TrueColour) {
    if (!TakePalette(t, map, picture)) return 0;
    picture.depth = 8;
    picture.fetchPixel = t.pixelBytes == 1 ? FetchTargaIndex<1> : FetchTargaIndex<2>;
    picture.fetchRow = t.pixelBytes == 1 ? FetchTargaRowIndex : FetchTargaRowGreyAlpha;
  } else {
    picture.depth = 24;
    switch (t.pixelBytes) {
      case 2:
        // The row fetch reads the channels as the bit fields of 5-5-5 (the
        // top bit, alpha or nothing, dropped).
        SetChannelField(0x7C00, picture.redField);
        SetChannelField(0x03E0, picture.greenField);
        SetChannelField(0x001F, picture.blueField);
        SetFieldConversion(picture.fields, picture.blueField, picture.greenField, picture.redField);
        picture.fetchPixel = FetchTarga16;
        picture.fetchRow = FetchTargaRow16;
        break;
      case 3:
        picture.fetchPixel = FetchTargaPixel<3>;
        picture.fetchRow = FetchTargaRow24;
        break;
      default:
        picture.fetchPixel = FetchTargaPixel<4>;
        picture.fetchRow = FetchTargaRow32;
        break;
    }
  }
  picture.pixels = pixels.release();
  return 1;
}

// Detection and load share the rule: no magic number, so the fields that
// say what the picture is must hold values the format has.
bool HeaderIsTarga(const std::uint8_t* header) {
  return header[1] <= 1 && IsTakenType(header[2]) && IsTakenDepth(header[16]);
}

}  // namespace

bool IsTarga(std::FILE* stream) {
  std::uint8_t header[17];
  if (PeekStreamStart(stream, header, sizeof header) < sizeof header) return false;
  return HeaderIsTarga(header);
}

int LoadTarga(std::FILE* stream, PictureRecord& picture, TargaOrigin origin) {
  // A file whose length can be told has the rows of an uncompressed picture
  // read straight into their block, not into one buffer and copied into
  // another; any other file or stream is read whole first.
  std::uint8_t header[kHeaderSize];
  const std::int64_t length = StreamLength(stream);
  if (length >= static_cast<std::int64_t>(kHeaderSize) &&
      PeekStreamStart(stream, header, sizeof header) == sizeof header) {
    // As a read of the whole file would, refuse a file beyond the limit.
    if (static_cast<std::uint64_t>(length) > kMaxPictureBytes) return 0;
    TargaHeader t;
    if (!TakeHeader(header, static_cast<std::uint64_t>(length), t)) return 0;
    PictureBytes map(static_cast<std::size_t>(t.mapBytes));
    if (!map.empty() && !ReadStreamRange(stream, t.mapStart, map.data(), map.size())) return 0;
    MemBlock<std::uint8_t> pixels = AllocateUnfilledBlock<std::uint8_t>(t.rowsSize);
    if (!pixels) return 0;
    if (t.runLength) {
      if (!DecodeTargaRunsFromStream(stream, t.dataStart, static_cast<std::uint64_t>(length), t.pixelBytes,
                                     pixels.get(), static_cast<std::size_t>(t.rowsSize))) {
        return RefuseShort(kLineRunsEnd, "the run-length data ends before the last row");
      }
    } else if (!ReadStreamRange(stream, t.dataStart, pixels.get(), static_cast<std::size_t>(t.rowsSize))) {
      return 0;
    }
    return TakeRows(t, map.data(), std::move(pixels), origin, picture);
  }
  PictureBytes bytes;
  if (!ReadStreamBytes(stream, bytes)) return 0;
  return LoadTargaFromMemory(bytes.data(), bytes.size(), picture, origin);
}

int LoadTargaFromMemory(const std::uint8_t* data, std::size_t size, PictureRecord& picture, TargaOrigin origin) {
  TargaHeader t;
  if (size < kHeaderSize) return RefuseShort(__LINE__, "the file is shorter than its header");
  if (!TakeHeader(data, size, t)) return 0;
  ByteReader reader(data, size);
  if (!reader.Seek(static_cast<std::size_t>(t.dataStart))) return 0;
  MemBlock<std::uint8_t> pixels = AllocateUnfilledBlock<std::uint8_t>(t.rowsSize);
  if (!pixels) return 0;
  if (t.runLength) {
    const std::size_t rowsSize = static_cast<std::size_t>(t.rowsSize);
    if (DecodeTargaRuns(reader, t.pixelBytes, pixels.get(), rowsSize, 0) != rowsSize) {
      return RefuseShort(kLineRunsEnd, "the run-length data ends before the last row");
    }
  } else if (!reader.ReadBytes(pixels.get(), static_cast<std::size_t>(t.rowsSize))) {
    return 0;
  }
  return TakeRows(t, data + t.mapStart, std::move(pixels), origin, picture);
}
