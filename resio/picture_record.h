// The picture record the loaders fill and the consumers read, and what the
// readers share: the blocks they allocate, the palette lookup, the fetch of
// true-colour pictures and the reading of a stream's bytes. Below both the
// front end (resio/picture.h) and the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "exec/memory.h"
#include "resio/limits.h"

// One palette entry or one fetched pixel. The spare byte carries no meaning.
struct ColourEntry {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  std::uint8_t spare;
};

inline constexpr int kPlaneSlots = 32;

// A picture stored as separate bit planes, plane i holding bit i of every
// pixel's value. All planes live in one zero-filled block: planes[0] is its
// start and plane i follows plane i - 1 directly. Row r of a plane starts at
// r * rowBytes; the leftmost pixel of a byte is its most significant bit
// (PCX pictures of 2 and 8 bits keep packed pixels in plane 0). For BMP
// pictures rowBytes is the stride of the `pixels` rows instead.
struct PlanarBitmap {
  std::uint16_t rowBytes;
  std::uint16_t rows;
  std::uint8_t flags;  // always 0
  std::uint8_t planeCount;
  std::uint8_t* planes[kPlaneSlots];
};

struct PictureRecord;

// Reads pixel (x, y): x counts columns from 0 at the left, y rows from 0 at
// the top, whatever order the file stores rows in. Fills red, green and blue
// of `out`. Indexed pictures return the palette index and fill `out` with
// that entry; true-colour fetches return 1.
using FetchPixelOperation = int (*)(ColourEntry& out, const PictureRecord& picture, int x, int y);

// Writes row y (0 = the top) whole into `row`, in the layout of
// resio/picture_rows.h: exactly the pixels FetchPixelOperation gives.
using FetchRowOperation = void (*)(std::uint8_t* row, const PictureRecord& picture, int y);

// Which stored row of a Targa picture is its top one: the one the origin
// bits of its header say (the format's rule, and the default), or the first
// stored row whatever they say, for writers that store their rows top first
// and declare otherwise (a right-to-left bit is then not followed either).
enum class TargaOrigin { File, Top };

// What a load may be told beyond the file's name.
struct PictureLoadOptions {
  TargaOrigin targaOrigin = TargaOrigin::File;
  // The picture becomes a frame buffer (resio/delta_file.h): a reader whose
  // stored rows are already the frame's rows reads them into a block with
  // room in front for the frame's header and colour table (`frameRoom`), so
  // the frame takes the block over instead of copying the rows.
  bool rowsForFrame = false;
};

// The room a frame buffer keeps in front of its pixel rows for a depth: the
// 40-byte info header and a colour table of 2^depth entries up to 8 bits.
inline constexpr std::uint32_t FrameRoomBytes(unsigned depth) { return 40 + (depth <= 8 ? 4u << depth : 0u); }

// Format codes (`format`).
inline constexpr std::int32_t kFormatIlbm = 1;
inline constexpr std::int32_t kFormatTarga = 3;
inline constexpr std::int32_t kFormatBmp = 4;
inline constexpr std::int32_t kFormatTiff = 5;
inline constexpr std::int32_t kFormatPng = 6;
inline constexpr std::int32_t kFormatPcx = 101;

// What a load came to (the out-value of LoadPicture); the values are the
// load's status numbers.
enum class PictureLoad : int {
  Ok = 0,
  Failed = 2058,  // format not recognised, the reader failed, or no memory for the record
  NoFile = 2066,  // no file name given, or the file cannot be found or opened
};

// Condition numbers the picture readers note.
inline constexpr int kConditionRefused = 2026;    // format or variant not taken
inline constexpr int kConditionIlbmWalk = 2044;   // the IFF walk of an ILBM failed
inline constexpr int kConditionNoMemory = 2058;   // no memory for a buffer
inline constexpr int kConditionShortData = 2060;  // stated data shorter than the picture
inline constexpr int kConditionNoFile = 2066;     // no file name / file not found

// Where one colour channel lies in the stored pixels of a BMP picture of 16
// or 32 bits or a Targa picture of 15 or 16 (its bit field), and what each
// value of it gives as 8 bits.
struct ChannelField {
  std::uint32_t mask;
  std::uint8_t shift;       // the position of the mask's lowest bit
  std::uint8_t drop;        // low bits dropped from a field wider than 8 bits
  std::uint8_t scale[256];  // the field's value (at most 8 bits) as 8 bits
};

// The three fields of a picture as the row conversions take them
// (resio/true_colour_rows.h). Each bit of a channel's byte comes from one
// stored bit or is 0, so a stored pixel's bytes give their parts of the
// channels apart, OR-ed together: `byteParts[k][b]` is what byte k of value b
// gives, blue | green << 8 | red << 16. The shifts give the same by
// arithmetic, for the vector forms: a channel is ((pixel & mask) >> right)
// shifted left by `left`, OR its own top bits shifted right by `repeat`
// (16 when none).
struct FieldConversion {
  std::uint32_t mask[3];  // blue, green, red
  std::uint8_t right[3];
  std::uint8_t left[3];
  std::uint8_t repeat[3];
  std::uint32_t byteParts[4][256];
};

// The decoded picture. Created zero-filled, so every field a reader does not
// set is 0. The record owns the plane block, `pixels`, `palette` and `rgb`;
// FreePicture releases them with the record. It holds no open file.
struct PictureRecord {
  char name[256];  // the file name as passed to LoadPicture, at most 255 characters
  std::int16_t width;
  std::int16_t height;
  std::int16_t
      depth;      // bits per pixel as the file states it; 24 for every true-colour picture (HAM, BMP of 16 and 32 bits)
  double aspect;  // height of one pixel divided by its width; 0 when the format says nothing
  FetchPixelOperation fetchPixel;
  FetchRowOperation fetchRow;  // null: rows are fetched pixel by pixel (FetchRow)
  std::int32_t format;
  std::int32_t mode;  // BMP compression code or ILBM display-mode word
  PlanarBitmap bitmap;
  ColourEntry* rgb;  // width * height entries, top row first (true-colour pictures)
  // RGB planar pictures (deep ILBM, converted HAM): each channel's planes,
  // least significant first, filling the top channelPlanes bits of a byte.
  std::int16_t channelPlanes;
  std::uint8_t** redPlanes;
  std::uint8_t** greenPlanes;
  std::uint8_t** bluePlanes;
  std::int16_t channelShift;  // 8 - channelPlanes
  std::int16_t channelUnit;   // 1 << channelShift
  std::uint16_t paletteCount;
  ColourEntry* palette;
  std::uint8_t* pixels;  // BMP and Targa pixel rows as the file stores them
  // Bytes of the block of `pixels` in front of them: 0, or for rows read for
  // a frame (PictureLoadOptions::rowsForFrame) FrameRoomBytes(depth), the
  // rows then being the frame's rows, bottom row first, padding and all.
  std::uint32_t frameRoom;
  bool rowsTopFirst;      // BMP and Targa: rows stored top row first (else bottom row first)
  ChannelField redField;  // BMP pictures of 16 and 32 bits, Targa of 15 and 16
  ChannelField greenField;
  ChannelField blueField;
  FieldConversion fields;    // the same fields for the row fetch
  std::uint32_t packedSize;  // byte count of BMP run-length data
  std::int16_t pcxBits;      // PCX bits per pixel per plane
  std::uint16_t pcxPlanes;   // PCX plane count
};

// Releases the plane block, pixels, palette, rgb and the record. Null is
// accepted and ignored.
void FreePicture(PictureRecord* picture);

struct PictureDeleter {
  void operator()(PictureRecord* picture) const { FreePicture(picture); }
};
using PictureHandle = std::unique_ptr<PictureRecord, PictureDeleter>;

// Reads pixel (x, y) through the picture's own fetch. A position outside the
// picture, or a record without a fetch, gives black and returns 0.
// Inline, since a consumer calls it once for every pixel.
inline int FetchPixel(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  if (!picture.fetchPixel || x < 0 || y < 0 || x >= picture.width || y >= picture.height) {
    out.red = out.green = out.blue = 0;
    return 0;
  }
  return picture.fetchPixel(out, picture, x, y);
}

// The fetch shared by true-colour readers: out = rgb[y * width + x] (all
// four bytes); returns 1.
int FetchFromRgb(ColourEntry& out, const PictureRecord& picture, int x, int y);
// Its row fetch: blue, green, red of each entry of row y.
void FetchRgbRow(std::uint8_t* row, const PictureRecord& picture, int y);

// Palette lookup used by every indexed fetch: an index at or beyond
// paletteCount (files may use more values than their palette holds) yields
// black instead of reading outside the palette.
inline void FetchPaletteEntry(ColourEntry& out, const PictureRecord& picture, unsigned index) {
  if (index < picture.paletteCount) {
    out = picture.palette[index];
  } else {
    out.red = out.green = out.blue = 0;
    out.spare = 0;
  }
}

struct MemBlockFreer {
  void operator()(void* block) const { MemFree(block); }
};
template <typename T>
using MemBlock = std::unique_ptr<T, MemBlockFreer>;

// A zero-filled block of `count` values from MemAlloc, or null when the size
// does not fit kMaxPictureBytes or there is no memory for it.
template <typename T>
MemBlock<T> AllocateBlock(std::uint64_t count) {
  if (count > kMaxPictureBytes / sizeof(T)) return MemBlock<T>();
  return MemBlock<T>(static_cast<T*>(MemAlloc(static_cast<std::size_t>(count * sizeof(T)))));
}

// The same block left unfilled, for a reader that fills every value.
template <typename T>
MemBlock<T> AllocateUnfilledBlock(std::uint64_t count) {
  if (count > kMaxPictureBytes / sizeof(T)) return MemBlock<T>();
  return MemBlock<T>(static_cast<T*>(MemAllocUnfilled(static_cast<std::size_t>(count * sizeof(T)))));
}

// Reads up to `count` bytes from the start of an open stream into `out` and
// rewinds it to the start. Gives the number of bytes read. The detections
// use it.
std::size_t PeekStreamStart(std::FILE* stream, std::uint8_t* out, std::size_t count);

// An allocator whose new elements are left unfilled: a buffer that a read
// fills whole is not zero-filled first.
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <typename U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// The bytes of a file as a reader holds them.
using PictureBytes = std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>>;

// The length of a stream that can tell it (a seekable one), or -1. Leaves
// the stream at its start.
std::int64_t StreamLength(std::FILE* stream);

// Reads `count` bytes from `offset` on into `out` and rewinds the stream to
// its start. False when they are not all there.
bool ReadStreamRange(std::FILE* stream, std::uint64_t offset, std::uint8_t* out, std::size_t count);

// Reads the whole of an open stream from its start into `bytes`. Gives false
// when the stream cannot be read or is larger than kMaxPictureBytes.
bool ReadStreamBytes(std::FILE* stream, PictureBytes& bytes);
