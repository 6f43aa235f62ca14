// The frame delta encoder: compares the previous frame with the new one, unit
// by unit, and writes one delta chunk (RDLT) holding every changed stretch of
// the new frame: records of u32 count, u32 unit offset and the count units of
// the new frame, then a u32 0 terminator. The chunk is built whole in memory
// and written to the output with one checked write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "convert/conversion_messages.h"
#include "resio/delta_file.h"
#include "resio/output_block.h"

class ConversionObserver;

// Writes one delta chunk from `previous` to `next` with units of `unit`
// bytes (1, 2 or 4): the records and the terminator, built in `chunk`
// (emptied first; its memory is kept for the next chunk) and written to
// `out` with one checked write, which asks `observer` on a full disk. Gives
// 1 on success, 0 after showing the failure to `observer` (the file then
// ends at the chunk's start, or inside it when the disk filled up).
int WriteDeltaChunk(ConversionObserver& observer, std::FILE* out, unsigned unit, const Dib& previous, const Dib& next,
                    OutputBlock& chunk);

// One changed stretch: `count` units from unit position `offset`.
struct DeltaRun {
  std::size_t offset = 0;
  std::size_t count = 0;
};

// The run finder the encoders use: from unit position `pos` of two arrays of
// `unitCount` units of `unit` bytes (1, 2 or 4), finds the next stretch of
// units that differ, ending at the first equal unit or the end. Gives false
// when no unit from `pos` on differs. Equal stretches are skipped many bytes
// at a time; the result is the same as comparing unit by unit.
bool FindChangedRun(const std::uint8_t* previous, const std::uint8_t* next, std::size_t unitCount, unsigned unit,
                    std::size_t pos, DeltaRun& run);
