// The frame delta encoder: compares the previous frame with the new one, unit
// by unit, and writes one delta chunk (RDLT) holding every changed stretch of
// the new frame: records of u32 count, u32 unit offset and the count units of
// the new frame, then a u32 0 terminator. The chunk is built whole in memory
// and written to the run's output with one checked write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "convert/conversion_messages.h"
#include "resio/delta_file.h"
#include "resio/output_block.h"

class Host;
struct ConverterState;

// Writes one delta frame from `previous` to `next` for the run's output
// type: 0, 1, 2 build an RDLT chunk with the records of the unit of the
// type and the terminator in the run's chunk block and write it to the
// run's output file with one checked write; 3 writes an FLI frame
// (WriteFliDeltaFrame). Gives 1 on success, 0 after reporting the failure,
// which fails the run (the file then ends at the chunk's start, or inside
// it when the disk filled up). Adds one to the frames-written count after
// every chunk written and every FLI frame.
int WriteDeltaFrame(Host* dialog, ConverterState& run, const Dib& previous, const Dib& next);

// Put the records of one delta chunk (without terminator) at the end of
// `chunk` for units of 1, 2 and 4 bytes. 1, or 0 after showing the failure.
int EncodeBytes(Host* dialog, const Dib& previous, const Dib& next, OutputBlock& chunk);
int EncodeWords(Host* dialog, const Dib& previous, const Dib& next, OutputBlock& chunk);
int EncodeDwords(Host* dialog, const Dib& previous, const Dib& next, OutputBlock& chunk);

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
