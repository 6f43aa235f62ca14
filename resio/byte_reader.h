// A small bounded reader over bytes in memory. Every byte that a reader of
// outside data takes from a file goes through one of these: it knows its
// end, and a read that would pass the end fails without touching the output
// and without moving the position. Fields are read with explicit byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct ByteReader {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;

  ByteReader() = default;
  ByteReader(const std::uint8_t* bytes, std::size_t count) : data(bytes), size(count) {}

  std::size_t Remaining() const { return size - position; }
  bool AtEnd() const { return position >= size; }
  bool Has(std::size_t count) const { return count <= Remaining(); }

  // Moves to an absolute position; a position past the end fails.
  bool Seek(std::size_t to) {
    if (to > size) return false;
    position = to;
    return true;
  }
  bool Skip(std::size_t count) {
    if (!Has(count)) return false;
    position += count;
    return true;
  }

  // Gives a view of the next `count` bytes and moves past them, or fails.
  bool Take(std::size_t count, const std::uint8_t*& view) {
    if (!Has(count)) return false;
    view = data + position;
    position += count;
    return true;
  }
  bool ReadBytes(void* out, std::size_t count) {
    if (!Has(count)) return false;
    if (count) std::memcpy(out, data + position, count);
    position += count;
    return true;
  }

  bool ReadU8(std::uint8_t& value) {
    if (!Has(1)) return false;
    value = data[position++];
    return true;
  }
  bool ReadU16LE(std::uint16_t& value) {
    if (!Has(2)) return false;
    const std::uint8_t* p = data + position;
    value = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    position += 2;
    return true;
  }
  bool ReadU16BE(std::uint16_t& value) {
    if (!Has(2)) return false;
    const std::uint8_t* p = data + position;
    value = static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    position += 2;
    return true;
  }
  bool ReadU32LE(std::uint32_t& value) {
    if (!Has(4)) return false;
    const std::uint8_t* p = data + position;
    value =
        std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
    position += 4;
    return true;
  }
  bool ReadU32BE(std::uint32_t& value) {
    if (!Has(4)) return false;
    const std::uint8_t* p = data + position;
    value =
        (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    position += 4;
    return true;
  }
  bool ReadS16LE(std::int16_t& value) {
    std::uint16_t raw;
    if (!ReadU16LE(raw)) return false;
    value = static_cast<std::int16_t>(raw);
    return true;
  }
  bool ReadS32LE(std::int32_t& value) {
    std::uint32_t raw;
    if (!ReadU32LE(raw)) return false;
    value = static_cast<std::int32_t>(raw);
    return true;
  }
  bool ReadS32BE(std::int32_t& value) {
    std::uint32_t raw;
    if (!ReadU32BE(raw)) return false;
    value = static_cast<std::int32_t>(raw);
    return true;
  }
};

// Field reads from a buffer already known to hold them (a header taken with
// ByteReader::Take): the caller has checked the length.
inline std::uint16_t LoadU16LE(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint16_t LoadU16BE(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t LoadU32LE(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
inline std::uint32_t LoadU32BE(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}
