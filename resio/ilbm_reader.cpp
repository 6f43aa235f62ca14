#include "resio/ilbm_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "exec/failure_notes.h"
#include "resio/byte_reader.h"
#include "resio/picture_rows.h"
#include "resio/reader_kernels.h"

namespace {

constexpr const char* kModule = "resio/READPICT";
// The positions the failure notes of a failed IFF walk and of a refused
// hold-and-modify depth carry.
constexpr int kLineWalkFailed = 346;
constexpr int kLineHamRefused = 338;

constexpr std::uint32_t kCamgHam = 0x0800;
constexpr std::uint32_t kCamgHalfBrite = 0x0080;
constexpr std::uint32_t kCamgHires = 0x8000;
constexpr std::uint32_t kCamgLace = 0x0004;

constexpr std::uint32_t Id(const char (&text)[5]) {
  return (std::uint32_t{static_cast<std::uint8_t>(text[0])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(text[1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(text[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(text[3])};
}
constexpr std::uint32_t kForm = Id("FORM");
constexpr std::uint32_t kList = Id("LIST");
constexpr std::uint32_t kCat = Id("CAT ");
constexpr std::uint32_t kProp = Id("PROP");
constexpr std::uint32_t kIlbm = Id("ILBM");
constexpr std::uint32_t kBmhd = Id("BMHD");
constexpr std::uint32_t kCmap = Id("CMAP");
constexpr std::uint32_t kCamg = Id("CAMG");
constexpr std::uint32_t kBody = Id("BODY");

bool IsGroup(std::uint32_t id) { return id == kForm || id == kList || id == kCat || id == kProp; }

// One level of the walk (the file, then the FORM): where it is, where it
// ends, and the chunk it is in.
struct IffLevel {
  std::int64_t position = 0;  // bytes from the start of the file
  std::int64_t end = 0;
  bool inChunk = false;
  std::uint32_t id = 0;
  std::int64_t size = 0;
  std::uint32_t type = 0;
  std::int64_t consumed = 0;
  std::int64_t dataStart = 0;  // file position of the chunk's data
};

struct IffWalk {
  ByteReader file;
  IffLevel level;
};

// Reads `count` bytes of the current chunk's data.
IlbmWalk ReadChunkData(IffWalk& walk, void* out, std::int64_t count) {
  IffLevel& level = walk.level;
  if (level.size - level.consumed < count) return IlbmWalk::ChunkTooShort;
  if (!walk.file.Seek(static_cast<std::size_t>(level.dataStart + level.consumed)) ||
      !walk.file.ReadBytes(out, static_cast<std::size_t>(count))) {
    return IlbmWalk::ReadFailed;
  }
  level.consumed += count;
  return IlbmWalk::GoOn;
}

// Moves to the next chunk of the level and reads its header.
IlbmWalk NextChunk(IffWalk& walk) {
  IffLevel& level = walk.level;
  if (level.inChunk) {
    level.position = level.dataStart + level.size + (level.size & 1);
    level.inChunk = false;
  }
  const std::int64_t left = level.end - level.position;
  if (left <= 0) return IlbmWalk::EndOfLevel;
  if (left < 8) return IlbmWalk::Malformed;
  const std::uint8_t* header = nullptr;
  if (!walk.file.Seek(static_cast<std::size_t>(level.position)) || !walk.file.Take(8, header))
    return IlbmWalk::ReadFailed;
  // Read as a little-endian signed number the identifier must be above 0:
  // its last byte is below 0x80 and it is not four zero bytes.
  if (static_cast<std::int32_t>(LoadU32LE(header)) <= 0) return IlbmWalk::Malformed;
  const auto size = static_cast<std::int32_t>(LoadU32BE(header + 4));
  if (size < 0 || size > left - 8) return IlbmWalk::Malformed;
  level.inChunk = true;
  level.id = LoadU32BE(header);
  level.size = size;
  level.type = 0;
  level.consumed = 0;
  level.dataStart = level.position + 8;
  if (IsGroup(level.id)) {
    std::uint8_t type[4];
    IlbmWalk result = ReadChunkData(walk, type, 4);
    if (result != IlbmWalk::GoOn) return result;
    level.type = LoadU32BE(type);
  }
  return IlbmWalk::GoOn;
}

std::uint16_t BmhdWidth(const IlbmProperties& p) { return LoadU16BE(p.bmhd); }
std::uint16_t BmhdHeight(const IlbmProperties& p) { return LoadU16BE(p.bmhd + 2); }
std::uint8_t BmhdPlanes(const IlbmProperties& p) { return p.bmhd[8]; }
std::uint8_t BmhdMasking(const IlbmProperties& p) { return p.bmhd[9]; }
std::uint8_t BmhdCompression(const IlbmProperties& p) { return p.bmhd[10]; }

std::size_t RowBytesFor(std::uint32_t width) { return ((width + 15) / 16) * 2; }

// Creates the block of `slots` planes for the bitmap header, not
// zero-filled: the BODY's decoding writes every byte of it.
// Pictures without pixels, of more planes than the record has slots for, or
// taller than its signed 16-bit height, are refused by this limit; planes
// that the `bodyBytes` of the BODY chunk cannot fill fail as a short BODY
// would.
IlbmWalk CreatePlanes(const IlbmProperties& properties, std::uint64_t bodyBytes, std::uint32_t slots,
                      PictureRecord& picture) {
  const std::uint32_t width = BmhdWidth(properties);
  const std::uint32_t height = BmhdHeight(properties);
  const std::uint32_t planes = BmhdPlanes(properties);
  if (width < 1 || height < 1 || planes < 1 || planes > kPlaneSlots) return IlbmWalk::RefusedByLimit;
  if (height > kMaxPictureSide || width > kMaxPictureSide || !FrameSizeTaken(width, height))
    return IlbmWalk::PictureTooLarge;
  const std::uint64_t rowBytes = RowBytesFor(width);
  const std::uint64_t planeSize = rowBytes * height;
  const std::uint64_t expansion = BmhdCompression(properties) == 0 ? 1 : kByteRunExpansion;
  if (planeSize * planes > expansion * bodyBytes) return IlbmWalk::BadData;
  if (slots < 1 || slots > kPlaneSlots) return IlbmWalk::RefusedByLimit;
  MemBlock<std::uint8_t> block = AllocateUnfilledBlock<std::uint8_t>(planeSize * slots);
  if (!block) return IlbmWalk::RefusedByLimit;
  picture.bitmap.rowBytes = static_cast<std::uint16_t>(rowBytes);
  picture.bitmap.rows = static_cast<std::uint16_t>(height);
  picture.bitmap.planeCount = static_cast<std::uint8_t>(slots);
  std::uint8_t* base = block.release();
  for (std::uint32_t i = 0; i < slots; ++i) picture.bitmap.planes[i] = base + i * planeSize;
  return IlbmWalk::GoOn;
}

void ReleasePlanes(PictureRecord& picture) {
  MemFree(picture.bitmap.planes[0]);
  for (auto& plane : picture.bitmap.planes) plane = nullptr;
  picture.bitmap.planeCount = 0;
}

void ReleasePalette(PictureRecord& picture) {
  MemFree(picture.palette);
  picture.palette = nullptr;
  picture.paletteCount = 0;
}

// A packet of ByteRun1 makes at most this many bytes.
constexpr std::size_t kLongestPacket = 128;
// Packets are copied and repeated in whole blocks of this many bytes.
constexpr std::size_t kPacketBlock = 16;

// Hold-and-modify pictures of 3 to 8 planes with a palette are turned into
// RGB planes of depth - 2 bits a channel while their BODY is decoded, a row
// at a time: the two top planes say what a pixel's value does to the colour
// of the pixel before it (every row starts from palette entry 0).
bool IsConvertedHam(const IlbmProperties& properties) {
  return properties.cmapCount > 0 && (properties.camg & kCamgHam) && BmhdPlanes(properties) >= 3 &&
         BmhdPlanes(properties) <= 8;
}

struct HamConversion {
  HamSteps steps;
  int channelPlanes = 0;
  int width = 0;
  HamScratch scratch;
};

// A value without control bits sets the palette entry, reduced to d bits a
// channel; the others set one channel to their data bits.
void PrepareHam(HamConversion& ham, const IlbmProperties& properties) {
  const int depth = BmhdPlanes(properties);
  const int d = depth - 2;
  const int shift = 8 - d;
  const unsigned upperControl = 1u << (depth - 1);
  const unsigned lowerControl = 1u << (depth - 2);
  const unsigned controlMask = upperControl | lowerControl;
  const unsigned dataMask = (1u << d) - 1;
  auto reducedEntry = [&properties, shift](unsigned index) -> std::uint32_t {
    if (index >= properties.cmapCount) return 0;
    const ColourEntry& entry = properties.cmap[index];
    return std::uint32_t{static_cast<std::uint8_t>(entry.red >> shift)} |
           std::uint32_t{static_cast<std::uint8_t>(entry.green >> shift)} << 8 |
           std::uint32_t{static_cast<std::uint8_t>(entry.blue >> shift)} << 16;
  };
  HamSteps& steps = ham.steps;
  for (unsigned value = 0; value < (1u << depth); ++value) {
    const unsigned control = value & controlMask;
    const std::uint32_t data = value & dataMask;
    if (control == 0) {
      steps.keep[value] = 0;
      steps.set[value] = reducedEntry(value);
    } else if (control == lowerControl) {
      steps.keep[value] = 0x00FFFF;
      steps.set[value] = data << 16;
    } else if (control == upperControl) {
      steps.keep[value] = 0xFFFF00;
      steps.set[value] = data;
    } else {
      steps.keep[value] = 0xFF00FF;
      steps.set[value] = data << 8;
    }
  }
  steps.depth = depth;
  steps.start = reducedEntry(0);
  ham.channelPlanes = d;
  ham.width = static_cast<int>(BmhdWidth(properties));
}

// Decodes the BODY chunk into the planes, or, for a hold-and-modify
// picture (`ham` prepared), each row's planes into a scratch row and from
// there into the RGB planes. The packed rows are read straight from the
// chunk's bytes, each bounded by what the chunk has left.
IlbmWalk DecodeBody(IffWalk& walk, const IlbmProperties& properties, HamConversion* ham, PictureRecord& picture) {
  const std::size_t rowBytes = RowBytesFor(BmhdWidth(properties));
  const std::size_t largestPackedRow = rowBytes + (rowBytes + 127) / 128;
  const unsigned compression = BmhdCompression(properties);
  const unsigned planes = BmhdPlanes(properties);
  if (compression > 1 || picture.bitmap.rowBytes != rowBytes || 2 * largestPackedRow > kIlbmBodyBuffer ||
      planes > kPlaneSlots) {
    return IlbmWalk::RefusedByLimit;
  }
  const unsigned rowPlanes = planes + (BmhdMasking(properties) == 1 ? 1 : 0);
  const unsigned rows = BmhdHeight(properties) < picture.bitmap.rows ? BmhdHeight(properties) : picture.bitmap.rows;
  IffLevel& level = walk.level;
  const std::uint8_t* chunk = walk.file.data + level.dataStart + level.consumed;
  std::size_t left = static_cast<std::size_t>(level.size - level.consumed);
  std::uint8_t scratch[kIlbmBodyBuffer];  // the mask plane's rows, dropped
  // A hold-and-modify picture's plane rows of two picture rows, with a
  // longest packet's room after the last.
  const std::size_t hamRowSize = planes * rowBytes;
  std::vector<std::uint8_t> hamRows(ham ? 2 * hamRowSize + kLongestPacket : 0);
  for (unsigned y = 0; y < rows; ++y) {
    for (unsigned p = 0; p < rowPlanes; ++p) {
      // Past a row of a plane lie its later rows, still to be decoded, so
      // the packets may be written in whole blocks past the row's end
      // except in the last row; past a scratch row lie the next planes'.
      std::uint8_t* to = scratch;
      std::size_t room = sizeof scratch;
      if (p < planes && ham) {
        const std::size_t at = (y % 2) * hamRowSize + p * rowBytes;
        to = hamRows.data() + at;
        room = hamRows.size() - at;
      } else if (p < planes) {
        to = picture.bitmap.planes[p] + y * rowBytes;
        room = (rows - y) * rowBytes;
      }
      if (compression == 0) {
        if (left < rowBytes) return IlbmWalk::BadData;
        std::memcpy(to, chunk, rowBytes);
        chunk += rowBytes;
        left -= rowBytes;
      } else {
        long used = UnpackByteRun1(chunk, left, to, rowBytes, room);
        if (used < 0) return IlbmWalk::BadData;
        chunk += used;
        left -= static_cast<std::size_t>(used);
      }
    }
    if (ham && (y % 2 == 1 || y + 1 == rows)) {
      const unsigned first = y - y % 2;
      const std::uint8_t* fileRows[2][8];
      std::uint8_t* channelRows[2][kPlaneSlots];
      for (unsigned r = 0; first + r <= y; ++r) {
        for (unsigned p = 0; p < planes; ++p) fileRows[r][p] = hamRows.data() + r * hamRowSize + p * rowBytes;
        for (int i = 0; i < 3 * ham->channelPlanes; ++i) {
          channelRows[r][i] = picture.bitmap.planes[i] + (first + r) * rowBytes;
        }
      }
      ReaderKernelsInUse().hamRows(ham->steps, fileRows, static_cast<int>(y - first + 1), ham->width, channelRows,
                                   ham->scratch);
      // The planes' block is not zero-filled: a row's last byte holds no
      // pixel when the width ends in its first half, and is cleared here.
      const std::size_t usedBytes = (static_cast<std::size_t>(BmhdWidth(properties)) + 7) / 8;
      for (unsigned r = 0; usedBytes < rowBytes && first + r <= y; ++r) {
        for (int i = 0; i < 3 * ham->channelPlanes; ++i) channelRows[r][i][rowBytes - 1] = 0;
      }
    }
  }
  level.consumed = level.size - static_cast<std::int64_t>(left);
  return IlbmWalk::GoOn;
}

// Walks the FORM's chunks up to and through the BODY.
IlbmWalk WalkForm(IffWalk& walk, IlbmProperties& properties, bool convertHam, PictureRecord& picture) {
  for (;;) {
    IlbmWalk result = NextChunk(walk);
    if (result == IlbmWalk::EndOfLevel) return IlbmWalk::BadData;  // no BODY
    if (result != IlbmWalk::GoOn) return result;
    const IffLevel& level = walk.level;
    if (level.id == kProp) return IlbmWalk::Malformed;
    if (level.id == kBmhd) {
      properties.bmhdSeen = true;
      result = ReadChunkData(walk, properties.bmhd, sizeof properties.bmhd);
    } else if (level.id == kCamg) {
      properties.camgSeen = true;
      std::uint8_t word[4];
      result = ReadChunkData(walk, word, 4);
      if (result == IlbmWalk::GoOn) properties.camg = LoadU32BE(word);
    } else if (level.id == kCmap) {
      std::int64_t count = level.size / 3;
      if (count > 256) count = 256;
      std::uint8_t entries[256 * 3];
      result = ReadChunkData(walk, entries, count * 3);
      if (result == IlbmWalk::GoOn) {
        for (std::int64_t i = 0; i < count; ++i) {
          properties.cmap[i] = ColourEntry{entries[3 * i], entries[3 * i + 1], entries[3 * i + 2], 0};
        }
        properties.cmapCount = static_cast<std::uint16_t>(count);
      }
    } else if (level.id == kBody) {
      if (!properties.bmhdSeen) return IlbmWalk::BadData;
      // A second BODY cannot occur: the first one ends the walk.
      const IffLevel& body = walk.level;
      const std::uint64_t inFile =
          walk.file.size - std::min<std::uint64_t>(walk.file.size, body.dataStart + body.consumed);
      const std::uint64_t bodyBytes = std::min<std::uint64_t>(body.size - body.consumed, inFile);
      HamConversion ham;
      const bool converting = convertHam && IsConvertedHam(properties);
      if (converting) PrepareHam(ham, properties);
      const std::uint32_t slots = converting ? 3 * ham.channelPlanes : BmhdPlanes(properties);
      result = CreatePlanes(properties, bodyBytes, slots, picture);
      if (result == IlbmWalk::GoOn) result = DecodeBody(walk, properties, converting ? &ham : nullptr, picture);
      return result == IlbmWalk::GoOn ? IlbmWalk::PictureRead : result;
    }
    if (result != IlbmWalk::GoOn) return result;
  }
}

IlbmWalk WalkIlbm(const std::uint8_t* data, std::size_t size, IlbmProperties& properties, bool convertHam,
                  PictureRecord& picture) {
  if (size < 8) return IlbmWalk::NotIff;
  IffWalk walk;
  walk.file = ByteReader(data, size);
  walk.level.end = static_cast<std::int64_t>(size);
  IlbmWalk result = NextChunk(walk);
  if (result != IlbmWalk::GoOn) return result;
  if (walk.level.id != kForm && walk.level.id != kList && walk.level.id != kCat) return IlbmWalk::NotIff;
  // Only a FORM of type ILBM at the start is a picture of ours.
  if (walk.level.id != kForm || walk.level.type != kIlbm) return IlbmWalk::NotIff;
  IffLevel form;
  form.position = walk.level.dataStart + walk.level.consumed;
  form.end = walk.level.dataStart + walk.level.size;
  if (form.end > static_cast<std::int64_t>(size) || (form.end & 1)) return IlbmWalk::Malformed;
  walk.level = form;
  return WalkForm(walk, properties, convertHam, picture);
}

// Bit i of the value of pixel (x, y) over `count` planes starting at `planes`.
unsigned PlaneValue(std::uint8_t* const* planes, int count, std::size_t offset, int shift) {
  unsigned value = 0;
  for (int i = 0; i < count; ++i) value |= ((planes[i][offset] >> shift) & 1u) << i;
  return value;
}

}  // namespace

const char* IlbmWalkText(IlbmWalk result) {
  switch (result) {
    case IlbmWalk::GoOn: return "go on";
    case IlbmWalk::EndOfLevel: return "end of the level";
    case IlbmWalk::PictureRead: return "picture read";
    case IlbmWalk::ReadFailed: return "read failure";
    case IlbmWalk::NotIff: return "not an IFF file";
    case IlbmWalk::RefusedByLimit: return "picture refused by a limit";
    case IlbmWalk::BadData: return "picture data missing or bad";
    case IlbmWalk::ChunkTooShort: return "chunk shorter than a read needs";
    case IlbmWalk::Malformed: return "malformed structure";
    case IlbmWalk::PictureTooLarge: return "picture larger than the frame limit";
  }
  return "";
}

bool IsIlbm(std::FILE* stream) {
  std::uint8_t start[12];
  if (PeekStreamStart(stream, start, sizeof start) < sizeof start) return false;
  return std::memcmp(start, "FORM", 4) == 0 && std::memcmp(start + 8, "ILBM", 4) == 0;
}

int LoadIlbm(std::FILE* stream, PictureRecord& picture) {
  PictureBytes bytes;
  if (!ReadStreamBytes(stream, bytes)) return 0;
  return LoadIlbmFromMemory(bytes.data(), bytes.size(), picture);
}

long UnpackByteRun1(const std::uint8_t* packed, std::size_t available, std::uint8_t* row, std::size_t rowBytes,
                    std::size_t room) {
  std::size_t in = 0;
  std::size_t out = 0;
  // While a whole longest packet fits both the data and the room, each
  // packet is copied or repeated in whole blocks of 16 bytes. The bytes a
  // block writes past the packet lie in the row or its room, and the next
  // packets, or the room's owner, write them again; the row itself is still
  // filled exactly.
  while (out < rowBytes && room - out >= kLongestPacket && available - in > kLongestPacket) {
    const unsigned control = packed[in];
    if (control < 128) {
      const std::size_t count = control + 1;
      if (count > rowBytes - out) return -1;
      const std::uint8_t* from = packed + in + 1;
      std::memcpy(row + out, from, kPacketBlock);
      for (std::size_t k = kPacketBlock; k < count; k += kPacketBlock) {
        std::memcpy(row + out + k, from + k, kPacketBlock);
      }
      in += count + 1;
      out += count;
    } else if (control > 128) {
      const std::size_t count = 257 - control;
      if (count > rowBytes - out) return -1;
      std::uint8_t block[kPacketBlock];
      std::memset(block, packed[in + 1], kPacketBlock);
      for (std::size_t k = 0; k < count; k += kPacketBlock) std::memcpy(row + out + k, block, kPacketBlock);
      in += 2;
      out += count;
    } else {
      in += 1;  // 128 is no packet
    }
  }
  while (out < rowBytes) {
    if (in >= available) return -1;
    const auto control = static_cast<std::int8_t>(packed[in++]);
    if (control >= 0) {
      const std::size_t count = static_cast<std::size_t>(control) + 1;
      if (count > available - in || count > rowBytes - out) return -1;
      std::memcpy(row + out, packed + in, count);
      in += count;
      out += count;
    } else if (control != -128) {
      const std::size_t count = static_cast<std::size_t>(1 - control);
      if (in >= available || count > rowBytes - out) return -1;
      std::memset(row + out, packed[in++], count);
      out += count;
    }
  }
  return static_cast<long>(in);
}

namespace {

// ReadIlbmPicture, turning hold-and-modify pictures into RGB planes when
// `convertHam` is set.
int ReadIlbm(const std::uint8_t* data, std::size_t size, PictureRecord& picture, IlbmWalk* walkResult,
             bool convertHam) {
  IlbmProperties properties;
  const IlbmWalk result = WalkIlbm(data, size, properties, convertHam, picture);
  if (walkResult) *walkResult = result;
  if (result != IlbmWalk::PictureRead) {
    ReleasePlanes(picture);
    return NoteFailure(kModule, kLineWalkFailed, kConditionIlbmWalk, IlbmWalkText(result));
  }
  picture.width = static_cast<std::int16_t>(BmhdWidth(properties));
  picture.height = static_cast<std::int16_t>(BmhdHeight(properties));
  picture.depth = BmhdPlanes(properties);
  picture.mode = static_cast<std::int32_t>(properties.camg);
  if (properties.cmapCount > 0) {
    MemBlock<ColourEntry> palette = AllocateBlock<ColourEntry>(properties.cmapCount);
    if (!palette) {
      ReleasePlanes(picture);
      return 0;
    }
    std::memcpy(palette.get(), properties.cmap, properties.cmapCount * sizeof(ColourEntry));
    picture.palette = palette.release();
    picture.paletteCount = properties.cmapCount;
  }
  const bool hires = properties.camg & kCamgHires;
  const bool lace = properties.camg & kCamgLace;
  picture.aspect = hires == lace ? 1.0 : (hires ? 2.0 : 0.5);
  return 1;
}

// The record of RGB planes, `channelPlanes` a channel, red's first.
void SetRgbPlanes(PictureRecord& picture, int channelPlanes) {
  picture.channelPlanes = static_cast<std::int16_t>(channelPlanes);
  picture.channelShift = static_cast<std::int16_t>(8 - channelPlanes);
  picture.channelUnit = static_cast<std::int16_t>(1 << picture.channelShift);
  picture.redPlanes = &picture.bitmap.planes[0];
  picture.greenPlanes = &picture.bitmap.planes[channelPlanes];
  picture.bluePlanes = &picture.bitmap.planes[2 * channelPlanes];
  picture.fetchPixel = FetchPlanarRgb;
}

// The record of a hold-and-modify picture whose planes are RGB planes now.
void SetConvertedHam(PictureRecord& picture) {
  ReleasePalette(picture);
  SetRgbPlanes(picture, picture.depth - 2);
  // Its fetch delivers true colour, so the picture says so.
  picture.depth = 24;
  picture.fetchRow = FetchPlanarRgbRow;
}

}  // namespace

int ReadIlbmPicture(const std::uint8_t* data, std::size_t size, PictureRecord& picture, IlbmWalk* walkResult) {
  return ReadIlbm(data, size, picture, walkResult, false);
}

int LoadIlbmFromMemory(const std::uint8_t* data, std::size_t size, PictureRecord& picture) {
  if (!ReadIlbm(data, size, picture, nullptr, true)) return 0;
  if (picture.paletteCount == 0) {
    // Without a palette the planes hold red, green and blue, least
    // significant plane first; planes beyond eight a channel (the alpha
    // planes of a 32-plane picture) are not part of the colour.
    int channelPlanes = picture.depth / 3;
    if (channelPlanes > 8) channelPlanes = 8;
    SetRgbPlanes(picture, channelPlanes);
    // A picture of eight planes or fewer is fetched into an index layout.
    if (RowLayoutBits(picture.depth) == 24 && channelPlanes > 0) picture.fetchRow = FetchPlanarRgbRow;
  } else if (picture.mode & kCamgHam) {
    // Hold-and-modify needs two control planes and at least one data plane,
    // and at most eight planes so that each channel fits a byte.
    if (picture.depth < 3 || picture.depth > 8) {
      const int planes = picture.depth;
      ReleasePalette(picture);
      ReleasePlanes(picture);
      return NoteFailure(kModule, kLineHamRefused, kConditionRefused,
                         "hold-and-modify pictures of " + std::to_string(planes) + " planes are not read");
    }
    SetConvertedHam(picture);
  } else if (picture.mode & kCamgHalfBrite) {
    picture.fetchPixel = FetchHalfBrite;
  } else {
    picture.fetchPixel = FetchPlanarIndex;
  }
  // Both give the planes' value as the index; deeper indexed pictures are
  // fetched in colours, pixel by pixel.
  if (!picture.fetchRow && picture.paletteCount > 0 && picture.depth <= 8) picture.fetchRow = FetchPlanarIndexRow;
  return 1;
}

int FetchPlanarIndex(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const std::size_t offset = static_cast<std::size_t>(y) * picture.bitmap.rowBytes + (x >> 3);
  const unsigned value = PlaneValue(picture.bitmap.planes, picture.bitmap.planeCount, offset, 7 - (x & 7));
  FetchPaletteEntry(out, picture, value);
  return static_cast<int>(value);
}

int FetchHalfBrite(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const std::size_t offset = static_cast<std::size_t>(y) * picture.bitmap.rowBytes + (x >> 3);
  const unsigned value = PlaneValue(picture.bitmap.planes, picture.bitmap.planeCount, offset, 7 - (x & 7));
  // A value with bit 5 set shows entry value mod 32 at half intensity,
  // unless the palette itself holds an entry for it: a file that stores all
  // 64 colours says how the upper half is meant to look.
  if ((value & 32) && value >= picture.paletteCount) {
    FetchPaletteEntry(out, picture, value % 32);
    out.red >>= 1;
    out.green >>= 1;
    out.blue >>= 1;
  } else {
    FetchPaletteEntry(out, picture, value);
  }
  return static_cast<int>(value);
}

int FetchPlanarRgb(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const std::size_t offset = static_cast<std::size_t>(y) * picture.bitmap.rowBytes + (x >> 3);
  const int bit = 7 - (x & 7);
  const int count = picture.channelPlanes;
  const int shift = picture.channelShift;
  out.red = static_cast<std::uint8_t>(PlaneValue(picture.redPlanes, count, offset, bit) << shift);
  out.green = static_cast<std::uint8_t>(PlaneValue(picture.greenPlanes, count, offset, bit) << shift);
  out.blue = static_cast<std::uint8_t>(PlaneValue(picture.bluePlanes, count, offset, bit) << shift);
  return 1;
}

namespace {

// The plane rows of picture row y.
void PlaneRows(std::uint8_t* const* planes, int count, const PictureRecord& picture, int y, const std::uint8_t** rows) {
  const std::size_t offset = static_cast<std::size_t>(y) * picture.bitmap.rowBytes;
  for (int i = 0; i < count; ++i) rows[i] = planes[i] + offset;
}

}  // namespace

void FetchPlanarIndexRow(std::uint8_t* row, const PictureRecord& picture, int y) {
  const std::uint8_t* rows[kPlaneSlots];
  const int count = picture.bitmap.planeCount;
  PlaneRows(picture.bitmap.planes, count, picture, y, rows);
  PlanesToIndexRow(row, rows, count, picture.width, RowLayoutBits(picture.depth));
}

void FetchPlanarRgbRow(std::uint8_t* row, const PictureRecord& picture, int y) {
  const std::uint8_t* red[8];
  const std::uint8_t* green[8];
  const std::uint8_t* blue[8];
  const int count = picture.channelPlanes;
  PlaneRows(picture.redPlanes, count, picture, y, red);
  PlaneRows(picture.greenPlanes, count, picture, y, green);
  PlaneRows(picture.bluePlanes, count, picture, y, blue);
  ReaderKernelsInUse().planesToBgr(row, red, green, blue, count, picture.width);
}
