// Pillow as an independent reader in tests: every frame of a picture or an
// animation (PNG, GIF, ...) as Pillow decodes it, and a way to run a short
// Pillow script. Pillow is Debian's python3-pil for the system interpreter
// /usr/bin/python3 (a python3 earlier on PATH may be another one without it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_tool.h"

inline constexpr const char* kSystemPython = "/usr/bin/python3";

// Whether the system interpreter is there and imports Pillow.
inline bool PillowAvailable() {
  static const bool available = RunTool({kSystemPython, "-c", "import PIL.Image"}).exitCode == 0;
  return available;
}

// Runs a Python script with the arguments under the system interpreter.
inline ToolRun RunPillowScript(const std::string& script, const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> argv = {kSystemPython, "-c", script};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunTool(argv);
}

// One frame as Pillow gives it: its mode, and for a palette frame the
// palette (red, green, blue a colour) and one index a pixel; `rgb` always
// holds red, green, blue a pixel, top row first. 16-bit grey samples are
// given by their high byte, alpha is dropped (colours are not blended).
struct PillowFrame {
  int width = 0;
  int height = 0;
  std::string mode;
  std::vector<int> palette;
  std::vector<int> indexes;
  std::vector<std::uint8_t> rgb;
  int duration = -1;  // the frame's delay in ms, -1 when Pillow gives none
};

struct PillowPicture {
  std::vector<PillowFrame> frames;
  int loop = -1;  // the loop count the file stores, -1 when it stores none
};

namespace pillow_detail {

inline constexpr const char* kDumpScript = R"(
import sys
from PIL import Image, ImageSequence
im = Image.open(sys.argv[1])
out = []
if 'loop' in im.info: out.append('loop %d' % im.info['loop'])
for frame in ImageSequence.Iterator(im):
    mode = frame.mode
    out.append('frame %d %d %s %d' % (frame.width, frame.height, mode, frame.info.get('duration', -1)))
    if mode == 'P':
        pal = frame.getpalette() or []
        out.append('palette ' + ' '.join(map(str, pal)))
        out.append('index ' + ' '.join(map(str, frame.getdata())))
    if mode.startswith('I'):
        grey = [v >> 8 for v in frame.getdata()]
        rgb = [g for g in grey for _ in range(3)]
    else:
        rgb = [c for p in frame.convert('RGB').getdata() for c in p]
    out.append('rgb ' + ' '.join(map(str, rgb)))
print('\n'.join(out))
)";

inline std::vector<int> ReadInts(std::istringstream& line) {
  std::vector<int> values;
  for (int v = 0; line >> v;) values.push_back(v);
  return values;
}

}  // namespace pillow_detail

// Every frame of `file` as Pillow reads it, or nothing when Pillow cannot
// read it.
inline std::optional<PillowPicture> DecodeWithPillow(const std::filesystem::path& file) {
  const ToolRun run = RunPillowScript(pillow_detail::kDumpScript, {file.string()});
  if (run.exitCode != 0) return std::nullopt;
  PillowPicture picture;
  std::istringstream text(run.out);
  for (std::string line; std::getline(text, line);) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "loop") {
      fields >> picture.loop;
    } else if (kind == "frame") {
      PillowFrame frame;
      fields >> frame.width >> frame.height >> frame.mode >> frame.duration;
      picture.frames.push_back(frame);
    } else if (picture.frames.empty()) {
      return std::nullopt;
    } else if (kind == "palette") {
      picture.frames.back().palette = pillow_detail::ReadInts(fields);
    } else if (kind == "index") {
      picture.frames.back().indexes = pillow_detail::ReadInts(fields);
    } else if (kind == "rgb") {
      for (int v : pillow_detail::ReadInts(fields)) picture.frames.back().rgb.push_back(static_cast<std::uint8_t>(v));
    }
  }
  return picture;
}
