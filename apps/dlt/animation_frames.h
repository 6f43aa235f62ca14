// The frames of a delta, FLI or FLC file in the order a player shows them,
// for the commands that hand an animation to other tools (export,
// thumbnail): the first frame, then every later one, without the closing
// delta of a delta file or the ring frame of an FLI or FLC file, which only
// lead back to the first frame. Decoded by the same readers and decoders as
// the player's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "exec/host.h"
#include "resio/delta_file.h"
#include "resio/fli_reader.h"

struct AnimationFrames {
  bool fli = false;
  FliHeader fliHeader;           // FLI and FLC files
  unsigned unit = 0;             // delta files: the record unit
  Dib frame;                     // the frame shown last
  DeltaStream stream;            // what follows the first frame
  std::int64_t streamStart = 0;  // file offset of the stream's first byte (FLI and FLC)
  DirtyRect dirty;
  std::vector<std::uint8_t> first;  // the first frame's whole block
  std::size_t later = 0;            // later frames in the stream, the closing one included
  std::size_t shown = 0;            // later frames decoded so far
  bool lastIsRing = false;          // the header says the stream's last frame is the ring frame
  bool lastMayClose = true;         // a last frame equal to the first is the closing one
};

// Opens and reads the file into `animation`, the first frame decoded. 1, or
// 0 after one line on standard error ("COMMAND: FILE: reason", with the
// offset where the file is bad).
int OpenAnimation(const std::string& command, const std::string& name, AnimationFrames& animation);

// One line for an FLI or FLC file that the player's reader refused, which
// `reader` collected the messages of: what is wrong and where, as dlt
// verify finds it ("not a delta, FLI or FLC file" for what is none). 0.
class TerminalHost;
int SayUnreadableFli(const std::string& command, const std::string& name, std::FILE* file, const TerminalHost& reader);

enum class NextFrame { Decoded, End, Failed };

// Decodes the next frame into animation.frame. Failed after a line on
// standard error naming the frame's offset.
NextFrame NextAnimationFrame(const std::string& command, const std::string& name, AnimationFrames& animation);

// The frame's palette indexes, one byte a pixel, top row first (1-, 4- and
// 8-bit frames).
std::vector<std::uint8_t> FrameIndexes(const Dib& frame);
// The frame's colour table as red, green, blue a colour (2^depth colours).
std::vector<std::uint8_t> FrameColours(const Dib& frame);
// Every pixel's colour as red, green, blue, top row first (every depth).
std::vector<std::uint8_t> FrameRgb(const Dib& frame);
// The shown delay of one frame in milliseconds: FLI speed in 1/70 s, FLC
// speed in ms; delta files store none and take `deltaDelay`.
unsigned FrameDelayMs(const AnimationFrames& animation, unsigned deltaDelay);
