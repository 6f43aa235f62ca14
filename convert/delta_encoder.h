// The frame delta encoder: compares the previous frame with the new one, unit
// by unit, and writes one delta chunk (RDLT) holding every changed stretch of
// the new frame: records of u32 count, u32 unit offset and the count units of
// the new frame, then a u32 0 terminator. Records go to the stream as soon
// as each run is found; nothing is buffered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "convert/conversion_messages.h"
#include "resio/delta_file.h"

class Host;
struct ConverterState;

// Writes one delta frame from `previous` to `next` for the run's output
// type: 0, 1, 2 open an RDLT chunk on the run's output file, encode with
// the unit of the type, write the terminator and close the chunk; 3 writes
// an FLI frame (WriteFliDeltaFrame). Gives 1 on success, 0 after reporting
// the failure, which fails the run (a delta chunk is then left open). Adds
// one to the frames-written count after every chunk closed and every FLI
// frame.
int WriteDeltaFrame(Host* dialog, ConverterState& run, const Dib& previous, const Dib& next);

// Write the records of one delta chunk (without terminator) to `out` for
// units of 1, 2 and 4 bytes. 1, or 0 after showing the failure.
int EncodeBytes(Host* dialog, std::FILE* out, const Dib& previous, const Dib& next);
int EncodeWords(Host* dialog, std::FILE* out, const Dib& previous, const Dib& next);
int EncodeDwords(Host* dialog, std::FILE* out, const Dib& previous, const Dib& next);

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
