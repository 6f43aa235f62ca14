// The FLC frame size the animation fuzz targets decode. An FLC header may
// state any size up to the reader's limit with nothing to back it, and each
// BLACK chunk of six bytes then clears the whole frame: a few such inputs
// would take the fuzzer's time for nothing new. Inputs that state a frame of
// more than kFuzzFramePixels are skipped; the refusal past the limit is
// tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resio/byte_reader.h"
#include "resio/fli_reader.h"

inline constexpr std::uint64_t kFuzzFramePixels = std::uint64_t{1} << 16;

inline bool FuzzFrameTooLarge(const std::uint8_t* data, std::size_t size) {
  if (size < 12 || LoadU16LE(data + 4) != kFlcMagic) return false;
  return std::uint64_t{LoadU16LE(data + 8)} * LoadU16LE(data + 10) > kFuzzFramePixels;
}
