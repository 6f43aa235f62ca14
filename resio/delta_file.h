// The delta file: a "VORK" form holding the version (RVRS), header (RHDR),
// palette (RPAL) and key frame (RKEY) chunks and then one delta chunk (RDLT)
// for every later frame plus a closing delta back to the key frame. This
// module holds the frame buffer record `Dib`, the writers of the fixed
// chunks, and the reading side shared by the player and the deconverter: the
// chunk readers, the key frame image, the in-memory delta stream and the
// application of one frame of delta records to a frame buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "resio/kxiff.h"
#include "resio/limits.h"

inline constexpr std::uint32_t kIdRvrs = HunkId("RVRS");
inline constexpr std::uint32_t kIdRhdr = HunkId("RHDR");
inline constexpr std::uint32_t kIdRpal = HunkId("RPAL");
inline constexpr std::uint32_t kIdRkey = HunkId("RKEY");
inline constexpr std::uint32_t kIdRdlt = HunkId("RDLT");

inline constexpr std::size_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
inline constexpr std::size_t kFileHeaderSize = 14;  // BMP file header
inline constexpr std::size_t kVersionChunkSize = 16;
inline constexpr std::size_t kHeaderChunkSize = 96;
inline constexpr std::size_t kPaletteChunkSize = 1028;

// The delta types: the record unit of a delta file as its header chunk
// stores it (0, 1, 2), and 3 for an animation that is no delta file (the
// converter's FLI output, an FLI/FLC file the player plays). The converter's
// type list and dlt pack give the same numbers.
enum DeltaType : int {
  kByteDelta = 0,
  kWordDelta = 1,
  kDWordDelta = 2,
  kFliDelta = 3,
};

// The unit size in bytes of a delta type as the header chunk stores it:
// 1 for "Byte Delta", 2 for "Word Delta", 4 for "DWord Delta", and 0 for
// any other value.
unsigned DeltaUnitSize(std::uint32_t deltaType);

// ---------------------------------------------------------------------------
// Frame buffer

// One frame as a device-independent bitmap: `bmi` is the one block holding
// the 40-byte info header, the colour table (2^depth entries of blue, green,
// red, 0; none for depth 24) and the pixel array, rows bottom row first;
// `bmp` points at the pixel array inside it and `stride` is the byte length
// of a row, a multiple of 4. `imageSize` is height x stride, the length of
// the pixel array, kept so that every access can be checked against it.
// Move-only: the pixel pointer stays valid when the record moves. The block
// comes from the memory module (exec/memory.h), so that a picture's rows
// read in place can become a frame's block without a copy (AdoptDibBlock).
struct DibBlockFreer {
  void operator()(std::uint8_t* block) const;
};
struct Dib {
  std::unique_ptr<std::uint8_t[], DibBlockFreer> bmi;
  std::uint8_t* bmp = nullptr;
  std::uint32_t stride = 0;
  std::size_t imageSize = 0;
  std::size_t blockSize = 0;  // 40 + 4 x colours + imageSize
};

// ((width x depth + 31) div 32) x 4, in 64 bits.
std::uint64_t DibStride(std::uint64_t width, unsigned depth);
// Number of colour-table entries of a depth: 2, 16, 256 for 1, 4, 8; else 0.
unsigned DibColourCount(unsigned depth);

// Builds a zero-filled frame buffer with its info header filled in (size
// 40, width, height, planes 1, depth, compression 0, the rest 0). Gives
// false, leaving `dib` empty, for a depth other than 1, 4, 8 or 24, a
// negative width or height, a block over kMaxDibBlock, or no memory.
bool AllocateDib(Dib& dib, std::int32_t width, std::int32_t height, unsigned depth);
// The same for a caller that fills the first `rowBytes` (at most the stride)
// of every row itself: only the header, the colour table and the rest of
// each row are zero-filled, so a frame built row by row is written once.
bool AllocateDibForRows(Dib& dib, std::int32_t width, std::int32_t height, unsigned depth, std::size_t rowBytes);
// Bytes in front of a frame buffer's pixel array: the info header and the
// colour table of a depth.
std::size_t DibHeaderBytes(unsigned depth);
// Makes a frame buffer of a block from MemAlloc/MemAllocUnfilled whose
// first DibHeaderBytes(depth) bytes are room for the header and colour table
// and whose rest holds the pixel array, filled by the caller (the bits of
// each row past its last pixel zero). Writes the header, clears the colour
// table and takes the block. False, leaving `dib` empty and the block with
// the caller, for a size or depth AllocateDib refuses.
bool AdoptDibBlock(Dib& dib, std::uint8_t*& block, std::int32_t width, std::int32_t height, unsigned depth);
// Releases the block and leaves the record empty; an empty record is left alone.
void FreeDib(Dib& dib);

// Fields of the info header of a frame buffer that holds one.
std::int32_t DibWidth(const Dib& dib);
std::int32_t DibHeight(const Dib& dib);
unsigned DibDepth(const Dib& dib);
// The colour table, right after the info header.
std::uint8_t* DibColourTable(const Dib& dib);

// ---------------------------------------------------------------------------
// Writing the fixed chunks (each opened and closed with its own HunkState)

// Which step of a chunk write failed, so the caller can show its own text.
// Each writer asks `prompt` on a full disk (CheckedWrite).
enum class ChunkWrite { Ok, OpenFailed, DataFailed, CloseFailed };

// RVRS: "WIND", 1, 0, 1.
ChunkWrite WriteVersionChunk(std::FILE* stream, DiskFullPrompt* prompt = nullptr);
// RHDR: "DBMP", the delta type, width and height of the first frame cut to
// 16 bits, planes 1, depth 8 (always), 80 zero bytes.
ChunkWrite WriteHeaderChunk(std::FILE* stream, std::uint32_t deltaType, const Dib& first,
                            DiskFullPrompt* prompt = nullptr);
// RPAL: the count 256 as u32, then 256 entries: the first frame's colour
// table, zero entries after it (all zero for depth 24).
ChunkWrite WritePaletteChunk(std::FILE* stream, const Dib& first, DiskFullPrompt* prompt = nullptr);
// RKEY: the first frame as a BMP file image: 14-byte file header, the info
// header, the colour table, then one write of `stride` bytes per row.
ChunkWrite WriteKeyFrameChunk(std::FILE* stream, const Dib& first, DiskFullPrompt* prompt = nullptr);

// ---------------------------------------------------------------------------
// Reading

// The payloads of the version and header chunks as read; only the delta
// type (u32 at offset 4 of the header chunk) is interpreted.
struct DeltaVersion {
  std::array<std::uint8_t, kVersionChunkSize> raw{};
};
struct DeltaHeader {
  std::array<std::uint8_t, kHeaderChunkSize> raw{};
  std::uint32_t deltaType = 0;
};
// Read the 16 or 96 payload bytes; false when they cannot be read.
bool ReadVersionChunk(std::FILE* stream, DeltaVersion& version);
bool ReadHeaderChunk(std::FILE* stream, DeltaHeader& header);

// Which key frame depths a reader takes: the player plays 1, 4, 8 and 24
// bits a pixel, the deconverter writes 8-bit pictures only.
enum class KeyFrameDepths { PlayerDepths, EightBitOnly };

enum class KeyFrameRead {
  Ok,
  ReadFailed,  // file header, info header, a colour entry or a row is missing
  NotBitmap,   // no "BM" at the start
  BadDepth,    // a depth the reader does not take
  NoMemory,    // the frame cannot be laid out (negative or oversized) or allocated
};

// Reads the key frame's BMP image from the current position into a new
// frame buffer: "BM" file header, 40-byte info header, 2^depth colour
// entries, height rows of stride bytes. The file size and pixel offset of
// the BMP header are not used. `available` is the number of bytes that may
// belong to the image (the chunk's size); an image that claims more is a
// ReadFailed before anything is allocated. The 14 bytes of the BMP file
// header are copied to *fileHeader when it is given.
KeyFrameRead ReadKeyFrameImage(std::FILE* stream, std::uint64_t available, KeyFrameDepths depths, Dib& dib,
                               std::array<std::uint8_t, kFileHeaderSize>* fileHeader);

// The records of every delta chunk of a file, one after the other, each
// chunk's records through its terminator (never the pad byte of an odd
// payload). `bytes` is allocated once, to the room the key frame leaves in
// the file; `fill` bytes of it are valid; `pos` is the read position.
struct DeltaStream {
  std::vector<std::uint8_t> bytes;  // holds `fill` bytes; room reserved up front
  std::size_t capacity = 0;         // the room: what the file can hold after the key frame
  std::size_t fill = 0;
  std::size_t pos = 0;
};

// Replaces the stream by an empty one with room for `capacity` bytes;
// false when there is no memory for it. A large room is backed by huge
// pages where the system has them (AdviseHugePages, exec/memory.h).
bool ReserveDeltaStream(DeltaStream& stream, std::uint64_t capacity);

enum class DeltaChunkRead {
  Ok,
  ReadFailed,  // fewer payload bytes than the chunk's size
  Damaged,     // no terminator inside the chunk, a record cut by its end, or no room
};

// Reads the payload of the delta chunk whose header is given (the stream at
// its first payload byte) and appends its records through the terminator to
// the stream. `unit` is the record unit of the file (1, 2 or 4). The record
// values are not checked here; ApplyDeltaFrame checks each against the frame.
DeltaChunkRead AppendDeltaChunk(std::FILE* file, const HunkHeader& header, unsigned unit, DeltaStream& stream);

enum class DeltaApply {
  FrameDone,  // a terminator was reached: the buffer holds the next frame
  StreamEnd,  // the stream ended before the terminator (or at its very end)
  BadRecord,  // a record reaches outside the pixel array; nothing of it applied
};

// Applies the records from stream.pos up to and including the next
// terminator, moving pos past them (to the end of the stream on StreamEnd), to the pixel array of `dib`, for units of
// 1, 2 or 4 bytes. Every record is checked whole before it is applied: one that would run past the pixel array gives
// BadRecord, one cut off by the end of the stream gives StreamEnd, and in both cases nothing of that record is stored.
// When `written` is given it receives the part of the pixel array that the
// applied records wrote.
struct WrittenArea;
DeltaApply ApplyDeltaFrame(DeltaStream& stream, Dib& dib, unsigned unit, WrittenArea* written = nullptr);

// The part of a pixel array that records wrote, in the array's own terms:
// stored rows (0 = the first stored row, the bottom line of the picture)
// and byte columns within a row. Empty (firstRow > lastRow) when nothing was
// written.
struct WrittenArea {
  std::size_t firstRow = SIZE_MAX;
  std::size_t lastRow = 0;
  std::size_t firstColumn = SIZE_MAX;
  std::size_t lastColumn = 0;
  bool Empty() const { return firstRow > lastRow; }
  // Adds `length` (at least 1) bytes from byte `start` of an array of rows
  // of `stride` bytes.
  void Add(std::size_t start, std::size_t length, std::size_t stride);
};

// One record of the stream as it stands there, for tools that inspect a
// file record by record: where it starts in the stream, its unit count and
// its unit offset. The data follows at start + 8.
struct DeltaRecordView {
  std::size_t start = 0;
  std::uint32_t count = 0;
  std::uint32_t offset = 0;
};

enum class DeltaRecordStep {
  Record,      // a record with its data whole in the stream
  Terminator,  // the zero count that ends a frame
  StreamEnd,   // the stream ends at pos or inside the record
};

// Reads the record or terminator at `pos` and moves `pos` past it; at the
// stream's end `pos` is left where it was. Nothing is checked against a
// frame: that is for the caller, with the pixel array it knows.
DeltaRecordStep NextDeltaRecord(const DeltaStream& stream, std::size_t& pos, unsigned unit, DeltaRecordView& record);

// ---------------------------------------------------------------------------
// The whole reading of a delta file, as the player and the deconverter do it

struct DeltaFileContents {
  DeltaVersion version;
  DeltaHeader header;
  Dib keyFrame;  // empty until RKEY was read
  std::array<std::uint8_t, kFileHeaderSize> keyFileHeader{};
  std::int64_t keyFramePos = -1;        // offset of the RKEY payload
  std::uint32_t keyFrameChunkSize = 0;  // size of the RKEY chunk
  DeltaStream stream;
  // Where the reading found the file bad, as a file offset: the key frame
  // chunk (its image cut short, no room for the stream), its "BM", its info
  // header (a size that cannot be laid out) or its depth field; the delta
  // chunk that failed or came before the key frame; the header chunk's type
  // field; the end of the file when there is no key frame. -1 when the
  // reading succeeded or the container walk failed (the walk says where).
  std::int64_t stopOffset = -1;
};

enum class DeltaFileRead {
  Ok,
  WalkFailed,          // container failure, or a version or header chunk too short
  KeyFrameReadFailed,  // the KeyFrameRead values, in the same order
  KeyFrameNotBitmap,
  KeyFrameBadDepth,
  KeyFrameNoMemory,
  StreamNoMemory,       // no memory for the delta stream
  DeltaReadFailed,      // a delta chunk shorter than its size
  DeltaDamaged,         // a delta chunk without terminator or cut off
  DeltaBeforeKeyFrame,  // a delta chunk with no key frame before it
  BadDeltaType,         // a delta chunk in a file whose delta type is not 0, 1, 2
  NoKeyFrame,           // the file holds no key frame chunk
};

// Walks a delta file (stream at offset 0, "FORM" already seen by the caller)
// and fills `contents`: version and header chunks, the key frame with its
// file header, and the delta stream with pos 0. The palette chunk and
// unknown chunks are skipped. A second key frame chunk replaces the first
// and empties the stream. On a failure `contents` holds what was read up to
// there and stopOffset where the file is bad.
DeltaFileRead LoadDeltaContents(std::FILE* file, KeyFrameDepths depths, DeltaFileContents& contents);
