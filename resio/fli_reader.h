// The reader of Autodesk Animator animations: FLI files (magic 0xAF11,
// 320 x 200) and FLC files (magic 0xAF12, any size). Reading decodes the
// first frame into a frame record and keeps every later frame in a stream;
// DecodeFliFrame then decodes the stream frame by frame, in place, keeping
// the dirty rectangle that limits the blit on palette displays. No Qt here:
// messages go through the host seam; presentation and pacing are the
// caller's (the player's pass, PlayFli).
//
// Every byte of the file is untrusted. A frame or chunk may claim one byte
// more than there is (the pad byte of an odd length, which writers disagree
// about counting) and is then cut there; one that claims more, or a size
// below its own header's, is refused. Runs and copies that would pass the
// right edge of a line are cut there, lines below the bottom of the picture
// are not decoded, colour entries past 255 are dropped, and packets that run
// past the end of their chunk end the chunk. Nothing is ever read or written
// outside the stream, the frame buffer or the colour table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "exec/host.h"
#include "resio/delta_file.h"

inline constexpr std::uint16_t kFliMagic = 0xAF11;
inline constexpr std::uint16_t kFlcMagic = 0xAF12;
inline constexpr std::uint16_t kFliFrameType = 0xF1FA;
inline constexpr std::uint16_t kFliPrefixType = 0xF100;
inline constexpr std::size_t kFliHeaderSize = 128;
inline constexpr std::size_t kFliFrameHeaderSize = 16;
inline constexpr std::size_t kFliChunkHeaderSize = 6;

// Chunk types, by the names of the published format.
enum FliChunkType : std::uint16_t {
  kFliColor256 = 4,
  kFliDeltaFlc = 7,
  kFliColor64 = 11,
  kFliDeltaFli = 12,
  kFliBlack = 13,
  kFliByteRun = 15,
  kFliCopy = 16,
  kFliPstamp = 18,
};

// Messages, all in boxes captioned kFliCaption with an error icon except
// the depth warning (warning icon).
inline constexpr const char* kFliCaption = "Davor Ivez";
inline constexpr const char* kFliReadError = "Deltafile read error";
inline constexpr const char* kFliIdentError = "FLI identification error";
inline constexpr const char* kFliSizeError = "Unsupported FLI size";
inline constexpr const char* kFliDepthWarning = "Warning: FLI depth correction from %d to 8";
inline constexpr const char* kFliOutOfMemory = "Out of memory";
inline constexpr const char* kFliFrameHeaderError = "Error reading deltafile";
inline constexpr const char* kFliFrameIdError = "Invalid frame id";
inline constexpr const char* kFliChunkError = "GetFliChunk error";

// The changed rectangle of an FLI/FLC frame, inclusive, in frame coordinates
// (x from the left edge, y from the top line). xmax < xmin or ymax < ymin is
// empty.
struct DirtyRect {
  int32_t xmin = 0;
  int32_t ymin = 0;
  int32_t xmax = -1;
  int32_t ymax = -1;
};

// An animation as reading leaves it: the decoded first frame (depth 8, 256
// colours), every later frame (fill = their length, pos = 0), and a copy of
// the frame record's block as the first frame left it, so that playback can
// start over from the first frame.
struct FliAnimation {
  std::unique_ptr<Dib> dib;
  DeltaStream frames;
  std::vector<std::uint8_t> firstFrame;
};

// The fields of the 128-byte file header that the player uses. depth is as
// stored; the frame record is always 8 bits deep.
struct FliHeader {
  std::uint16_t magic = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t depth = 0;
  // Read for tools that describe a file; the player does not use them.
  std::uint32_t size = 0;    // the file size the header gives
  std::uint16_t frames = 0;  // frames without the ring frame
  std::uint32_t speed = 0;   // FLI: u16 in 1/70 s; FLC: u32 in milliseconds
};

// The 16-byte header of the frame at `pos` of the frames after the file
// header, for tools that list or check a file's frames. False when fewer
// than 16 bytes remain there.
struct FliFrameView {
  std::uint32_t size = 0;  // header included
  std::uint16_t type = 0;
  std::uint16_t chunks = 0;
};
bool ReadFliFrameView(std::span<const std::uint8_t> frames, std::size_t pos, FliFrameView& frame);

// The empty rectangle a pass starts with: xmin = width - 1, xmax = 0,
// ymin = height - 1, ymax = 0, so that the first packets set it.
void SetEmptyDirtyRect(DirtyRect& dirtyRect, const Dib& dib);

// Reads an FLI/FLC file whose header is at the stream's current position
// (offset 0): header, first frame, then the rest of the file. 1 with
// `animation` filled; on failure the message has been shown, `animation` is
// left as it was, and 0 is returned.
int ReadFli(Host* owner, std::FILE* stream, FliAnimation& animation);

// The offset of the width field, where a size that is not taken is reported.
inline constexpr std::int64_t kFliSizeOffset = 8;

// Whether the player shows a frame of the header's width and height: an FLI
// file (kFliMagic) is 320 x 200; an FLC frame is not empty and within the
// frame limit (FrameSizeTaken), since nothing in the file backs its size.
bool FliSizeTaken(std::uint16_t magic, std::uint16_t width, std::uint16_t height);

// The steps of ReadFli, each showing its own message on failure.
int ReadFliHeader(Host* owner, std::FILE* stream, FliHeader& header);
// Builds the frame record (null on failure) from the header (any FLI other
// than 320 x 200 has been refused by ReadFliHeader; an FLC whose size is not
// taken by FliSizeTaken is refused here with "Unsupported FLI size" before
// anything is allocated, one there is no memory for with "Out of memory")
// and decodes the first frame into it with ReadFirstFliFrame.
std::unique_ptr<Dib> MakeFliDib(Host* owner, std::FILE* stream, const FliHeader& header);
// The same on frames already in memory (the file from its 128-byte header
// on, as LoadFliFrames reads it), with the same messages: the first frame
// is decoded from `frames` at its position, which moves past it and past
// the prefix frames before it. A tool that reads a file once for several
// passes over its frames starts with this.
std::unique_ptr<Dib> MakeFliDibFromFrames(Host* owner, DeltaStream& frames, const FliHeader& header);
// Reads frames until one of type 0xF1FA has been decoded, skipping FLC
// prefix chunks (0xF100).
int ReadFirstFliFrame(Host* owner, std::FILE* stream, Dib& dib);
// Reads the rest of the file, from the current position to its end, into a
// new stream (fill = its length, pos = 0).
int LoadFliFrames(Host* owner, std::FILE* stream, DeltaStream& frames);

// Decodes the chunk at the start of `rest` (the chunk and whatever of its
// frame follows it) onto the frame record. Returns the address right after
// the chunk (cut to the end of `rest`), or null when the chunk's type is not
// handled, or its size is below 6 or runs past the end of `rest` by more
// than one byte.
// When `outside` is given, every store the chunk would make outside the
// picture or the colour table (and is not made) adds one to it.
const std::uint8_t* GetFliChunk(std::span<const std::uint8_t> rest, Dib& dib, DirtyRect& dirtyRect,
                                std::uint32_t* outside = nullptr);

// Decodes the frame at frames.pos and moves pos past it. Returns 1 when a
// frame was decoded; 0 when fewer than 16 bytes remain, when the frame size
// would not advance past its own header or runs past the end of the stream
// by more than one byte, or when a chunk cannot be decoded.
// `outside` counts stores outside the picture, as for GetFliChunk.
int DecodeFliFrame(Dib& dib, DeltaStream& frames, DirtyRect& dirtyRect, std::uint32_t* outside = nullptr);
