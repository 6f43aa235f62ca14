// Helpers for the converter's tests: a host that plays the dialog (the run's
// parameters, status line, scripted answers, a hook at every turn of the
// user interface between pictures), small BMP sequences written to a folder,
// and the frames of a delta file as a player would decode them.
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
#include "convert/converter_boxes.h"
#include "convert/converter_state.h"
#include "exec/host.h"
#include "resio/delta_file.h"
#include "tests/file_bytes.h"
#include "tests/scripted_host.h"
#include "tests/test_picture.h"

// The converter's dialog as a test plays it: besides the scripted boxes and
// statuses, the run's parameters, and a hook that runs at every turn of the
// user interface, before each picture after the first.
class RunHost : public ScriptedHost {
 public:
  // Called once at every turn between pictures, with the turn's number.
  std::function<void(int)> onPump;
  int pumpTurns = 0;
  ConversionParameters parameters;

  void SetRun(const std::string& prefix, const std::string& output, const std::string& format, int first, int last,
              int type) {
    parameters.picturePrefix = prefix;
    parameters.outputName = output;
    parameters.nameFormat = format;
    parameters.firstIndex = first;
    parameters.lastIndex = last;
    parameters.outputKind = static_cast<OutputKind>(type);
  }

  // Runs the conversion as the dialog does, its boxes and status line this
  // host's; 1 when it ended without a failure.
  int Convert(ConverterState& run) {
    ConverterBoxes observer(*this);
    parameters.askBeforeOverwrite = !run.handOver;
    if (StartConversion(parameters, observer, run)) {
      do {
        if (onPump) onPump(pumpTurns);
        ++pumpTurns;
      } while (StepConversion(observer, run));
    }
    return run.failed ? 0 : 1;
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
