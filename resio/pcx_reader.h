// The PCX reader (resio/LOADPCX): ZSoft PCX pictures of 1, 2, 4 (four bit
// planes) and 8 bits per pixel, decoded into bit-plane storage, and of 24
// bits (three planes of 8 bits: red, green, blue; a fourth, alpha, is
// dropped), read as true colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "resio/picture_record.h"

// True when byte 0 is 10 and byte 1 (the version) is 0, 2, 3, 4 or 5;
// rewinds the stream.
bool IsPcx(std::FILE* stream);
int LoadPcx(std::FILE* stream, PictureRecord& picture);
int LoadPcxFromMemory(const std::uint8_t* data, std::size_t size, PictureRecord& picture);

int FetchPcx1(ColourEntry& out, const PictureRecord& picture, int x, int y);
int FetchPcx2(ColourEntry& out, const PictureRecord& picture, int x, int y);
int FetchPcxPlanes(ColourEntry& out, const PictureRecord& picture, int x, int y);
int FetchPcx8(ColourEntry& out, const PictureRecord& picture, int x, int y);
int FetchPcxRgb(ColourEntry& out, const PictureRecord& picture, int x, int y);

// Row fetches (resio/picture_rows.h): 1 and 8 bits are stored in the row
// layout already; 2 bits give a byte a pixel, four planes packed 4 bits.
void FetchPcxRowAsStored(std::uint8_t* row, const PictureRecord& picture, int y);
void FetchPcxRow2(std::uint8_t* row, const PictureRecord& picture, int y);
void FetchPcxRowPlanes(std::uint8_t* row, const PictureRecord& picture, int y);
void FetchPcxRowRgb(std::uint8_t* row, const PictureRecord& picture, int y);
