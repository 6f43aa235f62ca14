// Helpers for the converter's tests: a host that plays the dialog (fields,
// status line, scripted answers, a hook at every message-pump turn), small
// BMP sequences written to a folder, and the frames of a delta file as a
// player would decode them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/conversion_run.h"
#include "convert/converter_state.h"
#include "exec/host.h"
#include "resio/delta_file.h"
#include "tests/file_bytes.h"
#include "tests/scripted_host.h"

// The converter's dialog as a test plays it: besides the scripted boxes,
// statuses and fields, a hook runs at every turn of the run's message pump.
class RunHost : public ScriptedHostOf<Host> {
 public:
  // Called once at every turn of the run's message pump, with the turn's number.
  std::function<void(int)> onPump;
  int pumpTurns = 0;

  bool PumpMessage() override {
    if (onPump) onPump(pumpTurns);
    ++pumpTurns;
    return false;
  }

  void SetRun(const std::string& prefix, const std::string& output, const std::string& format, int first,
              int last, int type) {
    fields[kControlPictureField] = prefix;
    fields[kControlOutputField] = output;
    fields[kControlFormatField] = format;
    fields[kControlFirstField] = std::to_string(first);
    fields[kControlLastField] = std::to_string(last);
    fields[kControlTypeList] = std::to_string(type);
  }
};

// Puts the run state back to a fresh program's.
inline void ResetRunState() {
  ConverterState& run = ConverterRun();
  run.output.reset();
  run.failed = false;
  run.running = false;
  run.handOver = false;
  run.framesWritten = 0;
  run.picturePrefix.clear();
  run.outputName.clear();
  run.nameFormat.clear();
}

// A picture as the tests think of it: rows from the top, `depth` 8 (one
// index a pixel, grey palette unless given), 24 (blue, green, red a pixel)
// or 16 (two bytes a pixel, which the converter refuses).
struct TestPicture {
  int width = 0;
  int height = 0;
  int depth = 8;
  Bytes pixels;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB; empty: a grey ramp

  int BytesPerPixel() const { return depth / 8; }
  std::uint32_t Stride() const { return ((static_cast<std::uint32_t>(width) * depth + 31) / 32) * 4; }

  // The pixel array of the frame buffer: bottom row first, rows padded.
  Bytes FramePixels() const {
    Bytes frame(static_cast<std::size_t>(Stride()) * height, 0);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * BytesPerPixel();
    for (int y = 0; y < height; ++y) {
      std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes), rowBytes,
                  frame.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * Stride()));
    }
    return frame;
  }

  // A Windows BMP file of the picture, uncompressed.
  Bytes BmpFile() const {
    const std::uint32_t colours = depth == 8 ? 256 : 0;
    const std::uint32_t offset = 14 + 40 + 4 * colours;
    Bytes b = {'B', 'M'};
    PutU32(b, offset + Stride() * height);
    PutU32(b, 0);
    PutU32(b, offset);
    PutU32(b, 40);
    PutU32(b, static_cast<std::uint32_t>(width));
    PutU32(b, static_cast<std::uint32_t>(height));
    PutU16(b, 1);
    PutU16(b, static_cast<std::uint32_t>(depth));
    for (int i = 0; i < 6; ++i) PutU32(b, 0);
    for (std::uint32_t i = 0; i < colours; ++i) {
      const std::uint32_t rgb = i < palette.size() ? palette[i] : (i << 16 | i << 8 | i);
      b.push_back(static_cast<std::uint8_t>(rgb));
      b.push_back(static_cast<std::uint8_t>(rgb >> 8));
      b.push_back(static_cast<std::uint8_t>(rgb >> 16));
      b.push_back(0);
    }
    const Bytes frame = FramePixels();
    b.insert(b.end(), frame.begin(), frame.end());
    return b;
  }
};

// An 8-bit picture whose pixel (x, y) is seed + x + 3y, with a changed
// square wherever `seed` differs, so frames differ in some places only.
inline TestPicture PatternPicture(int width, int height, int seed) {
  TestPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inSquare = x >= seed % width && x < seed % width + 3 && y < 3;
      picture.pixels[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>(inSquare ? 200 + seed : x + 3 * y);
    }
  }
  return picture;
}

// Writes picture i as prefix + "%03d.bmp" of first + i (or first - i).
inline void WriteSequence(const std::string& prefix, int first, const std::vector<TestPicture>& pictures,
                          int step = 1) {
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%03d.bmp", first + step * static_cast<int>(i));
    WriteFile(prefix + number, pictures[i].BmpFile());
  }
}

struct ChunkInfo {
  std::string id;
  std::uint32_t size = 0;
};

// The chunks of a delta file, in file order, read from its bytes.
inline std::vector<ChunkInfo> ListChunks(const Bytes& file) {
  std::vector<ChunkInfo> chunks;
  std::size_t at = 12;
  while (at + 8 <= file.size()) {
    ChunkInfo chunk;
    chunk.id.assign(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 4));
    chunk.size = GetU32(file, at + 4);
    chunks.push_back(chunk);
    at += 8 + chunk.size;
  }
  return chunks;
}

inline int CountChunks(const std::vector<ChunkInfo>& chunks, const std::string& id) {
  int count = 0;
  for (const ChunkInfo& chunk : chunks) count += chunk.id == id;
  return count;
}

// Every frame of a delta file as the player shows it: the key frame, then
// the pixel array after each delta chunk (the closing delta's result last).
inline std::vector<Bytes> DecodeDeltaFile(const std::filesystem::path& path) {
  std::vector<Bytes> frames;
  std::FILE* raw = std::fopen(path.c_str(), "rb");
  if (!raw) return frames;
  FilePtr file(raw);
  DeltaFileContents contents;
  if (LoadDeltaContents(file.get(), KeyFrameDepths::PlayerDepths, contents) != DeltaFileRead::Ok) return frames;
  Dib& dib = contents.keyFrame;
  frames.emplace_back(dib.bmp, dib.bmp + dib.imageSize);
  const unsigned unit = DeltaUnitSize(contents.header.deltaType);
  while (ApplyDeltaFrame(contents.stream, dib, unit) == DeltaApply::FrameDone) {
    frames.emplace_back(dib.bmp, dib.bmp + dib.imageSize);
  }
  return frames;
}
