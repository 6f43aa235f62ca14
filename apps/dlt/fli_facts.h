// What dlt info shows and dlt verify checks of an FLI or FLC file: the
// header fields, the frame list, and, when checking, every frame decoded with
// the player's decoder and the ring frame compared with the first frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "apps/dlt/delta_facts.h"
#include "apps/dlt/terminal_host.h"
#include "resio/fli_reader.h"

struct FliFrameEntry {
  std::int64_t offset = 0;  // of the frame header
  std::uint32_t size = 0;   // as stored, header included
  std::uint16_t type = 0;   // 0xF1FA a frame, 0xF100 an FLC prefix chunk
  std::uint16_t chunks = 0;
};

struct FliFacts {
  std::int64_t fileSize = 0;
  FliHeader header;
  std::vector<FliFrameEntry> frameList;
  FileProblem problem;
  // The file is no FLI or FLC file at all (nor, as the caller saw, a delta
  // file): its header does not say FLI or FLC.
  bool notAnimation = false;
};

// Reads the file (stream at offset 0). With `check` every frame is decoded
// and checked. Gives false when the file cannot be described at all; every
// problem found is in facts.problem. The player's messages are collected by
// `host`, not printed.
bool InspectFliFile(std::FILE* file, TerminalHost& host, FliFacts& facts, bool check);

// "FLI", "FLC" or "unknown" for a magic number.
const char* FliFormatName(std::uint16_t magic);
