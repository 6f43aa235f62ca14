// dlt export: a delta, FLI or FLC file as an animated GIF (BuildGif), for
// every program that shows GIF files; a 24-bit delta file's frames in one
// palette made for them.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/dlt/animation_frames.h"
#include "apps/dlt/command_line.h"
#include "apps/dlt/dlt_commands.h"
#include "apps/dlt/file_messages.h"
#include "apps/dlt/gif_export.h"
#include "apps/dlt/interrupt.h"
#include "apps/dlt/terminal_host.h"
#include "convert/palette_maker.h"
#include "resio/whole_file_write.h"

namespace {

// Builds the whole GIF in memory and hands it to WriteWholeFile only when complete, so a run that
// fails or is interrupted while encoding returns before the output is written. ExportCommand
// settles every option first, then opens the animation, which already holds its first decoded
// frame. A 24-bit animation first needs MakeAnimationPalette, which reads the input through two
// animations of its own, leaving the caller's at its first frame. BuildGif then pulls frames
// through the paletteFrame lambda, which remembers the preceding picture and so must run once for
// each decoded frame, in order.
constexpr unsigned kDefaultDeltaDelay = 40;

const CommandSpec kExportSpec = {
    "export",
    "export [OPTIONS] FILE OUTPUT.gif",
    "Writes the delta, FLI or FLC file FILE as the animated GIF OUTPUT.gif: every\n"
    "frame in order (the closing delta and the ring frame, which lead back to the\n"
    "first frame, left out), each with its exact colours and stored as the\n"
    "rectangle that changed. Frames are shown as long as the file says (FLI speed\n"
    "in 1/70 s, FLC speed in ms, rounded to the 1/100 s of a GIF); delta files say\n"
    "nothing and take --delay or --fps. A delta file of 24 bits per pixel gets one\n"
    "palette of 256 colours made for all its frames (from an even sample of a long\n"
    "one), each frame taking its nearest colours or, with --dither fs, dithered.\n",
    {{"delay", true, 'd', "MS", "show every frame MS ms (default: the file's, 40)"},
     {"fps", true, 'r', "N", "show N frames a second (in place of --delay)"},
     kDitherOption,
     {"loop", true, 'l', "N", "repeats after the first showing: 0 for ever, -1 none"},
     {"overwrite", false, 'o', "", "replace OUTPUT.gif when it exists"},
     {"quiet", false, 'q', "", "no progress line"}},
    {"FILE", "OUTPUT.gif"},
};

// Copies a frame buffer whole.
void CopyDib(const Dib& source, Dib& copy) {
  // The buffer is reused while the block size stays the same, so a run of equal frames allocates
  // only once.
  if (!copy.bmi || copy.blockSize != source.blockSize) {
    FreeDib(copy);
    if (!AllocateDib(copy, DibWidth(source), DibHeight(source), DibDepth(source))) return;
  }
  std::memcpy(copy.bmi.get(), source.bmi.get(), source.blockSize);
}

// The palette of a 24-bit file's frames: the file is read once to count
// them and once more for an even sample. False after a line on standard
// error.
bool MakeAnimationPalette(const std::string& input, SequencePalette& palette) {
  std::size_t count = 0;
  {
    AnimationFrames counting;
    if (!OpenAnimation("dlt export", input, counting)) return false;
    NextFrame next;
    // Counting starts at 1 because OpenAnimation has already decoded the first frame: a file of
    // three frames gives Decoded twice, and count ends at 3. The enclosing block ends this
    // animation before the sampling one is opened.
    for (count = 1; (next = NextAnimationFrame("dlt export", input, counting)) == NextFrame::Decoded;) ++count;
    if (next == NextFrame::Failed) return false;
  }
  const std::vector<std::size_t> sample = EvenSample(count, kPaletteSamplePictures);
  PaletteMaker maker;
  AnimationFrames sampling;
  if (!OpenAnimation("dlt export", input, sampling)) return false;
  std::size_t at = 0;
  // `at` is the index of the frame now in sampling.frame, and reading only goes forward, so the
  // wanted indexes must ascend. For 0 and then 5, frame 0 is added without a read and five reads
  // lead to frame 5. A read that falls short or a refused Add ends the sampling, and the palette
  // is made from what was gathered until then.
  for (const std::size_t wanted : sample) {
    while (at < wanted && NextAnimationFrame("dlt export", input, sampling) == NextFrame::Decoded) ++at;
    if (at != wanted || !maker.Add(sampling.frame)) break;
  }
  std::string error;
  if (!maker.Make(256, palette, error)) {
    std::fprintf(stderr, "dlt export: %s: %s\n", input.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int ExportCommand(const std::vector<std::string>& args) {
  ParsedCommand parsed;
  std::string error;
  if (!ParseCommand(kExportSpec, args, parsed, error)) return UsageError(kExportSpec, error);
  if (parsed.help) return PrintCommandHelp(kExportSpec);
  const std::string& input = parsed.operands[0];
  const std::string& output = parsed.operands[1];
  // A delay of -1 means that neither --delay nor --fps was given; 0 is a valid request, so later
  // code tests for >= 0. The upper limit of 655350 ms is 65535 hundredths, the most a GIF's 16-bit
  // delay holds.
  long long delay = -1, loop = 0;
  if (parsed.values.count("delay") && !ParseInteger(parsed.values["delay"], 0, 655350, delay))
    return UsageError(kExportSpec, "--delay needs milliseconds from 0 to 655350, not '" + parsed.values["delay"] + "'");
  if (parsed.values.count("loop") && !ParseInteger(parsed.values["loop"], -1, 65535, loop))
    return UsageError(kExportSpec, "--loop needs a count from -1 to 65535, not '" + parsed.values["loop"] + "'");
  if (parsed.values.count("fps")) {
    if (parsed.values.count("delay")) return UsageError(kExportSpec, "--fps and --delay cannot both be given");
    double fps = 0;
    if (!ParseFrameRate(parsed.values["fps"], fps))
      return UsageError(kExportSpec,
                        "--fps needs frames a second from 0.01 to 1000, not '" + parsed.values["fps"] + "'");
    // The rate becomes whole milliseconds here and hundredths in GifDelay, so it is rounded twice:
    // 24 frames a second give 42 ms, then 4 hundredths, which plays at 25.
    delay = static_cast<long long>(std::lround(1000.0 / fps));
  }
  Dithering dithering = Dithering::None;
  if (parsed.values.count("dither") && !ParseDithering(parsed.values["dither"], dithering))
    return UsageError(kExportSpec, "--dither must be none or fs, not '" + parsed.values["dither"] + "'");
  if (!EndsWithNoCase(output, ".gif")) return UsageError(kExportSpec, "OUTPUT.gif must end in .gif");
  struct stat info;
  // Checked before any frame is decoded, so a refusal costs no long run. Whatever stat finds under
  // that name counts as existing.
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
  // A GIF frame holds at most 256 colours: 24-bit frames take the palette
  // made for the whole file.
  const bool trueColour = DibDepth(animation.frame) == 24;
  SequencePalette palette;
  Dib indexed, previousIndexed, previousPicture;
  if (trueColour && !MakeAnimationPalette(input, palette)) return kExitFailure;
  // The frame as the GIF takes it: the 24-bit frame remapped, or itself.
  auto paletteFrame = [&]() -> const Dib& {
    // BuildGif takes at most 8 bits a pixel, and other frames than 24-bit ones pass through
    // without a copy.
    if (!trueColour) return animation.frame;
    const bool after = dithering == Dithering::FloydSteinberg && previousPicture.bmi;
    // After the swap previousIndexed holds the last call's result, and the older buffer is free to
    // take the new one. Without it the remapping would overwrite the indexes it is given as the
    // previous frame's.
    std::swap(indexed, previousIndexed);
    RemapToPalette(animation.frame, palette, dithering, indexed, after ? &previousPicture : nullptr,
                   after ? &previousIndexed : nullptr);
    // Copied only after the remapping, which needs the picture before this one; copied earlier,
    // the frame would be compared with itself. On the first call there is no previous picture, so
    // `after` is false and null pointers are passed.
    if (dithering == Dithering::FloydSteinberg) CopyDib(animation.frame, previousPicture);
    return indexed;
  };
  // BuildGif refuses such sizes too, but only as EncoderFailed; tested here, the message can name
  // the size.
  if (width > 65535 || height > 65535) {
    std::fprintf(stderr, "dlt export: %s: %d x %d pixels is larger than a GIF can be\n", input.c_str(), width, height);
    return kExitFailure;
  }
  // A delay from the options takes precedence over the file's own, and the one value serves all
  // frames.
  const std::uint16_t frameDelay =
      GifDelay(delay >= 0 ? static_cast<unsigned>(delay) : FrameDelayMs(animation, kDefaultDeltaDelay));

  std::vector<std::uint8_t> file;
  long long frames = 0;
  const GifExport built = BuildGif(
      "dlt export", input, animation, frameDelay, static_cast<int>(loop), [&] { return &paletteFrame(); },
      [&](long long done, long long bytes) {
        // Kept outside the callback for the last progress update, after BuildGif has returned.
        frames = done;
        UpdateProgress(terminal.Progress(), done, bytes);
        return !InterruptRequested();
      },
      file);
  switch (built) {
    case GifExport::Written: break;
    case GifExport::Stopped: std::fprintf(stderr, "dlt export: interrupted\n"); return kExitFailure;
    // Nothing is printed here, because the failed decoding has already put its line on standard
    // error.
    case GifExport::FrameFailed: return kExitFailure;
    case GifExport::NoMemory:
      std::fprintf(stderr, "dlt export: %s: no memory for the frames\n", input.c_str());
      return kExitFailure;
    case GifExport::EncoderFailed:
      std::fprintf(stderr, "dlt export: %s: the GIF encoder failed\n", output.c_str());
      return kExitFailure;
  }
  NoRoomOnTerminal noRoom;
  // The cases read errno directly after the write, so no other call may come between them.
  switch (WriteWholeFile(output, file, &noRoom)) {
    case WholeFileWrite::Ok: break;
    case WholeFileWrite::OpenFailed: SayCannotCreate("dlt export", output, errno); return kExitFailure;
    case WholeFileWrite::WriteFailed: SayCannotWrite("dlt export", output, errno); return kExitFailure;
  }
  // The last callback ran before FinishGif, so the size is given once more from the finished file.
  UpdateProgress(terminal.Progress(), frames, static_cast<long long>(file.size()));
  return kExitSuccess;
}
