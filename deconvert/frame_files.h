// Frame files: one decoded frame written as a picture file of its own, a
// BMP file or (when its name ends in ".png") a PNG file, each built whole in
// memory and written with one checked write, which asks `prompt` when the
// disk is full. They know nothing of the run that decodes the frames; what
// went wrong comes back as an outcome that the run turns into its message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "resio/delta_file.h"

class DiskFullPrompt;

// The key frame record of one run: the 14 bytes of the BMP file header as
// the key frame chunk holds them, and the frame buffer (info header, 256
// colour entries, pixel array) to which the deltas are applied in place.
struct FrameBitmap {
  std::array<std::uint8_t, kFileHeaderSize> fileHeader{};
  Dib frame;
};

enum class FrameFileResult {
  Written,
  NoMemory,          // the PNG file could not be built
  OpenFailed,        // the file could not be created
  FileHeaderFailed,  // the BMP file ends in its file header
  InfoHeaderFailed,  // ... in its info header
  ColoursFailed,     // ... in its colour entries
  ImageFailed,       // ... in its rows, or a PNG file could not be written whole, or the close failed
};

struct FrameFileWrite {
  FrameFileResult result = FrameFileResult::Written;
  int systemError = 0;    // the errno of the failed call, 0 when none failed
  std::size_t bytes = 0;  // the bytes of the file written
};

// Writes a frame as a BMP file under `name`, replacing a file of that name:
// file header, info header, the colour entries (256 for an 8-bit frame, 2^depth
// for 1 and 4 bits, none for 24) and the rows. A failed write leaves what
// reached the disk and tells the part in which the file ends.
FrameFileWrite WriteFrameBmp(const FrameBitmap& bitmap, const std::string& name, DiskFullPrompt& prompt);
// Writes a frame as a PNG file under `name`, replacing a file of that name:
// a palette picture of the frame's exact colours (2^depth of them) for 1, 4
// and 8 bits, an RGB picture for 24 bits. A file not written whole is removed.
FrameFileWrite WriteFramePng(const FrameBitmap& bitmap, const std::string& name, DiskFullPrompt& prompt);
// Whether a picture of this name is written as PNG: the name ends in ".png",
// in any case.
bool NamesPngPicture(const std::string& name);
// The frame as a PNG file when its name says so, else as a BMP file.
FrameFileWrite WriteFramePicture(const FrameBitmap& bitmap, const std::string& name, DiskFullPrompt& prompt);
