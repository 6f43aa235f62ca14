#include "resio/pcx_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "exec/failure_notes.h"
#include "resio/byte_reader.h"
#include "resio/pcx_decode.h"
#include "resio/picture_rows.h"
#include "resio/reader_kernels.h"

namespace {

constexpr const char* kModule = "resio/LOADPCX";
// The positions the PCX reader's failure notes carry.
constexpr int kLineNoLineBuffer = 161;
constexpr int kLinePlaneBlock = 167;
constexpr int kLineDepth = 193;

constexpr std::size_t kHeaderSize = 128;
// A 256-colour palette: the marker byte 12, then 256 entries of 3 bytes, at
// the end of the file.
constexpr std::size_t kPaletteTrailer = 769;
constexpr std::uint8_t kPaletteMarker = 12;
// The line buffer holds as many scan lines as fit this size (at least one),
// so that the decoding runs over more than a line at a time.
constexpr std::uint64_t kLineBufferBytes = 16384;

int Refuse(int line, int condition, const std::string& reason) { return NoteFailure(kModule, line, condition, reason); }

const std::uint8_t* PlaneRow(const PictureRecord& picture, int plane, int y) {
  return picture.bitmap.planes[plane] + static_cast<std::size_t>(y) * picture.bitmap.rowBytes;
}

}  // namespace

bool IsPcx(std::FILE* stream) {
  std::uint8_t start[2];
  if (PeekStreamStart(stream, start, sizeof start) < sizeof start) return false;
  return start[0] == 10 && (start[1] == 0 || start[1] == 2 || start[1] == 3 || start[1] == 4 || start[1] == 5);
}

int LoadPcx(std::FILE* stream, PictureRecord& picture) {
  PictureBytes bytes;
  if (!ReadStreamBytes(stream, bytes)) return 0;
  return LoadPcxFromMemory(bytes.data(), bytes.size(), picture);
}

int LoadPcxFromMemory(const std::uint8_t* data, std::size_t size, PictureRecord& picture) {
  ByteReader reader(data, size);
  const std::uint8_t* header = nullptr;
  if (!reader.Take(kHeaderSize, header)) return 0;
  const unsigned bits = header[3];
  const unsigned planes = header[65];
  const std::uint16_t bytesPerLine = LoadU16LE(header + 66);
  const auto width = static_cast<std::int16_t>(LoadU16LE(header + 8) - LoadU16LE(header + 4) + 1);
  const auto height = static_cast<std::int16_t>(LoadU16LE(header + 10) - LoadU16LE(header + 6) + 1);
  const unsigned depth = bits * planes;
  picture.width = width;
  picture.height = height;
  picture.depth = static_cast<std::int16_t>(depth);
  picture.pcxBits = static_cast<std::int16_t>(bits);
  picture.pcxPlanes = static_cast<std::uint16_t>(planes);
  picture.bitmap.rowBytes = bytesPerLine;

  // Each fetch reads one layout: 1 bit in one plane, 2 packed bits in one
  // plane, 1 bit in each of four planes, 8 bits in one plane, or 8 bits in
  // each of three planes (red, green, blue) or four (the fourth, alpha,
  // dropped). Other ways of making the same depth (4 bits in one plane, 2
  // bits in two planes, ...) would be fetched as noise, so they are refused
  // with the other depths.
  int (*fetch)(ColourEntry&, const PictureRecord&, int, int) = nullptr;
  FetchRowOperation fetchRow = nullptr;
  std::uint64_t usedBytes = 0;   // bytes of a plane row that hold the width's pixels
  unsigned keptPlanes = planes;  // the planes stored in the record
  bool trueColour = false;
  if (bits == 1 && planes == 1) {
    fetch = FetchPcx1;
    fetchRow = FetchPcxRowAsStored;
    usedBytes = (static_cast<std::uint64_t>(width) + 7) / 8;
  } else if (bits == 2 && planes == 1) {
    fetch = FetchPcx2;
    fetchRow = FetchPcxRow2;
    usedBytes = (static_cast<std::uint64_t>(width) + 3) / 4;
  } else if (bits == 1 && planes == 4) {
    fetch = FetchPcxPlanes;
    fetchRow = FetchPcxRowPlanes;
    usedBytes = (static_cast<std::uint64_t>(width) + 7) / 8;
  } else if (bits == 8 && planes == 1) {
    fetch = FetchPcx8;
    fetchRow = FetchPcxRowAsStored;
    usedBytes = static_cast<std::uint64_t>(width);
  } else if (bits == 8 && (planes == 3 || planes == 4)) {
    fetch = FetchPcxRgb;
    fetchRow = FetchPcxRowRgb;
    usedBytes = static_cast<std::uint64_t>(width);
    keptPlanes = 3;
    trueColour = true;
    picture.depth = 24;
  } else {
    return Refuse(kLineDepth, kConditionRefused,
                  std::to_string(planes) + (planes == 1 ? " plane" : " planes") + " of " + std::to_string(bits) +
                      (bits == 1 ? " bit" : " bits") + (planes == 1 ? " is" : " are") + " not read");
  }
  // A picture needs at least one pixel, and its scan lines must hold its
  // width: a fetch never reads past the row it belongs to. Run-length lines
  // of a few bytes may fill any area, so the area is held to the limit.
  if (width < 1 || height < 1 || bytesPerLine < usedBytes || !FrameSizeTaken(bytesPerLine, height)) {
    return Refuse(__LINE__, kConditionRefused,
                  "a size of " + std::to_string(width) + " x " + std::to_string(height) + " with " +
                      std::to_string(bytesPerLine) + " bytes a line is not read");
  }

  // True-colour pictures have no palette.
  const unsigned paletteCount = trueColour ? 0 : 1u << depth;
  MemBlock<ColourEntry> palette = AllocateBlock<ColourEntry>(paletteCount);
  if (!palette && paletteCount) return 0;
  if (paletteCount > 16) {
    // The marker byte sits 769 bytes before the end; a file too short to
    // hold it has no palette marker to read, and that fails the load.
    if (size < kPaletteTrailer) return 0;
    if (data[size - kPaletteTrailer] == kPaletteMarker) {
      ByteReader trailer(data + size - kPaletteTrailer + 1, kPaletteTrailer - 1);
      for (unsigned i = 0; i < paletteCount; ++i) {
        const std::uint8_t* entry = nullptr;
        if (!trailer.Take(3, entry)) return 0;
        palette.get()[i] = ColourEntry{entry[0], entry[1], entry[2], 0};
      }
    }
  } else if (paletteCount > 0) {
    for (unsigned i = 0; i < paletteCount; ++i) {
      const std::uint8_t* entry = header + 16 + 3 * i;
      palette.get()[i] = ColourEntry{entry[0], entry[1], entry[2], 0};
    }
    // Writers of two-colour pictures often leave the header's colour map
    // empty, meaning black and white; two equal colours would show nothing.
    const ColourEntry& first = palette.get()[0];
    const ColourEntry& second = palette.get()[1];
    if (paletteCount == 2 && first.red == second.red && first.green == second.green && first.blue == second.blue) {
      palette.get()[0] = ColourEntry{0, 0, 0, 0};
      palette.get()[1] = ColourEntry{255, 255, 255, 0};
    }
  }

  const std::uint64_t lineLength = std::uint64_t{bytesPerLine} * planes;
  if (lineLength > kMaxPictureBytes) return Refuse(kLineNoLineBuffer, kConditionNoMemory, "its lines are too long");
  const std::uint64_t planeSize = std::uint64_t{bytesPerLine} * static_cast<std::uint64_t>(height);
  // Lines that the run-length data left in the file cannot fill fail as a
  // short file would, before the block is allocated.
  if (lineLength * static_cast<std::uint64_t>(height) > kPcxRunExpansion * reader.Remaining()) {
    return Refuse(__LINE__, kConditionShortData, "the file is shorter than its rows");
  }
  // One plane's scan lines fill its block whole (or the load fails), so
  // that block is not zero-filled; the planes of four-plane pictures take
  // only the bytes of each line that hold pixels, and the rest stays zero.
  MemBlock<std::uint8_t> block = planes == 1 ? AllocateUnfilledBlock<std::uint8_t>(planeSize)
                                             : AllocateBlock<std::uint8_t>(planeSize * keptPlanes);
  if (!block) return Refuse(kLinePlaneBlock, kConditionNoMemory, "no memory for its planes");

  PcxRunInput input;
  input.next = data + reader.position;
  input.end = data + size;
  const PcxRunDecode decode = ReaderKernelsInUse().decodePcxRuns;
  std::uint8_t* const base = block.get();
  if (planes == 1) {
    // The scan lines of one plane are the picture's rows one after another,
    // and the data is one run-length stream: it is decoded into the block
    // in one go.
    if (!decode(input, base, static_cast<std::size_t>(planeSize))) {
      return Refuse(__LINE__, kConditionShortData, "the run-length data ends before the last row");
    }
  } else {
    // Several scan lines at a time into the line buffer, then each plane's
    // part of a line to the plane's row.
    const std::size_t lines = std::max<std::size_t>(1, kLineBufferBytes / lineLength);
    std::vector<std::uint8_t> line(lines * lineLength);
    for (int y = 0; y < height;) {
      const std::size_t step = std::min<std::size_t>(lines, static_cast<std::size_t>(height - y));
      if (!decode(input, line.data(), step * lineLength)) {
        return Refuse(__LINE__, kConditionShortData, "the run-length data ends before the last row");
      }
      for (std::size_t i = 0; i < step; ++i, ++y) {
        const std::uint8_t* from = line.data() + i * lineLength;
        std::uint8_t* row = base + static_cast<std::size_t>(y) * bytesPerLine;
        for (unsigned p = 0; p < keptPlanes; ++p) {
          std::memcpy(row + p * planeSize, from + std::size_t{p} * bytesPerLine, static_cast<std::size_t>(usedBytes));
        }
      }
    }
  }

  picture.paletteCount = static_cast<std::uint16_t>(paletteCount);
  picture.palette = palette.release();
  picture.bitmap.rows = static_cast<std::uint16_t>(height);
  picture.bitmap.planeCount = static_cast<std::uint8_t>(keptPlanes);
  for (unsigned p = 0; p < keptPlanes; ++p) picture.bitmap.planes[p] = base + p * planeSize;
  block.release();
  picture.fetchPixel = fetch;
  picture.fetchRow = fetchRow;
  return 1;
}

int FetchPcx1(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const unsigned index = (PlaneRow(picture, 0, y)[x >> 3] >> (7 - (x & 7))) & 1;
  FetchPaletteEntry(out, picture, index);
  return static_cast<int>(index);
}

int FetchPcx2(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const unsigned index = (PlaneRow(picture, 0, y)[x >> 2] >> (6 - 2 * (x & 3))) & 3;
  FetchPaletteEntry(out, picture, index);
  return static_cast<int>(index);
}

int FetchPcxPlanes(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  unsigned index = 0;
  const int shift = 7 - (x & 7);
  for (int p = 0; p < picture.pcxPlanes && p < picture.bitmap.planeCount; ++p) {
    index |= ((PlaneRow(picture, p, y)[x >> 3] >> shift) & 1u) << p;
  }
  FetchPaletteEntry(out, picture, index);
  return static_cast<int>(index);
}

int FetchPcx8(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const unsigned index = PlaneRow(picture, 0, y)[x];
  FetchPaletteEntry(out, picture, index);
  return static_cast<int>(index);
}

int FetchPcxRgb(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  out.red = PlaneRow(picture, 0, y)[x];
  out.green = PlaneRow(picture, 1, y)[x];
  out.blue = PlaneRow(picture, 2, y)[x];
  return 1;
}

void FetchPcxRowRgb(std::uint8_t* row, const PictureRecord& picture, int y) {
  const std::uint8_t* red = PlaneRow(picture, 0, y);
  const std::uint8_t* green = PlaneRow(picture, 1, y);
  const std::uint8_t* blue = PlaneRow(picture, 2, y);
  for (int x = 0; x < picture.width; ++x, row += 3) {
    row[0] = blue[x];
    row[1] = green[x];
    row[2] = red[x];
  }
}

void FetchPcxRowAsStored(std::uint8_t* row, const PictureRecord& picture, int y) {
  CopyPackedRow(row, PlaneRow(picture, 0, y), picture.width, picture.depth);
}

void FetchPcxRow2(std::uint8_t* row, const PictureRecord& picture, int y) {
  const std::uint8_t* from = PlaneRow(picture, 0, y);
  const int whole = picture.width / 4;
  ReaderKernelsInUse().spreadTwoBits(row, from, static_cast<std::size_t>(whole));
  for (int x = 4 * whole; x < picture.width; ++x)
    row[x] = static_cast<std::uint8_t>((from[x >> 2] >> (6 - 2 * (x & 3))) & 3);
}

void FetchPcxRowPlanes(std::uint8_t* row, const PictureRecord& picture, int y) {
  const std::uint8_t* rows[kPlaneSlots];
  int count = 0;
  for (; count < picture.pcxPlanes && count < picture.bitmap.planeCount; ++count)
    rows[count] = PlaneRow(picture, count, y);
  PlanesToIndexRow(row, rows, count, picture.width, RowLayoutBits(picture.depth));
}
