// The ILBM reader: IFF ILBM pictures (resio/READPICT walks the IFF file and
// reads the chunks; LoadIlbm turns HAM pictures into RGB bit planes while
// their BODY is decoded, and chooses the fetch). The picture stays in
// bit-plane form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "resio/ham_rows.h"
#include "resio/picture_record.h"

// What a step of the IFF walk came to, and so the walk as a whole: go on,
// the level ended, or the picture was read; else why the walk failed. The
// values are the walk's result numbers.
enum class IlbmWalk : int {
  GoOn = 0,
  EndOfLevel = -1,
  PictureRead = -2,
  ReadFailed = -3,        // the file could not be read where the walk needed it
  NotIff = -4,            // not an IFF file, or not a FORM of type ILBM
  RefusedByLimit = -6,    // the picture is past another limit of resio/limits.h, or no memory for its planes
  BadData = -7,           // the picture data is missing (no BMHD, no BODY) or bad
  ChunkTooShort = -8,     // a chunk shorter than a read needs
  Malformed = -9,         // the structure is malformed
  PictureTooLarge = -10,  // the sides or the area past the frame limit (FrameSizeTaken)
};

// The walk's result in words ("chunk shorter than a read needs"): the
// detail of the failure note of a failed walk.
const char* IlbmWalkText(IlbmWalk result);

// Properties collected while the FORM is walked.
struct IlbmProperties {
  bool bmhdSeen = false;
  std::uint8_t bmhd[20] = {};
  std::uint16_t cmapCount = 0;
  ColourEntry cmap[256] = {};
  bool camgSeen = false;
  std::uint32_t camg = 0;
};

// The packed BODY is read through a buffer of this many bytes: a scratch row
// and the packed data. It bounds the row width to 508 bytes (4064 pixels).
inline constexpr std::size_t kIlbmBodyBuffer = 1024;

// True when the first 12 bytes can be read, bytes 0-3 are "FORM" and bytes
// 8-11 "ILBM"; rewinds the stream.
bool IsIlbm(std::FILE* stream);
int LoadIlbm(std::FILE* stream, PictureRecord& picture);
int LoadIlbmFromMemory(const std::uint8_t* data, std::size_t size, PictureRecord& picture);

// The walk, the properties and the BODY, the planes as the file holds them
// (HAM pictures too). Gives 1, or 0 after noting the walk's failure.
// `walkResult`, when given, receives the walk's result.
int ReadIlbmPicture(const std::uint8_t* data, std::size_t size, PictureRecord& picture, IlbmWalk* walkResult = nullptr);

// Fills exactly `rowBytes` bytes of `row` from ByteRun1 data starting at
// `packed` (at most `available` bytes). Gives the packed bytes used, or -1
// when the data runs out or a run would cross the end of the row. `room`
// (at least `rowBytes`) is how many bytes from `row` on may be written: the
// bytes past the row's end may be overwritten with anything, which lets
// the packets be written in whole blocks.
long UnpackByteRun1(const std::uint8_t* packed, std::size_t available, std::uint8_t* row, std::size_t rowBytes,
                    std::size_t room);
inline long UnpackByteRun1(const std::uint8_t* packed, std::size_t available, std::uint8_t* row, std::size_t rowBytes) {
  return UnpackByteRun1(packed, available, row, rowBytes, rowBytes);
}

int FetchPlanarIndex(ColourEntry& out, const PictureRecord& picture, int x, int y);
int FetchHalfBrite(ColourEntry& out, const PictureRecord& picture, int x, int y);
int FetchPlanarRgb(ColourEntry& out, const PictureRecord& picture, int x, int y);

// Row fetches (resio/picture_rows.h): the planes' values of an indexed or
// half-brite picture of at most eight planes, and the colours of an RGB
// planar picture.
void FetchPlanarIndexRow(std::uint8_t* row, const PictureRecord& picture, int y);
void FetchPlanarRgbRow(std::uint8_t* row, const PictureRecord& picture, int y);
