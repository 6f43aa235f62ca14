// The FLC coder: the chunks of an Animator Pro flic (file magic 0xAF12) of
// any size, 256 colours, built in memory frame by frame. The first frame
// holds the palette (COLOR_256) and the whole picture (BYTE_RUN, or FLI_COPY
// where that is smaller); every later frame holds the colours that changed
// (COLOR_256) and the pixels that changed (DELTA_FLC word deltas with line
// skips and, for odd widths, the last-pixel opcode, or FLI_COPY where that is
// smaller); a held picture is a frame without chunks. The frames are plain
// bytes: the caller writes them where it likes, after the 128-byte header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "resio/delta_file.h"
#include "resio/fli_reader.h"  // the format's magics, sizes and chunk types

// The most packets a BYTE_RUN line holds: its count is one byte, and
// readers that trust it stop the line there.
inline constexpr int kFlcMaxLinePackets = 255;

// Speed of a file without a frame rate: 70 ms, the FLI writer's 2 jiffies.
inline constexpr std::uint32_t kFlcDefaultSpeedMs = 70;

// An 8-bit picture as the coder reads it: `width` x `height` palette
// indexes, picture row y (0 = top) at top + y x step.
struct IndexedRows {
  const std::uint8_t* top = nullptr;
  std::ptrdiff_t step = 0;
  int width = 0;
  int height = 0;
  const std::uint8_t* Row(int y) const { return top + y * step; }
};

// The rows of an 8-bit frame buffer, which stores the bottom row first.
IndexedRows FrameRows(const Dib& frame);

// 256 colours, red, green and blue a colour, 0 to 255 each.
using FlcPalette = std::array<std::uint8_t, 768>;
// The colour table of an 8-bit frame buffer (blue, green, red, 0 an entry).
FlcPalette FramePalette(const Dib& frame);

// What the header of a finished file says.
struct FlcFileFacts {
  std::uint32_t fileSize = 0;
  std::uint16_t frames = 0;  // the pictures; the ring frame is not counted
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t speedMs = kFlcDefaultSpeedMs;
  std::uint32_t firstFrameOffset = 0;   // oframe1
  std::uint32_t secondFrameOffset = 0;  // oframe2
};
// The 128-byte header: depth 8, flags 3, square pixels (aspect 1:1).
std::array<std::uint8_t, kFliHeaderSize> EncodeFlcHeader(const FlcFileFacts& facts);

// A frame rate as each format stores a frame's time, rounded to the nearest
// step and kept at least one step: FLC milliseconds, FLI 1/70 seconds.
std::uint32_t FlcSpeedForRate(double framesPerSecond);
std::uint16_t FliSpeedForRate(double framesPerSecond);

// The first frame: COLOR_256 with every colour, then the picture.
std::vector<std::uint8_t> EncodeFlcFirstFrame(const IndexedRows& picture, const FlcPalette& palette);
// A later frame (the ring frame too) from `previous` to `next`, both of one
// size: only what changed, nothing at all for a held picture.
std::vector<std::uint8_t> EncodeFlcFrame(const IndexedRows& previous, const FlcPalette& previousPalette,
                                         const IndexedRows& next, const FlcPalette& nextPalette);

// A whole file in memory: the header, the first frame, a frame for every
// later picture and the ring frame back to the first. `pictures` and
// `palettes` are of one length, at least 1, the pictures of one size.
std::vector<std::uint8_t> EncodeFlcAnimation(const std::vector<IndexedRows>& pictures,
                                             const std::vector<FlcPalette>& palettes,
                                             std::uint32_t speedMs = kFlcDefaultSpeedMs);

// The chunk encoders, each appending one chunk (header, data and the pad
// byte that keeps chunks at even sizes) to `out`.
//
// COLOR_256 of the entries that differ from `previous` (all of them when
// there is none); false, appending nothing, when none differs.
bool AppendColour256Chunk(std::vector<std::uint8_t>& out, const FlcPalette* previous, const FlcPalette& palette);
// BYTE_RUN of the whole picture; false, appending nothing, when a line
// cannot be held in 255 packets (a line wider than 255 x 127 pixels).
bool AppendByteRunChunk(std::vector<std::uint8_t>& out, const IndexedRows& picture);
// FLI_COPY: every line as it is. The coder takes it in place of a larger
// BYTE_RUN or DELTA_FLC only for widths that are a multiple of 4: ffmpeg
// skips the chunk at other widths.
void AppendCopyChunk(std::vector<std::uint8_t>& out, const IndexedRows& picture);
// DELTA_FLC from `previous` to `next`; false, appending nothing, when no
// pixel changed.
bool AppendDeltaFlcChunk(std::vector<std::uint8_t>& out, const IndexedRows& previous, const IndexedRows& next);

// One BYTE_RUN line: the packet count byte, then run packets (count 1 to
// 127, one byte) and literal packets (count -1 to -127, the bytes), runs
// shorter than a few bytes merged into the literals around them until the
// line takes at most 255 packets. False, appending nothing, when it cannot.
bool AppendByteRunLine(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> line);
