// The largest picture, frame and chunk that the readers of outside files
// accept, in one place. Every size a file states is checked against these
// (in 64 bits) before anything is allocated for it; the README's section on
// limits says the same for users. Past a limit the file is refused: nothing
// is allocated, read on or written.
//
// Two kinds of size occur. A size the data that follows must back (a chunk,
// a frame of an animation, the rows of an uncompressed picture) is checked
// against the bytes the file still holds, so it can never cost more memory
// than the file is long. A size only a header states (the width and height
// of an FLC animation, or of a run-length coded picture whose few bytes may
// fill any area) is not backed by anything: it is held to kMaxFramePixels.
#pragma once

#include <cstdint>

// The width and height fields of a picture record are signed 16-bit values.
inline constexpr std::int32_t kMaxPictureSide = 32767;

// Width and height a header may state without the data to back them:
// (width + 128) x (height + 128) below 2^31 / 8, about 268 million pixels
// (16000 x 16000 is taken, 16384 x 16384 is not). Every real animation and
// picture is far below it; what it refuses would cost gigabytes built from a
// few hundred bytes.
inline constexpr std::uint64_t kMaxFramePixelArea = (std::uint64_t{1} << 31) / 8;
constexpr bool FrameSizeTaken(std::uint64_t width, std::uint64_t height) {
  return width <= UINT32_MAX && height <= UINT32_MAX && (width + 128) * (height + 128) < kMaxFramePixelArea;
}

// The most bytes a run-length code makes of one byte of its data: ByteRun1
// (ILBM) makes a run of up to 128 bytes of two, PCX one of up to 63 of two,
// Targa one of up to 128 pixels of one pixel and a byte.
// A picture whose rows would need more than this times the bytes its file
// still holds cannot be decoded from it, and is refused before its rows are
// allocated.
inline constexpr std::uint64_t kByteRunExpansion = 64;
inline constexpr std::uint64_t kPcxRunExpansion = 32;
// A Targa run packet gives up to 128 pixels of the one pixel it holds.
inline constexpr std::uint64_t kTargaRunExpansion = 128;
// Deflate (PNG) makes at most about 1032 bytes of one.
inline constexpr std::uint64_t kDeflateExpansion = 1032;

// The memory the ancillary chunks of a PNG file that libspng keeps (texts,
// colour profiles, ...) may take together, however small they are packed.
inline constexpr std::uint64_t kMaxPngChunkCache = std::uint64_t{16} << 20;

// The largest block a picture reader allocates for one picture (pixel rows,
// plane block, true-colour buffer) and the largest picture file read.
inline constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{1} << 30;

// The largest frame buffer block (info header, colour table and pixels) of
// the player, the deconverter and the converter.
inline constexpr std::uint64_t kMaxDibBlock = std::uint64_t{1} << 30;

// The largest in-memory delta stream (the frames after the first), however
// long the file: 4 GiB.
inline constexpr std::uint64_t kMaxDeltaStream = std::uint64_t{1} << 32;

// How many bytes an FLI/FLC frame or chunk may claim beyond what holds it
// (the file for a frame, the frame for a chunk): the pad byte of an odd
// length, which writers disagree about counting. One that claims more is
// refused.
inline constexpr std::uint64_t kFliMissingPad = 1;
