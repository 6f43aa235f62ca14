// dlt export: a delta, FLI or FLC file as an animated GIF, for every program
// that shows GIF files. Every frame keeps its exact colours: the first
// frame's colours are the file's colour table, and a frame whose colours
// differ from them carries its own. Each frame stores only the rectangle in
// which a shown colour changed.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/dlt/animation_frames.h"
#include "apps/dlt/command_line.h"
#include "apps/dlt/dlt_commands.h"
#include "apps/dlt/interrupt.h"
#include "apps/dlt/terminal_host.h"
#include "resio/gif_writer.h"
#include "resio/whole_file_write.h"

namespace {

constexpr unsigned kDefaultDeltaDelay = 40;

const CommandSpec kExportSpec = {
    "export",
    "export [OPTIONS] FILE OUTPUT.gif",
    "Writes the delta, FLI or FLC file FILE as the animated GIF OUTPUT.gif: every\n"
    "frame in order (the closing delta and the ring frame, which lead back to the\n"
    "first frame, left out), each with its exact colours and stored as the\n"
    "rectangle that changed. Frames are shown as long as the file says (FLI speed\n"
    "in 1/70 s, FLC speed in ms, rounded to the 1/100 s of a GIF); delta files say\n"
    "nothing and take --delay. Delta files of 24 bits per pixel are refused.\n",
    {{"delay", true, 'd', "MS", "show every frame MS ms (default: the file's, 40)"},
     {"loop", true, 'l', "N", "repeats after the first showing: 0 for ever, -1 none"},
     {"overwrite", false, 'o', "", "replace OUTPUT.gif when it exists"},
     {"quiet", false, 'q', "", "no progress line"}},
    {"FILE", "OUTPUT.gif"},
};

// A GIF delay (1/100 s) from milliseconds, rounded.
std::uint16_t GifDelay(unsigned milliseconds) {
  const unsigned hundredths = (milliseconds + 5) / 10;
  return static_cast<std::uint16_t>(hundredths > 65535 ? 65535 : hundredths);
}

// The smallest rectangle holding every pixel whose colour differs between
// the two pictures (red, green, blue a pixel); a single pixel at the top
// left when none does, since a GIF frame cannot be empty.
GifRectangle ChangedRectangle(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                              int width, int height) {
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* a = before.data() + static_cast<std::size_t>(y) * width * 3;
    const std::uint8_t* b = after.data() + static_cast<std::size_t>(y) * width * 3;
    if (std::memcmp(a, b, static_cast<std::size_t>(width) * 3) == 0) continue;
    if (top == height) top = y;
    bottom = y;
    for (int x = 0; x < left; ++x)
      if (std::memcmp(a + 3 * x, b + 3 * x, 3) != 0) {
        left = x;
        break;
      }
    for (int x = width - 1; x > right; --x)
      if (std::memcmp(a + 3 * x, b + 3 * x, 3) != 0) {
        right = x;
        break;
      }
  }
  if (bottom < 0) return GifRectangle{0, 0, 1, 1};
  return GifRectangle{static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
                      static_cast<std::uint16_t>(right - left + 1), static_cast<std::uint16_t>(bottom - top + 1)};
}

std::vector<std::uint8_t> RectangleIndexes(const std::vector<std::uint8_t>& indexes, int width,
                                           const GifRectangle& rectangle) {
  std::vector<std::uint8_t> part;
  part.reserve(std::size_t{rectangle.width} * rectangle.height);
  for (int y = rectangle.top; y < rectangle.top + rectangle.height; ++y) {
    const std::uint8_t* row = indexes.data() + static_cast<std::size_t>(y) * width + rectangle.left;
    part.insert(part.end(), row, row + rectangle.width);
  }
  return part;
}

}  // namespace

int ExportCommand(const std::vector<std::string>& args) {
  ParsedCommand parsed;
  std::string error;
  if (!ParseCommand(kExportSpec, args, parsed, error)) return UsageError(kExportSpec, error);
  if (parsed.help) return PrintCommandHelp(kExportSpec);
  const std::string& input = parsed.operands[0];
  const std::string& output = parsed.operands[1];
  long long delay = -1, loop = 0;
  if (parsed.values.count("delay") && !ParseInteger(parsed.values["delay"], 0, 655350, delay))
    return UsageError(kExportSpec, "--delay needs milliseconds from 0 to 655350, not '" + parsed.values["delay"] + "'");
  if (parsed.values.count("loop") && !ParseInteger(parsed.values["loop"], -1, 65535, loop))
    return UsageError(kExportSpec, "--loop needs a count from -1 to 65535, not '" + parsed.values["loop"] + "'");
  if (!EndsWithNoCase(output, ".gif")) return UsageError(kExportSpec, "OUTPUT.gif must end in .gif");
  struct stat info;
  if (!parsed.flags.count("overwrite") && stat(output.c_str(), &info) == 0) {
    std::fprintf(stderr, "dlt export: %s exists; use --overwrite to replace it\n", output.c_str());
    return kExitFailure;
  }

  TerminalHost terminal("dlt export", parsed.flags.count("quiet") != 0);
  InstallInterruptHandler();
  AnimationFrames animation;
  if (!OpenAnimation("dlt export", input, animation)) return kExitFailure;
  const int width = DibWidth(animation.frame);
  const int height = DibHeight(animation.frame);
  if (DibDepth(animation.frame) == 24) {
    std::fprintf(stderr,
                 "dlt export: %s: its frames have 24 bits per pixel; a GIF frame holds at most 256 colours, so only "
                 "delta files of 1, 4 and 8 bits can be exported\n",
                 input.c_str());
    return kExitFailure;
  }
  if (width > 65535 || height > 65535) {
    std::fprintf(stderr, "dlt export: %s: %d x %d pixels is larger than a GIF can be\n", input.c_str(), width, height);
    return kExitFailure;
  }
  const std::uint16_t frameDelay =
      GifDelay(delay >= 0 ? static_cast<unsigned>(delay) : FrameDelayMs(animation, kDefaultDeltaDelay));

  const std::vector<std::uint8_t> screenColours = FrameColours(animation.frame);
  GifEncoding gif;
  std::vector<std::uint8_t> shown = FrameRgb(animation.frame);
  bool written =
      BeginGif(gif, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), screenColours,
               static_cast<int>(loop)) &&
      AddGifFrame(gif, GifRectangle{0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)},
                  FrameIndexes(animation.frame), {}, frameDelay);
  long long frames = 1;
  UpdateProgress(terminal.Progress(), frames, static_cast<long long>(gif.bytes.size()));
  NextFrame next = NextFrame::End;
  while (written && (next = NextAnimationFrame("dlt export", input, animation)) == NextFrame::Decoded) {
    if (InterruptRequested()) {
      std::fprintf(stderr, "dlt export: interrupted\n");
      return kExitFailure;
    }
    std::vector<std::uint8_t> now = FrameRgb(animation.frame);
    const GifRectangle changed = ChangedRectangle(shown, now, width, height);
    std::vector<std::uint8_t> colours = FrameColours(animation.frame);
    if (colours == screenColours) colours.clear();
    written =
        AddGifFrame(gif, changed, RectangleIndexes(FrameIndexes(animation.frame), width, changed), colours, frameDelay);
    shown = std::move(now);
    UpdateProgress(terminal.Progress(), ++frames, static_cast<long long>(gif.bytes.size()));
  }
  if (next == NextFrame::Failed) return kExitFailure;
  std::vector<std::uint8_t> file;
  if (!written || !FinishGif(gif, file)) {
    std::fprintf(stderr, "dlt export: %s: the GIF encoder failed\n", output.c_str());
    return kExitFailure;
  }
  switch (WriteWholeFile(output, file)) {
    case WholeFileWrite::Ok: break;
    case WholeFileWrite::OpenFailed:
      std::fprintf(stderr, "dlt export: cannot create %s: %s\n", output.c_str(), std::strerror(errno));
      return kExitFailure;
    case WholeFileWrite::WriteFailed:
      std::fprintf(stderr, "dlt export: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
      return kExitFailure;
  }
  UpdateProgress(terminal.Progress(), frames, static_cast<long long>(file.size()));
  return kExitSuccess;
}
