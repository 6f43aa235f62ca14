// TIFF files in Intel byte order (resio/LOADTIFF) are recognised so that they
// can be refused by name rather than as an unknown format.
#pragma once

#include <cstdio>

#include "resio/picture_record.h"

// True when the stream begins with 0x49 0x49 0x2A 0x00; rewinds it.
bool IsTiff(std::FILE* stream);
// Always refuses: notes the refusal and gives 0.
int LoadTiff(std::FILE* stream, PictureRecord& picture);
