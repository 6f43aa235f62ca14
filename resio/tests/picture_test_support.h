// Helpers of the picture reader tests: fresh temporary folders, byte
// builders for small fixtures, running an independent image tool without a
// shell, and reading the PNM pictures those tools write.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "resio/picture.h"

extern char** environ;

namespace picture_test {

using Bytes = std::vector<std::uint8_t>;

inline std::filesystem::path FreshFolder(const std::string& label) {
  static std::atomic<int> counter{0};
  std::filesystem::path base =
#ifdef VORK_TEST_TMP
      std::filesystem::path(VORK_TEST_TMP);
#else
      std::filesystem::temp_directory_path();
#endif
  std::filesystem::path folder =
      base / ("pictures-" + label + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void PutU16LE(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutU32LE(Bytes& b, std::uint32_t v) {
  PutU16LE(b, v & 0xFFFF);
  PutU16LE(b, v >> 16);
}
inline void PutU16BE(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
inline void PutU32BE(Bytes& b, std::uint32_t v) {
  PutU16BE(b, v >> 16);
  PutU16BE(b, v & 0xFFFF);
}
inline void PutText(Bytes& b, const char* text) {
  for (; *text; ++text) b.push_back(static_cast<std::uint8_t>(*text));
}

// Where a tool is installed, or nothing.
inline std::optional<std::string> FindTool(const std::string& name) {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// Runs a program with its arguments (no shell), its standard input from
// `input` (or /dev/null) and its standard output into `output`. Gives true
// when it ran and exited with 0.
inline bool RunTool(const std::vector<std::string>& argv, Bytes& output, const std::string& input = "/dev/null") {
  output.clear();
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    return false;
  }
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t got = ::read(pipeEnds[0], chunk, sizeof chunk);
    if (got <= 0) break;
    output.insert(output.end(), chunk, chunk + got);
  }
  ::close(pipeEnds[0]);
  int waitStatus = 0;
  ::waitpid(child, &waitStatus, 0);
  return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
}

// Runs a tool that writes a file itself (output on standard output goes to
// `outputFile`).
inline bool RunToolToFile(const std::vector<std::string>& argv, const std::filesystem::path& outputFile,
                          const std::string& input = "/dev/null") {
  Bytes output;
  if (!RunTool(argv, output, input)) return false;
  WriteFile(outputFile, output);
  return true;
}

// A decoded reference picture: 8-bit red, green, blue, top row first.
struct RgbPicture {
  int width = 0;
  int height = 0;
  Bytes rgb;
};

// Reads a binary PNM (P4, P5 or P6; maxval up to 65535, scaled to 8 bits).
inline std::optional<RgbPicture> ParsePnm(const Bytes& b) {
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

// Decodes a file with a netpbm reader (such as "bmptopnm"), or nothing when
// the tool is missing or fails.
// "convert" stands for ImageMagick's reader.
inline std::optional<RgbPicture> DecodeWithTool(const std::string& tool, const std::filesystem::path& file) {
  std::optional<std::string> program = FindTool(tool);
  if (!program) return std::nullopt;
  Bytes out;
  std::vector<std::string> argv = {*program, file.string()};
  if (tool == "convert") argv = {*program, file.string() + "[0]", "-depth", "8", "ppm:-"};
  if (!RunTool(argv, out)) return std::nullopt;
  return ParsePnm(out);
}

// Loads a file through LoadPicture.
inline PictureHandle Load(const std::filesystem::path& file, int& status) {
  std::string name = file.string();
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  return PictureHandle(LoadPicture(buffer.data(), status));
}

// Counts the pixels whose fetched colour differs from the reference, after
// both are cut to their top `bits` bits a channel.
inline long CountDifferences(const PictureRecord& picture, const RgbPicture& reference, int bits = 8) {
  if (picture.width != reference.width || picture.height != reference.height) return -1;
  const int drop = 8 - bits;
  long differences = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      ColourEntry c{};
      FetchPixel(c, picture, x, y);
      const std::uint8_t* r = &reference.rgb[(static_cast<std::size_t>(y) * reference.width + x) * 3];
      if ((c.red >> drop) != (r[0] >> drop) || (c.green >> drop) != (r[1] >> drop) ||
          (c.blue >> drop) != (r[2] >> drop)) {
        ++differences;
      }
    }
  }
  return differences;
}

inline RgbPicture FlipRows(const RgbPicture& p) {
  RgbPicture flipped = p;
  const std::size_t row = static_cast<std::size_t>(p.width) * 3;
  for (int y = 0; y < p.height; ++y) {
    std::copy_n(p.rgb.begin() + (p.height - 1 - y) * row, row, flipped.rgb.begin() + y * row);
  }
  return flipped;
}

inline std::filesystem::path SamplesFolder() {
#ifdef VORK_SAMPLES_DIR
  return std::filesystem::path(VORK_SAMPLES_DIR);
#else
  return {};
#endif
}

}  // namespace picture_test
