// Later pictures of a sequence that carry palettes of their own. A delta or
// FLI file holds one palette, the first picture's, and its deltas carry
// palette indexes only, so every later palette picture is given that
// palette's indexes before it is compared with the frame before it.
#pragma once

#include "resio/delta_file.h"

// Gives `frame` (1, 4 or 8 bits a pixel) the colour table of `key`, the
// first frame of the run, and turns each pixel's index into an index of that
// table: a colour the table holds becomes the first entry holding it, any
// other colour the entry nearest to it (the smallest sum of squared red,
// green and blue differences, the first such entry on a tie). A frame whose
// colour table equals the key's, a 24-bit frame and a frame of another depth
// or size than the key's are left exactly as they are, padding bits of the
// rows always. Gives true when a pixel took a nearest colour.
bool RemapToKeyPalette(Dib& frame, const Dib& key);
