// The PNG reader (resio/LOADPNG): every colour type and bit depth of the
// format, interlaced or not, decoded through libspng into the depths the
// frames know. Pictures stored row after row are inflated through
// libdeflate and unfiltered here (resio/png_unfilter.h); interlaced ones go
// through libspng. Every chunk's CRC and the image data's checksum are
// checked. A palette picture keeps its indexes and becomes a picture of
// 1, 4 or 8 bits (the next of those at or above its bit depth: 2 bits become
// 4); a grey picture becomes an 8-bit picture with a grey palette; RGB
// pictures and 16-bit channels become 24-bit true colour, kept as rows of
// blue, green and red bytes from the top row, a 16-bit sample giving its
// high byte. Alpha, from an alpha channel or a transparency
// chunk, is dropped as the Targa reader drops it: the colour is kept as
// stored. Gamma and colour-space chunks are not applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "resio/picture_record.h"

// True when the first 8 bytes are the PNG signature; rewinds the stream.
bool IsPng(std::FILE* stream);
int LoadPng(std::FILE* stream, PictureRecord& picture);
int LoadPngFromMemory(const std::uint8_t* data, std::size_t size, PictureRecord& picture);
// The same with every picture decoded through libspng, as interlaced ones
// are: the tests hold the reader's own decoding against it.
int LoadPngThroughLibrary(const std::uint8_t* data, std::size_t size, PictureRecord& picture);

// Palette and grey pictures: the indexes in plane 0 in the layout of a frame
// of the picture's depth (1 and 4 bits packed, the leftmost pixel in the high
// bits; 8 bits one byte each), rows of `bitmap.rowBytes` from the top row.
int FetchPngIndexed(ColourEntry& out, const PictureRecord& picture, int x, int y);
// Their row fetch: a copy of the stored row.
void FetchPngIndexedRow(std::uint8_t* row, const PictureRecord& picture, int y);
