// FLC output and palettes of true-colour renders, beside ffmpeg in one run:
// - 40 RGB pictures of 640 x 360 (gradients and moving shapes), as BMP
//   files: our FLC (the conversion run of dlt pack --type flc, one palette
//   for the sequence, undithered and dithered) and our GIF of the same frames against ffmpeg's two-pass GIF
//   (palettegen=stats_mode=full + paletteuse): the time from the files to
//   the animation, the PSNR of the frames (each decoded by ffmpeg) against
//   the pictures, and the sizes;
// - the same render at 320 x 200: the FLC beside the FLI writer's file of
//   the same pictures (both from the conversion run) and beside ffmpeg's GIF;
// - FLCs of 320 x 200, 640 x 480, 1280 x 720 and an odd width decoded by
//   ffmpeg and by our reader, frames that differ from those packed (for the
//   odd width ffmpeg's last column is left out: it stores the last-pixel
//   word one past the line's end).
#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion_run.h"
#include "convert/converter_state.h"
#include "convert/flc_chunks.h"
#include "convert/palette_maker.h"
#include "convert/picture_look_ahead.h"
#include "resio/checked_write.h"
#include "resio/fli_reader.h"
#include "resio/gif_writer.h"
#include "tests/ffmpeg_frames.h"
#include "tests/quiet_host.h"
#include "tests/run_tool.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr int kPictures = 40;

int Jobs() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// Picture n of the render, red, green, blue a pixel, top row first.
Bytes RenderPicture(int width, int height, int n) {
  Bytes rgb(static_cast<std::size_t>(width) * height * 3);
  const double sx = 640.0 / width, sy = 360.0 / height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = x * sx, v = y * sy;
      double r = 40 + u * 0.25, g = 30 + v * 0.5, b = 120 + 60 * std::sin(u / 90.0 + v / 70.0);
      // A ball lit from the top left, moving right.
      const double bx = u - (80 + 12 * n), by = v - (140 + 3 * n), d2 = bx * bx + by * by;
      if (d2 < 60 * 60) {
        const double light = 1.0 - std::sqrt((bx + 20) * (bx + 20) + (by + 20) * (by + 20)) / 100.0;
        r = 255 * std::max(0.1, light);
        g = 80 * std::max(0.1, light);
        b = 40 * std::max(0.1, light);
      }
      // A box with a gradient of its own, moving down and left.
      const double qx = u - (500 - 6 * n), qy = v - (20 + 5 * n);
      if (qx >= 0 && qx < 90 && qy >= 0 && qy < 70) {
        r = 20 + qx;
        g = 200 - qy;
        b = 230;
      }
      std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
    }
  return rgb;
}

bool WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 24-bit BMP file of the picture, bottom row first.
Bytes BmpFile(const Bytes& rgb, int width, int height) {
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  Bytes b(54 + stride * height, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  Put32(b, 22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = b.data() + 54 + stride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      row[3 * x] = p[2];
      row[3 * x + 1] = p[1];
      row[3 * x + 2] = p[0];
    }
  }
  return b;
}

// The render's pictures as files pic000.bmp, ... in a folder of its own.
struct RenderFiles {
  fs::path folder;
  int width, height;
  std::vector<Bytes> rgb;
  RenderFiles(int w, int h) : width(w), height(h) {
    folder = fs::temp_directory_path() / ("flc_palette_bench_" + std::to_string(w) + "x" + std::to_string(h));
    fs::create_directories(folder);
    for (int n = 0; n < kPictures; ++n) {
      rgb.push_back(RenderPicture(w, h, n));
      char name[32];
      std::snprintf(name, sizeof name, "pic%03d.bmp", n);
      WriteFile(folder / name, BmpFile(rgb.back(), w, h));
    }
  }
  ~RenderFiles() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

// PSNR of frames (RGB) against the pictures, over every pixel of them all.
double Psnr(const std::vector<Bytes>& frames, const std::vector<Bytes>& pictures) {
  double sum = 0, count = 0;
  for (std::size_t f = 0; f < pictures.size() && f < frames.size(); ++f)
    for (std::size_t i = 0; i < pictures[f].size() && i < frames[f].size(); ++i) {
      const double d = double(frames[f][i]) - double(pictures[f][i]);
      sum += d * d;
      count += 1;
    }
  if (count == 0 || frames.size() < pictures.size()) return 0;
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * count / sum);
}

std::vector<Bytes> FfmpegFrames(const fs::path& path, int width, int height) {
  std::vector<Bytes> frames;
  if (!DecodeWithFfmpeg(path.string(), width, height, frames)) frames.clear();
  return frames;
}

// What our side made of the render: the palette frames and their palette.
struct Made {
  std::vector<Dib> loaded;   // the pictures as the loaders made them
  std::vector<Dib> indexed;  // remapped
  FlcPalette palette{};
  bool ok = false;
};

// Loads the render on every core, makes its palette from an even sample
// and remaps every picture.
Made MakeFrames(const RenderFiles& render, Dithering dithering) {
  Made made;
  PictureSequence sequence;
  sequence.prefix = (render.folder / "pic").string();
  sequence.format = "%03d.bmp";
  sequence.count = kPictures;
  PictureLookAhead lookAhead(sequence, Jobs());
  for (int n = 0; n < kPictures; ++n) {
    LoadedPicture picture = lookAhead.Next();
    if (!picture.loaded || picture.making != FrameMaking::Made) return made;
    made.loaded.push_back(std::move(picture.frame));
  }
  PaletteMaker maker;
  for (const std::size_t i : EvenSample(made.loaded.size(), kPaletteSamplePictures))
    if (!maker.Add(made.loaded[i])) return made;
  SequencePalette palette;
  std::string error;
  if (!maker.Make(256, palette, error)) return made;
  std::vector<const Dib*> pictures;
  for (const Dib& d : made.loaded) pictures.push_back(&d);
  if (!RemapSequence(pictures, palette, dithering, Jobs(), made.indexed)) return made;
  std::copy(palette.colours.begin(), palette.colours.end(), made.palette.begin());
  made.ok = true;
  return made;
}

Bytes FlcOf(const Made& made) {
  std::vector<IndexedRows> rows;
  for (const Dib& d : made.indexed) rows.push_back(FrameRows(d));
  return EncodeFlcAnimation(rows, std::vector<FlcPalette>(rows.size(), made.palette), 40);
}

Bytes GifOf(const Made& made) {
  const IndexedRows first = FrameRows(made.indexed[0]);
  GifEncoding gif;
  const std::vector<std::uint8_t> colours(made.palette.begin(), made.palette.end());
  if (!BeginGif(gif, static_cast<std::uint16_t>(first.width), static_cast<std::uint16_t>(first.height), colours, 0))
    return {};
  for (const Dib& d : made.indexed) {
    const IndexedRows rows = FrameRows(d);
    std::vector<std::uint8_t> indexes;
    for (int y = 0; y < rows.height; ++y) indexes.insert(indexes.end(), rows.Row(y), rows.Row(y) + rows.width);
    if (!AddGifFrame(
            gif, GifRectangle{0, 0, static_cast<std::uint16_t>(rows.width), static_cast<std::uint16_t>(rows.height)},
            indexes, {}, 4))
      return {};
  }
  std::vector<std::uint8_t> file;
  return FinishGif(gif, file) ? file : Bytes{};
}

bool FfmpegGif(const RenderFiles& render, const fs::path& out) {
  const ToolRun run =
      RunTool({"ffmpeg", "-v", "error", "-y", "-framerate", "25", "-i", (render.folder / "pic%03d.bmp").string(), "-vf",
               "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse", out.string()});
  return run.exitCode == 0;
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class BareObserver final : public ConversionObserver {
 public:
  void PictureTaken(const std::string&, std::uint16_t, std::int64_t) override {}
  void FrameWritten(std::uint16_t, std::int64_t) override {}
  bool MayOverwrite(const std::string&) override { return true; }
  bool RetryAfterDiskFull() override { return false; }
  void Message(const ConversionMessage& message) override {
    failed = failed || message.kind == ConversionMessageKind::Error;
  }
  void RunEnded(const ConversionEnd& end) override { failed = failed || end.failed; }
  bool failed = false;
};

// The conversion run of dlt pack on the render's files into `output`.
bool Convert(const RenderFiles& render, OutputKind kind, Dithering dithering, const fs::path& output) {
  ConversionParameters parameters;
  parameters.picturePrefix = (render.folder / "pic").string();
  parameters.nameFormat = "%03d.bmp";
  parameters.firstIndex = 0;
  parameters.lastIndex = kPictures - 1;
  parameters.outputName = output.string();
  parameters.outputKind = kind;
  parameters.jobs = Jobs();
  parameters.askBeforeOverwrite = false;
  parameters.framesPerSecond = 25;
  parameters.dithering = dithering;
  BareObserver observer;
  ConverterState run;
  return ConvertSequence(parameters, observer, run) == 1 && !observer.failed;
}

void RenderToFlcAgainstFfmpegGif(benchmark::State& bench) {
  if (!FfmpegAvailable()) return bench.SkipWithError("ffmpeg is not installed");
  const RenderFiles render(640, 360);
  const fs::path flc = render.folder / "ours.flc", flcFs = render.folder / "ours-fs.flc";
  const fs::path gif = render.folder / "ours.gif", theirs = render.folder / "ffmpeg.gif";
  double ours = 1e9, oursFs = 1e9, ffmpeg = 1e9;
  for (auto _ : bench) {
    auto start = std::chrono::steady_clock::now();
    if (!Convert(render, OutputKind::Flc, Dithering::None, flc)) return bench.SkipWithError("our FLC failed");
    ours = std::min(ours, Seconds(start));

    start = std::chrono::steady_clock::now();
    if (!Convert(render, OutputKind::Flc, Dithering::FloydSteinberg, flcFs))
      return bench.SkipWithError("our FLC failed");
    oursFs = std::min(oursFs, Seconds(start));

    const Made made = MakeFrames(render, Dithering::None);
    if (!made.ok || !WriteFile(gif, GifOf(made))) return bench.SkipWithError("our GIF failed");

    start = std::chrono::steady_clock::now();
    if (!FfmpegGif(render, theirs)) return bench.SkipWithError("ffmpeg's GIF failed");
    ffmpeg = std::min(ffmpeg, Seconds(start));
  }
  bench.counters["flc_s"] = ours;
  bench.counters["flc_fs_s"] = oursFs;
  bench.counters["ffmpeg_gif_s"] = ffmpeg;
  bench.counters["time_ratio"] = ours / ffmpeg;  // goal: at most 0.5
  bench.counters["psnr_flc"] = Psnr(FfmpegFrames(flc, 640, 360), render.rgb);
  bench.counters["psnr_flc_fs"] = Psnr(FfmpegFrames(flcFs, 640, 360), render.rgb);
  bench.counters["psnr_gif"] = Psnr(FfmpegFrames(gif, 640, 360), render.rgb);
  bench.counters["psnr_ffmpeg_gif"] = Psnr(FfmpegFrames(theirs, 640, 360), render.rgb);
  bench.counters["kb_flc"] = static_cast<double>(fs::file_size(flc)) / 1024;
  bench.counters["kb_flc_fs"] = static_cast<double>(fs::file_size(flcFs)) / 1024;
  bench.counters["kb_gif"] = static_cast<double>(fs::file_size(gif)) / 1024;
  bench.counters["kb_ffmpeg_gif"] = static_cast<double>(fs::file_size(theirs)) / 1024;
}
BENCHMARK(RenderToFlcAgainstFfmpegGif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void SizesAt320x200(benchmark::State& bench) {
  if (!FfmpegAvailable()) return bench.SkipWithError("ffmpeg is not installed");
  const RenderFiles render(320, 200);
  Made made;
  for (auto _ : bench) made = MakeFrames(render, Dithering::None);
  if (!made.ok) return bench.SkipWithError("the frames could not be made");
  const fs::path flc = render.folder / "ours.flc", fli = render.folder / "ours.fli";
  const fs::path theirs = render.folder / "ffmpeg.gif";
  if (!Convert(render, OutputKind::Flc, Dithering::None, flc) ||
      !Convert(render, OutputKind::Fli, Dithering::None, fli) || !FfmpegGif(render, theirs))
    return bench.SkipWithError("a file failed");
  bench.counters["kb_flc"] = static_cast<double>(fs::file_size(flc)) / 1024;
  bench.counters["kb_fli"] = static_cast<double>(fs::file_size(fli)) / 1024;
  bench.counters["kb_ffmpeg_gif"] = static_cast<double>(fs::file_size(theirs)) / 1024;
}
BENCHMARK(SizesAt320x200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Frames of our reader, as RGB.
std::vector<Bytes> OurFrames(const fs::path& path) {
  QuietHost host;
  FliAnimation animation;
  FilePtr file(std::fopen(path.c_str(), "rb"));
  std::vector<Bytes> frames;
  if (!file || !ReadFli(&host, file.get(), animation)) return frames;
  const Dib& dib = *animation.dib;
  auto rgb = [&dib] {
    Bytes out;
    const std::uint8_t* table = DibColourTable(dib);
    for (int y = 0; y < DibHeight(dib); ++y) {
      const std::uint8_t* row = dib.bmp + static_cast<std::size_t>(DibHeight(dib) - 1 - y) * dib.stride;
      for (int x = 0; x < DibWidth(dib); ++x)
        out.insert(out.end(), {table[4 * row[x] + 2], table[4 * row[x] + 1], table[4 * row[x]]});
    }
    return out;
  };
  frames.push_back(rgb());
  DirtyRect dirtyRect;
  SetEmptyDirtyRect(dirtyRect, dib);
  while (DecodeFliFrame(*animation.dib, animation.frames, dirtyRect)) frames.push_back(rgb());
  return frames;
}

// Frames that differ from the pictures packed (and the ring frame from
// the first), leaving out the last column where `lastColumn` is false.
int FramesDiffering(const std::vector<Bytes>& decoded, const std::vector<Bytes>& packed, int width, bool lastColumn) {
  if (decoded.size() != packed.size() + 1) return static_cast<int>(packed.size() + 1);
  int differing = 0;
  for (std::size_t f = 0; f < decoded.size(); ++f) {
    const Bytes& want = packed[f % packed.size()];
    bool same = decoded[f].size() == want.size();
    for (std::size_t i = 0; same && i < want.size(); ++i)
      if ((lastColumn || static_cast<int>(i / 3 % width) != width - 1) && decoded[f][i] != want[i]) same = false;
    if (!same) ++differing;
  }
  return differing;
}

void FlcDecodesAsPacked(benchmark::State& bench, int width, int height) {
  if (!FfmpegAvailable()) return bench.SkipWithError("ffmpeg is not installed");
  const RenderFiles render(width, height);
  Made made;
  for (auto _ : bench) made = MakeFrames(render, Dithering::None);
  if (!made.ok) return bench.SkipWithError("the frames could not be made");
  const fs::path flc = render.folder / "ours.flc";
  if (!WriteFile(flc, FlcOf(made))) return bench.SkipWithError("the FLC failed");
  std::vector<Bytes> packed;
  for (const Dib& d : made.indexed) {
    const IndexedRows rows = FrameRows(d);
    Bytes rgb;
    for (int y = 0; y < rows.height; ++y)
      for (int x = 0; x < rows.width; ++x) {
        const std::uint8_t* c = made.palette.data() + 3 * rows.Row(y)[x];
        rgb.insert(rgb.end(), c, c + 3);
      }
    packed.push_back(std::move(rgb));
  }
  bench.counters["frames"] = static_cast<double>(packed.size() + 1);
  bench.counters["differing_ours"] = FramesDiffering(OurFrames(flc), packed, width, true);
  bench.counters["differing_ffmpeg"] = FramesDiffering(FfmpegFrames(flc, width, height), packed, width, width % 2 == 0);
  bench.counters["psnr"] = Psnr(OurFrames(flc), render.rgb);
}
BENCHMARK_CAPTURE(FlcDecodesAsPacked, 320x200, 320, 200)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(FlcDecodesAsPacked, 640x480, 640, 480)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(FlcDecodesAsPacked, 1280x720, 1280, 720)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(FlcDecodesAsPacked, 641x359, 641, 359)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
