// The fuzz input taken a byte at a time, by the targets that build their
// own pictures or frames from it.
#pragma once

#include <cstddef>
#include <cstdint>

// Takes bytes of the input in turn; past its end, zeros.
struct InputBytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t Next() { return at < size ? data[at++] : 0; }
};
