// Small picture files built byte by byte, for the cases no tool writes.
#pragma once

#include <cstdint>
#include <vector>

#include "resio/tests/picture_test_support.h"

namespace picture_test {

struct BmpLayout {
  std::uint32_t headerSize = 40;
  std::int32_t width = 4;
  std::int32_t height = 2;
  std::uint16_t bits = 8;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  unsigned tableEntries = 0;             // colour-table entries written (0: 2^bits below 16 bits)
  Bytes data;                            // pixel data as stored
  std::int64_t fileSizeField = -1;       // -1: the real size
  std::uint32_t imageSize = 0xFFFFFFFF;  // default: data.size()
  // Bit fields (red, green, blue, alpha): after a 40-byte header, else in
  // the header from its byte 40 on.
  std::vector<std::uint32_t> masks;
};

// Colour-table entry i is (red i, green 2i, blue 3i) of the low byte.
inline Bytes MakeBmp(const BmpLayout& s) {
  const bool core = s.headerSize == 12;
  unsigned entries = s.tableEntries;
  if (entries == 0 && s.bits < 16) entries = 1u << s.bits;
  const std::uint32_t tableBytes = entries * (core ? 3 : 4);
  const std::uint32_t maskBytes = s.headerSize == 40 ? static_cast<std::uint32_t>(4 * s.masks.size()) : 0;
  const std::uint32_t offset = 14 + s.headerSize + maskBytes + tableBytes;
  const std::uint32_t fileSize = offset + static_cast<std::uint32_t>(s.data.size());
  Bytes b;
  PutText(b, "BM");
  PutU32(b, s.fileSizeField >= 0 ? static_cast<std::uint32_t>(s.fileSizeField) : fileSize);
  PutU32(b, 0);
  PutU32(b, offset);
  PutU32(b, s.headerSize);
  if (core) {
    PutU16(b, static_cast<unsigned>(s.width));
    PutU16(b, static_cast<unsigned>(s.height));
    PutU16(b, 1);
    PutU16(b, s.bits);
  } else {
    PutU32(b, static_cast<std::uint32_t>(s.width));
    PutU32(b, static_cast<std::uint32_t>(s.height));
    PutU16(b, 1);
    PutU16(b, s.bits);
  }
  // An OS/2 2.x header of 16 bytes ends after the bit count.
  if (!core && s.headerSize > 16) {
    PutU32(b, s.compression);
    PutU32(b, s.imageSize == 0xFFFFFFFF ? static_cast<std::uint32_t>(s.data.size()) : s.imageSize);
    PutU32(b, 2835);
    PutU32(b, 2835);
    PutU32(b, s.coloursUsed);
    PutU32(b, 0);
    for (std::uint32_t mask : s.masks) PutU32(b, mask);
    b.resize(14 + s.headerSize + maskBytes, 0);  // the later header forms' further fields
  }
  for (unsigned i = 0; i < entries; ++i) {
    b.push_back(static_cast<std::uint8_t>(3 * i));
    b.push_back(static_cast<std::uint8_t>(2 * i));
    b.push_back(static_cast<std::uint8_t>(i));
    if (!core) b.push_back(0);
  }
  b.insert(b.end(), s.data.begin(), s.data.end());
  return b;
}

// One IFF chunk: identifier, big-endian size, data and the pad byte.
inline void PutChunk(Bytes& b, const char* id, const Bytes& data) {
  PutText(b, id);
  PutU32BE(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
}

struct IlbmLayout {
  unsigned width = 16;
  unsigned height = 2;
  unsigned planes = 4;
  unsigned masking = 0;
  unsigned compression = 0;
  int cmapEntries = 16;  // -1: no CMAP chunk
  int cmapBytes = -1;    // CMAP chunk size override
  bool camg = false;
  std::uint32_t camgValue = 0;
  Bytes body;  // BODY data as stored; empty: all-zero rows of the right size
  std::int64_t formSizeField = -1;
};

inline std::size_t IlbmRowBytes(unsigned width) { return ((width + 15) / 16) * 2; }

// CMAP entry i is (16i, 8i, 4i) of the low byte.
inline Bytes MakeIlbm(const IlbmLayout& s) {
  Bytes bmhd;
  PutU16BE(bmhd, s.width);
  PutU16BE(bmhd, s.height);
  PutU16BE(bmhd, 0);
  PutU16BE(bmhd, 0);
  bmhd.push_back(static_cast<std::uint8_t>(s.planes));
  bmhd.push_back(static_cast<std::uint8_t>(s.masking));
  bmhd.push_back(static_cast<std::uint8_t>(s.compression));
  bmhd.push_back(0);
  PutU16BE(bmhd, 0);
  bmhd.push_back(10);
  bmhd.push_back(11);
  PutU16BE(bmhd, s.width);
  PutU16BE(bmhd, s.height);
  Bytes form;
  PutText(form, "ILBM");
  PutChunk(form, "BMHD", bmhd);
  if (s.cmapEntries >= 0) {
    Bytes cmap;
    for (int i = 0; i < s.cmapEntries; ++i) {
      cmap.push_back(static_cast<std::uint8_t>(16 * i));
      cmap.push_back(static_cast<std::uint8_t>(8 * i));
      cmap.push_back(static_cast<std::uint8_t>(4 * i));
    }
    if (s.cmapBytes >= 0) cmap.resize(static_cast<std::size_t>(s.cmapBytes));
    PutChunk(form, "CMAP", cmap);
  }
  if (s.camg) {
    Bytes camg;
    PutU32BE(camg, s.camgValue);
    PutChunk(form, "CAMG", camg);
  }
  Bytes body = s.body;
  if (body.empty()) body.assign(IlbmRowBytes(s.width) * s.height * (s.planes + (s.masking == 1)), 0);
  PutChunk(form, "BODY", body);
  Bytes b;
  PutText(b, "FORM");
  PutU32BE(
      b, s.formSizeField >= 0 ? static_cast<std::uint32_t>(s.formSizeField) : static_cast<std::uint32_t>(form.size()));
  b.insert(b.end(), form.begin(), form.end());
  return b;
}

// Uncompressed BODY rows from pixel values: value(x, y) gives the pixel;
// `extraPlanes` rows filled with 0xFF (a mask) follow each row's planes.
template <typename Value>
Bytes IlbmBodyFromValues(unsigned width, unsigned height, unsigned planes, unsigned extraPlanes, Value value) {
  const std::size_t rowBytes = IlbmRowBytes(width);
  Bytes body;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned p = 0; p < planes; ++p) {
      Bytes row(rowBytes, 0);
      for (unsigned x = 0; x < width; ++x) {
        if ((value(x, y) >> p) & 1) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
      body.insert(body.end(), row.begin(), row.end());
    }
    for (unsigned e = 0; e < extraPlanes; ++e) body.insert(body.end(), rowBytes, 0xFF);
  }
  return body;
}

struct PcxLayout {
  unsigned bits = 8;
  unsigned planes = 1;
  unsigned xmin = 0, ymin = 0, xmax = 3, ymax = 1;
  unsigned bytesPerLine = 4;
  unsigned encoding = 1;
  Bytes headerColours;  // up to 48 bytes
  Bytes data;           // run-length image data
  bool palette256 = false;
  std::uint8_t marker = 12;
};

// The 256-colour palette entry i is (i, 255 - i, i / 2).
inline Bytes MakePcx(const PcxLayout& s) {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = static_cast<std::uint8_t>(s.encoding);
  b[3] = static_cast<std::uint8_t>(s.bits);
  auto put16 = [&b](std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(4, s.xmin);
  put16(6, s.ymin);
  put16(8, s.xmax);
  put16(10, s.ymax);
  for (std::size_t i = 0; i < s.headerColours.size() && i < 48; ++i) b[16 + i] = s.headerColours[i];
  b[65] = static_cast<std::uint8_t>(s.planes);
  put16(66, s.bytesPerLine);
  b.reserve(b.size() + s.data.size() + 769);
  b.insert(b.end(), s.data.begin(), s.data.end());
  if (s.palette256) {
    b.push_back(s.marker);
    for (int i = 0; i < 256; ++i) {
      b.push_back(static_cast<std::uint8_t>(i));
      b.push_back(static_cast<std::uint8_t>(255 - i));
      b.push_back(static_cast<std::uint8_t>(i / 2));
    }
  }
  return b;
}

struct TargaLayout {
  std::uint8_t imageType = 2;
  unsigned width = 2;
  unsigned height = 2;
  unsigned bits = 24;
  std::uint8_t descriptor = 0;
  Bytes id;  // the identification field
  bool colourMap = false;
  unsigned mapFirst = 0;
  unsigned mapEntryBits = 24;
  Bytes map;     // colour-map entries as stored
  Bytes pixels;  // pixel data as stored (rows or run-length packets)
};

inline Bytes MakeTarga(const TargaLayout& s) {
  Bytes b(18, 0);
  b[0] = static_cast<std::uint8_t>(s.id.size());
  b[1] = s.colourMap ? 1 : 0;
  b[2] = s.imageType;
  if (s.colourMap) {
    const unsigned entryBytes = (s.mapEntryBits + 7) / 8;
    const auto length = static_cast<unsigned>(s.map.size() / entryBytes);
    b[3] = static_cast<std::uint8_t>(s.mapFirst);
    b[4] = static_cast<std::uint8_t>(s.mapFirst >> 8);
    b[5] = static_cast<std::uint8_t>(length);
    b[6] = static_cast<std::uint8_t>(length >> 8);
    b[7] = static_cast<std::uint8_t>(s.mapEntryBits);
  }
  b[12] = static_cast<std::uint8_t>(s.width);
  b[13] = static_cast<std::uint8_t>(s.width >> 8);
  b[14] = static_cast<std::uint8_t>(s.height);
  b[15] = static_cast<std::uint8_t>(s.height >> 8);
  b[16] = static_cast<std::uint8_t>(s.bits);
  b[17] = s.descriptor;
  b.insert(b.end(), s.id.begin(), s.id.end());
  b.insert(b.end(), s.map.begin(), s.map.end());
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

inline Bytes MakeTarga(unsigned width, unsigned height, unsigned bits, std::uint8_t descriptor, const Bytes& pixels,
                       std::uint8_t imageType = 2) {
  TargaLayout s;
  s.imageType = imageType;
  s.width = width;
  s.height = height;
  s.bits = bits;
  s.descriptor = descriptor;
  s.pixels = pixels;
  return MakeTarga(s);
}

// Writes bytes into a fresh folder and loads them through LoadPicture.
inline PictureHandle LoadBytes(const Bytes& bytes, PictureLoad& status, const char* name = "picture") {
  const std::filesystem::path folder = FreshFolder("bytes");
  const std::filesystem::path file = folder / name;
  WriteFile(file, bytes);
  return Load(file, status);
}

}  // namespace picture_test
