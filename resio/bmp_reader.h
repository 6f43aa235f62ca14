// The BMP reader (resio/LOADBMP): Windows and OS/2 device-independent
// bitmaps of 1, 4, 8, 16, 24 and 32 bits, uncompressed, run-length coded
// (RLE8, RLE4) or in bit fields. The pixel rows stay as the file stores them
// (bottom row first, or top row first for a negative height) in `pixels`;
// run-length data is decoded into the same layout. Pictures of 16 and 32
// bits are true colour (depth 24), their channels scaled to 8 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "resio/picture_record.h"

// True when the stream begins with "BM"; rewinds it to the start.
bool IsBmp(std::FILE* stream);
// Reads the stream from its start into the zero-filled record. Gives 1, or 0
// after releasing what it allocated.
int LoadBmp(std::FILE* stream, PictureRecord& picture, const PictureLoadOptions& options = {});
// The same on the bytes of a whole file.
int LoadBmpFromMemory(const std::uint8_t* data, std::size_t size, PictureRecord& picture);

// Decodes 8-bit run-length data into the picture's `pixels` (height rows of
// bitmap.rowBytes bytes, bottom row first, zero-filled as AllocateBlock
// gives them: the bytes no command writes stay zero). Writes that would
// pass the end of `pixels` are dropped; a command that needs more bytes
// than remain ends the decoding, as the end of the data does.
void DecodeBmpRle8(const std::uint8_t* packed, std::size_t packedSize, PictureRecord& picture);

// Its forms (resio/reader_kernels.h lists them): the plain one, a command
// and a byte at a time, and on x86-64 one of whole-word stores that writes
// stretches of short runs with SSSE3.
void DecodeBmpRle8Plain(const std::uint8_t* packed, std::size_t packedSize, PictureRecord& picture);
void DecodeBmpRle8Ssse3(const std::uint8_t* packed, std::size_t packedSize, PictureRecord& picture);

// Decodes 4-bit run-length data the same way, a pixel a nibble (the left
// one in the high nibble).
void DecodeBmpRle4(const std::uint8_t* packed, std::size_t packedSize, PictureRecord& picture);

int FetchBmp1(ColourEntry& out, const PictureRecord& picture, int x, int y);
int FetchBmp4(ColourEntry& out, const PictureRecord& picture, int x, int y);
int FetchBmp8(ColourEntry& out, const PictureRecord& picture, int x, int y);
int FetchBmp24(ColourEntry& out, const PictureRecord& picture, int x, int y);
int FetchBmp32(ColourEntry& out, const PictureRecord& picture, int x, int y);
// Pixels of 16 and 32 bits read through the picture's bit fields.
int FetchBmpFields16(ColourEntry& out, const PictureRecord& picture, int x, int y);
int FetchBmpFields32(ColourEntry& out, const PictureRecord& picture, int x, int y);

// Row fetches (resio/picture_rows.h): rows of 1, 4, 8 and 24 bits are
// stored in the row layout already; 16 and 32 bits give blue, green, red
// (FetchBmpRow32: the first three bytes of each pixel).
void FetchBmpRowAsStored(std::uint8_t* row, const PictureRecord& picture, int y);
void FetchBmpRow32(std::uint8_t* row, const PictureRecord& picture, int y);
void FetchBmpRowFields16(std::uint8_t* row, const PictureRecord& picture, int y);
void FetchBmpRowFields32(std::uint8_t* row, const PictureRecord& picture, int y);
