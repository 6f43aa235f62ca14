// The Targa reader (resio/LOADTGA): Truevision Targa pictures of image types
// 1, 2 and 3 (colour-mapped, true colour, grey) and their run-length forms
// 9, 10 and 11. Colour-mapped pictures of 8 bits keep their indexes and take
// the colour map as their palette, grey ones a grey palette; true-colour
// pictures of 15, 16, 24 and 32 bits are read as 24 bits (alpha dropped).
// The pixel rows stay as the file stores them, in `pixels` (run-length data
// decoded); the origin bits of the header's descriptor byte say which
// stored row is the top one, and a right-to-left picture has its rows
// turned round when it is loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "resio/picture_record.h"

// True when the first 17 bytes can be read and say: colour-map type 0 or 1,
// image type 1, 2, 3, 9, 10 or 11, pixel depth 8, 15, 16, 24 or 32. Rewinds.
bool IsTarga(std::FILE* stream);
int LoadTarga(std::FILE* stream, PictureRecord& picture, TargaOrigin origin = TargaOrigin::File);
int LoadTargaFromMemory(const std::uint8_t* data, std::size_t size, PictureRecord& picture,
                        TargaOrigin origin = TargaOrigin::File);
