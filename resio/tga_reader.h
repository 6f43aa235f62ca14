// The Targa reader: uncompressed true-colour Truevision Targa pictures (image
// type 2, no colour map, no identification field, 24 or 32 bits a pixel).
// The pixel rows stay as the file stores them, in `pixels`, the first stored
// row the top one: the rows of 24-bit pictures are fetched with a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "resio/picture_record.h"

// True when the first 17 bytes can be read and say: identification length
// 0, colour-map type 0, image type 2, pixel depth 24 or 32. Rewinds.
bool IsTarga(std::FILE* stream);
int LoadTarga(std::FILE* stream, PictureRecord& picture);
int LoadTargaFromMemory(const std::uint8_t* data, std::size_t size, PictureRecord& picture);
