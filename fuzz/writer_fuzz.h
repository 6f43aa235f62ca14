// What the writer fuzz targets share: small frames made from the input
// bytes, written as a delta or FLI file the way the conversion run writes
// them, into a file in memory that the readers then open.
//
// The input is a plan, read byte by byte (past its end every byte reads 0):
//   depth (1, 4, 8 or 24, or without 24 for a GIF), width 1 to 48 and height 1
//   to 12 (an FLI frame is always 320 x 200 x 8), the number of frames 1 to
//   8 (or fewer), the first frame's colours and pixels from the bytes that follow, then
//   for each later frame one step: held (equal to the frame before), colours
//   changed, a few pixels changed, a rectangle filled with one index, or
//   every pixel new. A later frame whose colours changed takes the first
//   frame's palette as in the run, and must keep every pixel's colour where
//   that palette holds them all.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "convert/converter_boxes.h"
#include "convert/fli_writer.h"
#include "convert/output_kinds.h"
#include "convert/palette_remap.h"
#include "resio/checked_write.h"
#include "resio/delta_file.h"
#include "tests/quiet_host.h"

// The input bytes one after another, then zeros.
class FuzzPlan {
 public:
  FuzzPlan(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  unsigned Below(unsigned n) { return Next() % n; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The pixels of a frame, y from the top, with its facts read once.
struct FuzzCanvas {
  explicit FuzzCanvas(const Dib& dib)
      : bmp(dib.bmp),
        table(DibColourTable(dib)),
        stride(dib.stride),
        rowBytes((static_cast<std::size_t>(DibWidth(dib)) * DibDepth(dib) + 7) / 8),
        height(DibHeight(dib)),
        depth(DibDepth(dib)) {}
  std::uint8_t* Row(int y) const { return bmp + static_cast<std::size_t>(height - 1 - y) * stride; }
  // `value` is cut to the depth; a 24-bit pixel is value, value ^ 0x55, value ^ 0xAA.
  void Set(int x, int y, std::uint8_t value) const {
    std::uint8_t* row = Row(y);
    switch (depth) {
      case 1: {
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
        row[x / 8] = static_cast<std::uint8_t>((value & 1) ? row[x / 8] | bit : row[x / 8] & ~bit);
        break;
      }
      case 4: {
        std::uint8_t& b = row[x / 2];
        b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (value & 0x0F))
                    : static_cast<std::uint8_t>((b & 0x0F) | (value << 4));
        break;
      }
      case 8: row[x] = value; break;
      default:
        row[3 * x] = value;
        row[3 * x + 1] = static_cast<std::uint8_t>(value ^ 0x55);
        row[3 * x + 2] = static_cast<std::uint8_t>(value ^ 0xAA);
    }
  }
  // Blue, green and red.
  std::uint32_t Colour(int x, int y) const {
    const std::uint8_t* row = Row(y);
    unsigned index = 0;
    switch (depth) {
      case 1: index = (row[x / 8] >> (7 - (x & 7))) & 1u; break;
      case 4: index = (x & 1) ? row[x / 2] & 0x0Fu : row[x / 2] >> 4u; break;
      case 8: index = row[x]; break;
      default: return row[3 * x] | row[3 * x + 1] << 8 | static_cast<std::uint32_t>(row[3 * x + 2]) << 16;
    }
    const std::uint8_t* c = table + 4 * index;
    return c[0] | c[1] << 8 | static_cast<std::uint32_t>(c[2]) << 16;
  }
  std::uint8_t* bmp;
  const std::uint8_t* table;
  std::size_t stride;
  std::size_t rowBytes;  // bytes of pixels in a row, without the padding
  int height;
  unsigned depth;
};

inline bool FuzzCopyFrame(const Dib& from, Dib& to) {
  if (!AllocateDib(to, DibWidth(from), DibHeight(from), DibDepth(from))) return false;
  std::memcpy(to.bmi.get(), from.bmi.get(), from.blockSize);
  return true;
}

inline bool FuzzSameFrame(const Dib& a, const Dib& b) {
  return a.blockSize == b.blockSize && std::memcmp(a.bmi.get(), b.bmi.get(), a.blockSize) == 0;
}

inline bool FuzzSameColours(const Dib& a, const Dib& b) {
  return std::memcmp(DibColourTable(a), DibColourTable(b), 4 * DibColourCount(DibDepth(a))) == 0;
}

// The frames of the plan, later ones given the first one's palette as the
// conversion run gives them; empty when one cannot be allocated.
enum class FuzzFrameKind {
  Delta,         // 1, 4, 8 or 24 bits
  PaletteDelta,  // 1, 4 or 8 bits
  Fli,           // 320 x 200 x 8
};
inline std::vector<Dib> FuzzFrames(const std::uint8_t* data, std::size_t size, FuzzFrameKind kind,
                                   unsigned maxFrames = 8) {
  FuzzPlan plan(data, size);
  const bool fli = kind == FuzzFrameKind::Fli;
  static constexpr unsigned kDepths[] = {1, 4, 8, 24};
  const unsigned depth = fli ? 8 : kDepths[plan.Below(kind == FuzzFrameKind::Delta ? 4 : 3)];
  const int width = fli ? kFliWidth : 1 + static_cast<int>(plan.Below(48));
  const int height = fli ? kFliHeight : 1 + static_cast<int>(plan.Below(12));
  const unsigned count = 1 + plan.Below(8) % maxFrames;
  const unsigned colours = DibColourCount(depth);
  std::vector<Dib> frames(1);
  if (!AllocateDib(frames[0], width, height, depth)) return {};
  // Entries of blue, green, red and a fourth byte of 0, as a picture gives them.
  auto setColour = [&](Dib& dib, unsigned entry) {
    std::uint8_t* c = DibColourTable(dib) + 4 * entry;
    c[0] = plan.Next();
    c[1] = plan.Next();
    c[2] = plan.Next();
  };
  for (unsigned i = 0; i < colours; ++i) setColour(frames[0], i);
  const FuzzCanvas first(frames[0]);
  // Each further row of an FLI frame is the first one turned by a few
  // pixels, so that the plan stays short and a frame is built in copies.
  for (int y = 0; y < (fli ? 1 : height); ++y)
    for (int x = 0; x < width; ++x) first.Set(x, y, plan.Next());
  for (int y = 1; fli && y < height; ++y) {
    const std::size_t turn = static_cast<std::size_t>(y * 7) % static_cast<std::size_t>(width);
    std::memcpy(first.Row(y), first.Row(0) + turn, static_cast<std::size_t>(width) - turn);
    std::memcpy(first.Row(y) + (static_cast<std::size_t>(width) - turn), first.Row(0), turn);
  }
  for (unsigned k = 1; k < count; ++k) {
    Dib next;
    if (!FuzzCopyFrame(frames.back(), next)) return {};
    const FuzzCanvas canvas(next);
    const std::uint8_t step = plan.Next();
    switch (step % 5) {
      case 0: break;  // held
      case 1:         // colours changed (an FLI file has one palette: pixels instead)
        if (colours && !fli) {
          for (unsigned n = 1 + (step >> 3) % 8; n > 0; --n) setColour(next, plan.Below(colours));
          break;
        }
        [[fallthrough]];
      case 2:  // a few pixels
        for (unsigned n = 1 + (step >> 3) % 16; n > 0; --n) {
          const int x = static_cast<int>(plan.Below(static_cast<unsigned>(width)));
          const int y = static_cast<int>(plan.Below(static_cast<unsigned>(height)));
          canvas.Set(x, y, plan.Next());
        }
        break;
      case 3: {  // a rectangle of one index
        const int x0 = static_cast<int>(plan.Below(static_cast<unsigned>(width)));
        const int y0 = static_cast<int>(plan.Below(static_cast<unsigned>(height)));
        const int x1 = std::min(width, x0 + 1 + static_cast<int>(plan.Below(static_cast<unsigned>(width))));
        const int y1 = std::min(height, y0 + 1 + static_cast<int>(plan.Below(static_cast<unsigned>(height))));
        const std::uint8_t value = plan.Next();
        for (int y = y0; y < y1; ++y) {
          if (depth == 8) {
            std::memset(canvas.Row(y) + x0, value, static_cast<std::size_t>(x1 - x0));
          } else {
            for (int x = x0; x < x1; ++x) canvas.Set(x, y, value);
          }
        }
        break;
      }
      default: {  // every pixel new: rows of noise from a seed
        std::uint32_t seed = plan.Next() * 2654435761u + 1;
        for (int y = 0; y < height; ++y) {
          std::uint8_t* row = canvas.Row(y);
          for (std::size_t i = 0; i < canvas.rowBytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            row[i] = static_cast<std::uint8_t>(seed >> 24);
          }
          if (canvas.rowBytes < canvas.stride) std::memset(row + canvas.rowBytes, 0, canvas.stride - canvas.rowBytes);
          if (depth < 8 && width * depth % 8) {  // the bits past the last pixel stay clear
            row[canvas.rowBytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> (width * depth % 8));
          }
        }
      }
    }
    // As the run does: a picture with colours of its own takes the first
    // one's palette. Where that needs no nearest colour, every pixel keeps
    // its colour.
    if (!FuzzSameColours(frames[0], next)) {
      std::vector<std::uint32_t> before;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) before.push_back(canvas.Colour(x, y));
      const bool nearest = RemapToKeyPalette(next, frames[0]);
      if (!FuzzSameColours(frames[0], next)) __builtin_trap();
      for (int y = 0, i = 0; y < height && !nearest; ++y)
        for (int x = 0; x < width; ++x, ++i)
          if (canvas.Colour(x, y) != before[static_cast<std::size_t>(i)]) __builtin_trap();
    }
    frames.push_back(std::move(next));
  }
  return frames;
}

// A file in memory, emptied for each input, that a stream and a name
// (/proc/self/fd/N) both reach.
class FuzzMemoryFile {
 public:
  explicit FuzzMemoryFile(const char* name) : fd_(memfd_create(name, 0)) {}
  bool Ok() const { return fd_ >= 0; }
  std::string Name() const { return "/proc/self/fd/" + std::to_string(fd_); }
  // A stream on the emptied file for writing and reading back.
  FilePtr Reopen() const {
    if (fd_ < 0 || ftruncate(fd_, 0) != 0) return nullptr;
    const int copy = dup(fd_);
    if (copy < 0) return nullptr;
    FilePtr stream(fdopen(copy, "w+b"));
    if (!stream) {
      close(copy);
      return nullptr;
    }
    std::rewind(stream.get());
    return stream;
  }

 private:
  int fd_;
};

// Writes the frames to `out` through the frame sink of the output kind, as
// the conversion run does: a delta file with the closing delta back to the
// first frame, an FLI file with its ring frame, and so on for every kind of
// convert/output_kinds.h. False when the sink refused or failed.
inline bool FuzzWriteAnimation(OutputKind kind, const std::vector<Dib>& frames, std::FILE* out) {
  static QuietHost host;
  ConverterBoxes observer(host);
  std::unique_ptr<FrameSink> sink = MakeFrameSink(kind, FrameSinkTarget{out, &observer});
  if (!sink || !sink->Open() || !sink->Start(frames.front())) return false;
  for (std::size_t k = 1; k < frames.size(); ++k)
    if (!sink->Add(frames[k - 1], frames[k])) return false;
  return sink->Finish(&frames.back(), frames.front()) && std::fflush(out) == 0;
}
