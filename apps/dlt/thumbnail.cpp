// dlt thumbnail: the first frame of a delta, FLI or FLC file as a small PNG
// picture, for file managers (the package's thumbnailer entry runs it).
// The frame is scaled down to fit the size asked for, by the mean of the
// pixels each thumbnail pixel covers, each weighted by the part it covers.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/dlt/animation_frames.h"
#include "apps/dlt/command_line.h"
#include "apps/dlt/dlt_commands.h"
#include "apps/dlt/file_messages.h"
#include "resio/png_writer.h"
#include "resio/whole_file_write.h"

namespace {

constexpr long long kDefaultSize = 256;

const CommandSpec kThumbnailSpec = {
    "thumbnail",
    "thumbnail [-s SIZE] FILE OUTPUT.png",
    "Writes the first frame of the delta, FLI or FLC file FILE as the PNG picture\n"
    "OUTPUT.png, scaled down to fit SIZE x SIZE pixels with its aspect kept (a\n"
    "smaller frame keeps its size). OUTPUT.png is replaced when it exists.\n",
    {{"size", true, 's', "SIZE", "the largest width and height (default 256)"}},
    {"FILE", "OUTPUT.png"},
};

// One length scaled to fit: round(length x size / longest), at least 1.
std::uint32_t ScaledLength(std::uint64_t length, std::uint64_t size, std::uint64_t longest) {
  const std::uint64_t scaled = (2 * length * size + longest) / (2 * longest);
  return static_cast<std::uint32_t>(scaled < 1 ? 1 : scaled);
}

// The source pixels a target pixel covers along one axis, each with the
// length it covers, in units of 1 / target of a source pixel: target pixel
// t spans [t x source, (t + 1) x source), source pixel s spans
// [s x target, (s + 1) x target); the lengths of one target pixel add up to
// `source`.
struct Cover {
  std::uint32_t first = 0;
  std::vector<std::uint64_t> lengths;
};
std::vector<Cover> Covers(std::uint64_t source, std::uint64_t target) {
  std::vector<Cover> covers(static_cast<std::size_t>(target));
  for (std::uint64_t t = 0; t < target; ++t) {
    const std::uint64_t start = t * source, end = (t + 1) * source;
    Cover& cover = covers[static_cast<std::size_t>(t)];
    cover.first = static_cast<std::uint32_t>(start / target);
    for (std::uint64_t s = cover.first; s * target < end; ++s) {
      const std::uint64_t from = std::max(start, s * target), to = std::min(end, (s + 1) * target);
      cover.lengths.push_back(to - from);
    }
  }
  return covers;
}

// Scales a picture (red, green, blue a pixel) to `toWidth` x `toHeight`, no
// larger than it, by the weighted mean of the covered pixels, rounded.
std::vector<std::uint8_t> ScaleDown(const std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t toWidth, std::uint32_t toHeight) {
  const std::vector<Cover> across = Covers(width, toWidth);
  const std::vector<Cover> down = Covers(height, toHeight);
  const std::uint64_t whole = std::uint64_t{width} * height;
  std::vector<std::uint8_t> out(std::size_t{toWidth} * toHeight * 3);
  std::uint8_t* to = out.data();
  for (const Cover& rows : down) {
    for (const Cover& columns : across) {
      std::uint64_t sum[3] = {0, 0, 0};
      for (std::size_t j = 0; j < rows.lengths.size(); ++j) {
        const std::uint8_t* row = rgb.data() + (std::size_t{rows.first} + j) * width * 3;
        for (std::size_t i = 0; i < columns.lengths.size(); ++i) {
          const std::uint64_t weight = rows.lengths[j] * columns.lengths[i];
          const std::uint8_t* pixel = row + (std::size_t{columns.first} + i) * 3;
          for (int c = 0; c < 3; ++c) sum[c] += weight * pixel[c];
        }
      }
      for (int c = 0; c < 3; ++c) *to++ = static_cast<std::uint8_t>((sum[c] + whole / 2) / whole);
    }
  }
  return out;
}

}  // namespace

int ThumbnailCommand(const std::vector<std::string>& args) {
  ParsedCommand parsed;
  std::string error;
  if (!ParseCommand(kThumbnailSpec, args, parsed, error)) return UsageError(kThumbnailSpec, error);
  if (parsed.help) return PrintCommandHelp(kThumbnailSpec);
  const std::string& input = parsed.operands[0];
  const std::string& output = parsed.operands[1];
  // The thumbnail is always a PNG picture: a name that asks for another
  // format would get PNG bytes under a false extension.
  if (!EndsWithNoCase(output, ".png")) return UsageError(kThumbnailSpec, "OUTPUT.png must end in .png");
  long long size = kDefaultSize;
  if (parsed.values.count("size") && !ParseInteger(parsed.values["size"], 1, 32767, size))
    return UsageError(kThumbnailSpec, "-s needs a size from 1 to 32767, not '" + parsed.values["size"] + "'");

  AnimationFrames animation;
  if (!OpenAnimation("dlt thumbnail", input, animation)) return kExitFailure;
  const auto width = static_cast<std::uint32_t>(DibWidth(animation.frame));
  const auto height = static_cast<std::uint32_t>(DibHeight(animation.frame));
  const std::uint32_t longest = std::max(width, height);
  std::uint32_t toWidth = width, toHeight = height;
  if (longest > static_cast<std::uint64_t>(size)) {
    toWidth = ScaledLength(width, static_cast<std::uint64_t>(size), longest);
    toHeight = ScaledLength(height, static_cast<std::uint64_t>(size), longest);
  }
  PngPicture picture;
  picture.width = toWidth;
  picture.height = toHeight;
  picture.depth = 24;
  picture.rows = ScaleDown(FrameRgb(animation.frame), width, height, toWidth, toHeight);
  std::vector<std::uint8_t> file;
  if (!EncodePng(picture, file)) {
    std::fprintf(stderr, "dlt thumbnail: %s: the PNG encoder failed\n", output.c_str());
    return kExitFailure;
  }
  NoRoomOnTerminal noRoom;
  switch (WriteWholeFile(output, file, &noRoom)) {
    case WholeFileWrite::Ok: return kExitSuccess;
    case WholeFileWrite::OpenFailed: SayCannotCreate("dlt thumbnail", output, errno); return kExitFailure;
    case WholeFileWrite::WriteFailed: break;
  }
  SayCannotWrite("dlt thumbnail", output, errno);
  return kExitFailure;
}
