// Test helpers: byte arrays built field by field (little-endian, as the
// delta and FLI formats store them), put into an anonymous temporary file or
// a named one, and read back whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resio/checked_write.h"

using Bytes = std::vector<std::uint8_t>;

inline void PutU16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutU32(Bytes& b, std::uint32_t v) {
  PutU16(b, v);
  PutU16(b, v >> 16);
}
inline void PutText(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }
inline void PutBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A chunk header with the size given, then the payload as it is.
inline void PutChunk(Bytes& b, const std::string& id, std::int32_t size, const Bytes& payload) {
  PutText(b, id);
  PutU32(b, static_cast<std::uint32_t>(size));
  PutBytes(b, payload);
}
inline Bytes FormStart(const std::string& group = "FORM", const std::string& type = "VORK") {
  Bytes b;
  PutText(b, group);
  PutU32(b, 0);
  PutText(b, type);
  return b;
}

// An anonymous temporary file holding the bytes, positioned at offset 0.
inline FilePtr FileWith(const Bytes& bytes) {
  FilePtr file(std::tmpfile());
  if (file && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  if (file) std::rewind(file.get());
  return file;
}

inline Bytes FileBytes(std::FILE* file) {
  std::fflush(file);
  const long now = std::ftell(file);
  std::rewind(file);
  Bytes bytes;
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
  std::fseek(file, now, SEEK_SET);
  return bytes;
}

inline std::uint32_t GetU32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 | std::uint32_t{b.at(at + 2)} << 16 |
         std::uint32_t{b.at(at + 3)} << 24;
}
inline std::uint16_t GetU16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
// Overwrites the four bytes at `at`, as a test damages or patches a file.
inline void SetU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
