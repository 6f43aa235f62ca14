// The FLI writer: the output "Autodesk FLI" writes a 320 x 200, 256-colour
// animation in the published FLI format (magic 0xAF11) instead of a delta
// file. Its sink (MakeFliSink) writes the header, the first frame, one frame
// per later picture, the ring frame back to the first picture, and at the
// end the header again with the file's size and frame count. Every byte
// goes to the stream the writer is given, through CheckedWrite; a failure is
// shown to the run's observer and gives 0, and the run fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "convert/conversion_messages.h"
#include "convert/frame_sink.h"
#include "resio/delta_file.h"
#include "resio/fli_reader.h"

class ConversionObserver;

inline constexpr int kFliWidth = 320;
inline constexpr int kFliHeight = 200;
inline constexpr std::uint16_t kFliFlags = 3;
inline constexpr std::uint16_t kFliSpeed = 2;  // in 1/70 second

inline constexpr std::uint32_t kFliColourChunkSize = 778;
// Frame header, colour chunk and data chunk header of the first frame.
inline constexpr std::uint32_t kFliFirstFrameOverhead = kFliFrameHeaderSize + kFliColourChunkSize + kFliChunkHeaderSize;

// The work block a frame's picture data is built in, and the limit on the
// compressed data above which the frame is written uncompressed. The gap
// between them holds the packets of one more row, whatever it holds.
inline constexpr std::size_t kFliWorkSize = 70000;
inline constexpr std::size_t kFliDataLimit = 60000;

// The 70000-byte zero-filled work block and the length of the data in it.
struct FliWork {
  struct Release {
    void operator()(std::uint8_t* block) const;
  };
  std::unique_ptr<std::uint8_t, Release> block;
  std::size_t length = 0;
};
// Gets a work block; false when there is no memory for it.
bool MakeFliWork(FliWork& work);

// The FLI file's sink.
std::unique_ptr<FrameSink> MakeFliSink(const FrameSinkTarget& target);

// Writes the 128-byte header (size and frame count still 0) for the first
// frame. 1, or 0 after showing the failure.
int WriteFliHeader(ConversionObserver& observer, std::FILE* out, const Dib& first, std::uint16_t speed = kFliSpeed);
// Writes the first frame: the 64-level colour chunk, then the byte-run
// chunk, or the uncompressed chunk when the byte-run data would not stay
// below 60000 bytes. 1, or 0 after showing the failure.
int WriteFliFirstFrame(ConversionObserver& observer, std::FILE* out, const Dib& first);
// Writes one frame from `previous` to `next`: a line-compressed chunk over
// the band of changed lines, or the uncompressed chunk when the line data
// would not stay below 60000 bytes. A frame equal to the one before is one
// line-compressed chunk with 0 lines to skip and 0 lines (frame size 26),
// which every FLIC reader takes as "nothing changed". 1, or 0 after showing
// the failure.
int WriteFliDeltaFrame(ConversionObserver& observer, std::FILE* out, const Dib& previous, const Dib& next);
// Puts the file's length and the frames written into the header and writes
// it again at the start of the file. 1, or 0 after showing the failure.
int FinishFli(ConversionObserver& observer, std::FILE* out, std::uint16_t framesWritten,
              std::uint16_t speed = kFliSpeed);

// Append one row's packets to the work block: the FLI byte-run coding of
// `row`, and the FLI line coding of the change from `previous` to `next`
// (rows of equal length). Each returns 1 while the block holds fewer than
// 60000 bytes afterwards, else 0.
int EncodeBrunRow(FliWork& work, std::span<const std::uint8_t> row);
int EncodeLcRow(FliWork& work, std::span<const std::uint8_t> previous, std::span<const std::uint8_t> next);
