// Independent image tools as references in tests: where a tool is
// installed, the binary PNM pictures the netpbm and ImageMagick readers
// write, and a file decoded by one of them.
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/run_tool.h"

// Where a tool is installed, or nothing.
inline std::optional<std::string> FindTool(const std::string& name) {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// A decoded reference picture: 8-bit red, green, blue, top row first.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// Reads a binary PNM (P4, P5 or P6; maxval up to 65535, scaled to 8 bits).
inline std::optional<RgbPicture> ParsePnm(const std::vector<std::uint8_t>& b) {
  std::size_t i = 0;
  auto skipSpace = [&]() {
    for (;;) {
      while (i < b.size() && std::isspace(b[i])) ++i;
      if (i < b.size() && b[i] == '#') {
        while (i < b.size() && b[i] != '\n') ++i;
        continue;
      }
      return;
    }
  };
  auto number = [&]() -> long {
    skipSpace();
    long v = 0;
    bool any = false;
    while (i < b.size() && std::isdigit(b[i])) {
      v = v * 10 + (b[i++] - '0');
      any = true;
    }
    return any ? v : -1;
  };
  if (b.size() < 2 || b[0] != 'P') return std::nullopt;
  const char kind = static_cast<char>(b[1]);
  i = 2;
  RgbPicture p;
  p.width = static_cast<int>(number());
  p.height = static_cast<int>(number());
  long maxval = kind == '4' ? 1 : number();
  if (p.width <= 0 || p.height <= 0 || maxval <= 0) return std::nullopt;
  ++i;  // the one white-space byte before the raster
  const std::size_t pixels = static_cast<std::size_t>(p.width) * p.height;
  p.rgb.resize(pixels * 3);
  auto sample = [&](std::size_t& at) -> int {
    int v = 0;
    if (maxval > 255) {
      v = (b[at] << 8) | b[at + 1];
      at += 2;
    } else {
      v = b[at++];
    }
    return static_cast<int>((v * 255L + maxval / 2) / maxval);
  };
  if (kind == '4') {
    const std::size_t rowBytes = (p.width + 7) / 8;
    if (b.size() < i + rowBytes * p.height) return std::nullopt;
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        bool black = (b[i + y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
        std::uint8_t v = black ? 0 : 255;
        std::size_t o = (static_cast<std::size_t>(y) * p.width + x) * 3;
        p.rgb[o] = p.rgb[o + 1] = p.rgb[o + 2] = v;
      }
    }
    return p;
  }
  const std::size_t channels = kind == '6' ? 3 : (kind == '5' ? 1 : 0);
  if (!channels) return std::nullopt;
  const std::size_t need = pixels * channels * (maxval > 255 ? 2 : 1);
  if (b.size() < i + need) return std::nullopt;
  std::size_t at = i;
  for (std::size_t k = 0; k < pixels; ++k) {
    if (channels == 3) {
      p.rgb[3 * k] = static_cast<std::uint8_t>(sample(at));
      p.rgb[3 * k + 1] = static_cast<std::uint8_t>(sample(at));
      p.rgb[3 * k + 2] = static_cast<std::uint8_t>(sample(at));
    } else {
      p.rgb[3 * k] = p.rgb[3 * k + 1] = p.rgb[3 * k + 2] = static_cast<std::uint8_t>(sample(at));
    }
  }
  return p;
}

// Whether a reader DecodeWithTool names is there ("pillow": the system
// interpreter imports it).
inline bool DecoderInstalled(const std::string& tool) {
  if (tool != "pillow") return FindTool(tool).has_value();
  std::optional<std::string> python = FindTool("python3");
  return python && RunTool({*python, "-c", "import PIL.Image"}).exitCode == 0;
}

// Decodes a file with a netpbm reader (such as "bmptopnm"), or nothing when
// the tool is missing or fails.
// "convert" stands for ImageMagick's reader, "pillow" for Pillow's (under
// the system interpreter, which has it).
inline std::optional<RgbPicture> DecodeWithTool(const std::string& tool, const std::filesystem::path& file) {
  std::optional<std::string> program = FindTool(tool == "pillow" ? "python3" : tool);
  if (!program) return std::nullopt;
  std::vector<std::string> argv = {*program, file.string()};
  if (tool == "convert") argv = {*program, file.string() + "[0]", "-depth", "8", "ppm:-"};
  if (tool == "pillow") {
    argv = {*program, "-c",
            "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
            "sys.stdout.buffer.write(b'P6 %d %d 255\\n' % im.size + im.tobytes())\n",
            file.string()};
  }
  const ToolRun run = RunTool(argv);
  if (run.exitCode != 0) return std::nullopt;
  return ParsePnm(std::vector<std::uint8_t>(run.out.begin(), run.out.end()));
}
