// What dlt info shows and dlt verify checks of a delta file, gathered in one
// reading through the container walk and the shared delta-file reading:
// the chunk list with offsets, the header, the key frame, the delta stream
// cut into its chunks' records, and the first problem found with its offset.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "resio/delta_file.h"

// The first problem of a file: the text and the file offset it concerns.
struct FileProblem {
  bool found = false;
  std::int64_t offset = 0;
  std::string text;
};

// Keeps the problem with the lowest offset.
void NoteProblem(FileProblem& problem, std::int64_t offset, const std::string& text);

struct ChunkEntry {
  std::uint32_t id = 0;     // as a word, first character the low byte
  std::int64_t offset = 0;  // of the chunk header
  std::int32_t size = 0;    // as stored
};

// The records of one delta chunk as they lie in the delta stream.
struct DeltaChunkFacts {
  std::size_t chunk = 0;        // index into DeltaFacts::chunks
  std::size_t streamStart = 0;  // first byte of its records in the stream
  std::size_t streamEnd = 0;    // after its terminator
  std::size_t records = 0;
};

struct DeltaFacts {
  std::int64_t fileSize = 0;
  std::int32_t formSize = 0;
  std::vector<ChunkEntry> chunks;
  bool walked = false;  // the container walk reached the end of the file
  DeltaFileRead read = DeltaFileRead::WalkFailed;
  DeltaFileContents contents;
  std::vector<DeltaChunkFacts> deltas;
  std::size_t records = 0;
  FileProblem problem;  // the first problem, for verify
};

// Whether an open file starts as a delta file does, with "FORM" (what the
// deconverter goes by): the others are FLI or FLC files for the player's
// reader. Rewinds the file.
bool StartsAsDeltaFile(std::FILE* file);

// Reads the delta file (stream at offset 0, "FORM" seen by the caller).
// Gives true when the file could be read far enough to describe it (chunk
// list, key frame and records); every problem found on the way, as a player
// would meet it, is in facts.problem.
bool InspectDeltaFile(std::FILE* file, DeltaFacts& facts);

// The identifier as text, unprintable bytes as '?'.
std::string ChunkIdText(std::uint32_t id);
// "Byte Delta", "Word Delta", "DWord Delta" or "unknown".
const char* DeltaTypeName(std::uint32_t deltaType);
