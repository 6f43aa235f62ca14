// PNG pictures of every colour type and bit depth, written by Pillow and by
// ImageMagick from source pictures made here: what we fetch must equal what
// both tools read from the same file (ImageMagick at 16 bits a sample, cut
// to the high byte; Pillow's indexes and palette for palette pictures).
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "resio/png_reader.h"
#include "resio/tests/picture_test_support.h"
#include "tests/pillow_frames.h"
#include "tests/requirements.h"
#include "tests/temp_folder.h"

using namespace picture_test;

namespace {

// Both sizes must match W and H in the script below. At 37 pixels, rows of 1, 2 and 4 bits all end
// in a partly used byte: 37 bits take 5 bytes, 74 take 10 and 148 take 19.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

// Writes every case into the folder given: Pillow's PNG files directly, and
// for ImageMagick the binary PNM and PAM sources (16-bit samples that are no
// multiple of 257, so a rounding reader and a high-byte reader differ) and
// the options to convert them with. Also two hand-made refusals.
constexpr const char* kWriteScript = R"(
import sys, struct, zlib
from PIL import Image
d = sys.argv[1]
W, H = 37, 23
def colours(n): return [c for i in range(n) for c in ((i*73+20)%256, (i*151+5)%256, (255-i*29)%256)]
def pick(x, y): return x*7 + y*3 + (x*y)//5
def indexed(n, name, **options):
    im = Image.new('P', (W, H)); im.putpalette(colours(n))
    im.putdata([pick(x, y) % n for y in range(H) for x in range(W)])
    im.save(d + '/' + name, **options)
indexed(2, 'pillow-p1.png'); indexed(4, 'pillow-p2.png'); indexed(16, 'pillow-p4.png')
indexed(256, 'pillow-p8.png'); indexed(200, 'pillow-p8-trns.png', transparency=5)
grey = [pick(x, y) % 256 for y in range(H) for x in range(W)]
alpha = [(x*y*13) % 256 for y in range(H) for x in range(W)]
rgb = [((x*7)%256, (y*11)%256, pick(x, y)%256) for y in range(H) for x in range(W)]
def save(mode, data, name):
    im = Image.new(mode, (W, H)); im.putdata(data); im.save(d + '/' + name)
save('1', [255 if pick(x, y) % 3 else 0 for y in range(H) for x in range(W)], 'pillow-g1.png')
save('L', grey, 'pillow-g8.png')
save('I;16', [(x*1777 + y*911 + 129) % 65536 for y in range(H) for x in range(W)], 'pillow-g16.png')
save('LA', list(zip(grey, alpha)), 'pillow-ga8.png')
save('RGB', rgb, 'pillow-rgb8.png')
save('RGBA', [p + (a,) for p, a in zip(rgb, alpha)], 'pillow-rgba8.png')

def s16(v): return struct.pack('>H', v % 65536)
def pnm(name, magic, channels, maxval, sample):
    body = b''.join(sample(x, y, c) for y in range(H) for x in range(W) for c in range(channels))
    open(d + '/' + name, 'wb').write(b'%s\n%d %d\n%d\n' % (magic, W, H, maxval) + body)
def pam(name, tupltype, channels, sample):
    header = b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 65535\nTUPLTYPE %s\nENDHDR\n' % (W, H, channels, tupltype)
    body = b''.join(sample(x, y, c) for y in range(H) for x in range(W) for c in range(channels))
    open(d + '/' + name, 'wb').write(header + body)
deep = lambda x, y, c: s16(x*1777 + y*911 + c*4099 + 129)
pnm('rgb16.ppm', b'P6', 3, 65535, deep)
pam('rgba16.pam', b'RGB_ALPHA', 4, deep)
pnm('g16.pgm', b'P5', 1, 65535, deep)
pam('ga16.pam', b'GRAYSCALE_ALPHA', 2, deep)
pnm('rgb8.ppm', b'P6', 3, 255, lambda x, y, c: bytes([(x*7 + y*5*c + c*40) % 256]))
pnm('g4.pgm', b'P5', 1, 255, lambda x, y, c: bytes([17 * (pick(x, y) % 16)]))
# Colours that keep their values at 1 and 2 bits a channel, for palettes of 1 and 2 bits.
def few(table): return lambda x, y, c: bytes([table[3*(pick(x, y) % (len(table)//3)) + c]])
pnm('c2.ppm', b'P6', 3, 255, few([255, 0, 0, 0, 0, 255]))
pnm('c4.ppm', b'P6', 3, 255, few([255, 0, 85, 0, 170, 255, 85, 85, 0, 170, 0, 255]))
pnm('c50.ppm', b'P6', 3, 255, few(colours(50)))

def chunk(kind, data): return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
def png(name, width, height, depth, ctype, rows):
    ihdr = struct.pack('>IIBBBBB', width, height, depth, ctype, 0, 0, 0)
    open(d + '/' + name, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) +
        chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))
# 30000 x 30000 grey: 900 MB of rows claimed by a file of a few hundred bytes.
png('huge-claim.png', 30000, 30000, 8, 0, b'\0' * 30001)
# 40000 x 1: wider than a picture may be.
png('too-wide.png', 40000, 1, 8, 0, b'\0' * 40001)
)";

// One file, how it is made, and what its header and our record must say. The first item of
// `convert` is a source the script wrote into the folder; the rest are options for ImageMagick,
// the last of which may be an output prefix such as "PNG8:".
struct PngCase {
  const char* file;
  std::vector<std::string> convert;  // ImageMagick: source and options (empty: written by Pillow)
  int bits;                          // the file's bit depth
  int colourType;                    // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
  bool interlaced;
  // Not the file's depth: palette pictures of 2 and 4 bits both become 4, grey ones become 8 at
  // any depth, and colour becomes 24 even from 16 bits a sample.
  int depth;  // what the record must state
};

// Each name ends up as a file in the shared folder, and the tests find it there by the same name.
// The bits, colour type and interlacing are checked against the file itself, so a tool that picks
// another kind fails the case instead of quietly testing something else.
const PngCase kCases[] = {
    {"pillow-p1.png", {}, 1, 3, false, 1},
    {"pillow-p2.png", {}, 2, 3, false, 4},
    {"pillow-p4.png", {}, 4, 3, false, 4},
    {"pillow-p8.png", {}, 8, 3, false, 8},
    {"pillow-p8-trns.png", {}, 8, 3, false, 8},
    {"pillow-g1.png", {}, 1, 0, false, 8},
    {"pillow-g8.png", {}, 8, 0, false, 8},
    {"pillow-g16.png", {}, 16, 0, false, 8},
    {"pillow-ga8.png", {}, 8, 4, false, 8},
    {"pillow-rgb8.png", {}, 8, 2, false, 24},
    {"pillow-rgba8.png", {}, 8, 6, false, 24},
    // Without a background chunk ImageMagick gives the palette no extra entry.
    {"magick-p1.png",
     {"c2.ppm", "-type", "palette", "-depth", "1", "-define", "png:exclude-chunks=bKGD"},
     1,
     3,
     false,
     1},
    {"magick-p2-interlaced.png",
     {"c4.ppm", "-interlace", "PNG", "-type", "palette", "-depth", "2", "-define", "png:exclude-chunks=bKGD"},
     2,
     3,
     true,
     4},
    {"magick-p8-interlaced.png", {"c50.ppm", "-interlace", "PNG", "PNG8:"}, 8, 3, true, 8},
    {"magick-g4-interlaced.png",
     {"g4.pgm", "-interlace", "PNG", "-define", "png:bit-depth=4", "-define", "png:color-type=0"},
     4,
     0,
     true,
     8},
    {"magick-g16.png", {"g16.pgm", "-depth", "16", "-define", "png:color-type=0"}, 16, 0, false, 8},
    {"magick-ga16-interlaced.png",
     {"ga16.pam", "-interlace", "PNG", "-depth", "16", "-define", "png:color-type=4"},
     16,
     4,
     true,
     8},
    {"magick-rgb8-interlaced.png", {"rgb8.ppm", "-interlace", "PNG", "PNG24:"}, 8, 2, true, 24},
    {"magick-rgb16.png", {"rgb16.ppm", "PNG48:"}, 16, 2, false, 24},
    {"magick-rgba16-interlaced.png", {"rgba16.pam", "-interlace", "PNG", "PNG64:"}, 16, 6, true, 24},
};

// Every pixel as ImageMagick reads it at 16 bits a sample, alpha off, each
// sample cut to its high byte.
std::optional<std::vector<std::uint8_t>> DecodeHighBytesWithMagick(const std::filesystem::path& file) {
  const std::optional<std::string> convert = FindTool("convert");
  if (!convert) return std::nullopt;
  // Raw samples go to standard output with the high byte first, which is what the loop below
  // depends on.
  const ToolRun run = RunTool({*convert, file.string(), "-alpha", "off", "-depth", "16", "-endian", "MSB", "rgb:-"});
  if (run.exitCode != 0) return std::nullopt;
  std::vector<std::uint8_t> high;
  // Takes the first byte of each pair, without rounding: 0x12FF gives 0x12, where rounding to 8
  // bits would give 0x13.
  for (std::size_t i = 0; i + 1 < run.out.size(); i += 2) high.push_back(static_cast<std::uint8_t>(run.out[i]));
  return high;
}

class PngFiles : public ::testing::Test {
 protected:
  // Runs once for the whole suite, since starting the tools for each test would repeat the same
  // work. The tests only read these files.
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    // Leaves `written_` false without reporting anything; SetUp then tells a missing tool from a
    // failed one.
    if (!PillowAvailable() || !FindTool("convert")) return;
    written_ = RunPillowScript(kWriteScript, {folder_->path().string()}).exitCode == 0;
    for (const PngCase& c : kCases) {
      // Pillow's own files are finished once the script has run.
      if (c.convert.empty()) continue;
      std::vector<std::string> argv = {*FindTool("convert"), (folder_->path() / c.convert[0]).string()};
      argv.insert(argv.end(), c.convert.begin() + 1, c.convert.end());
      // A trailing "PNG8:"-style prefix names the output's kind.
      std::string out = (folder_->path() / c.file).string();
      // The prefix has to be joined to the output path, not passed as an argument of its own:
      // "PNG8:" and the path of magick-p8-interlaced.png become one argument, and the bare prefix
      // is taken off the list.
      if (argv.back().back() == ':') {
        out = argv.back() + out;
        argv.pop_back();
      }
      argv.push_back(out);
      // One failure is enough to fail every test of the suite. After it, or after a failed script,
      // no further conversion is started.
      written_ = written_ && RunTool(argv).exitCode == 0;
    }
  }
  // Clearing the pointer keeps a second setup in the same process from finding a deleted folder.
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  // The tools are asked for first, because `written_` is false as well when one is missing, and
  // that isn't a failure to write.
  void SetUp() override {
    REQUIRE_OR_SKIP(PillowAvailable()) << "Pillow (python3-pil) for /usr/bin/python3";
    REQUIRE_OR_SKIP(FindTool("convert")) << "ImageMagick's convert";
    ASSERT_TRUE(written_) << "Pillow or ImageMagick failed to write the PNG files";
  }
  // Usable only between the suite's setup and teardown, while the folder exists.
  static std::filesystem::path File(const std::string& name) { return folder_->path() / name; }

  // Static, because googletest makes a new fixture object for each test while the files are shared
  // by all of them.
  static inline TempFolder* folder_ = nullptr;
  static inline bool written_ = false;
};

TEST_F(PngFiles, EveryKindFetchesWhatPillowAndImageMagickRead) {
  for (const PngCase& c : kCases) {
    SCOPED_TRACE(c.file);
    // The tools wrote the kind the case names.
    const Bytes bytes = ReadFile(File(c.file));
    // The highest byte read below is 28. The header's data start at 16, behind the signature and
    // the chunk's length and type: width and height take 16 to 23, then come depth at 24, colour
    // type at 25 and interlacing at 28.
    ASSERT_GE(bytes.size(), 29u);
    EXPECT_EQ(bytes[24], c.bits);
    EXPECT_EQ(bytes[25], c.colourType);
    EXPECT_EQ(bytes[28], c.interlaced ? 1 : 0);

    PictureLoad status{};
    PictureHandle picture = Load(File(c.file), status);
    ASSERT_TRUE(picture) << "status " << status;
    EXPECT_EQ(picture->format, kFormatPng);
    EXPECT_EQ(picture->width, kWidth);
    EXPECT_EQ(picture->height, kHeight);
    EXPECT_EQ(picture->depth, c.depth);

    const std::optional<PillowPicture> pillow = DecodeWithPillow(File(c.file));
    ASSERT_TRUE(pillow && pillow->frames.size() == 1);
    const PillowFrame& reference = pillow->frames[0];
    const std::optional<std::vector<std::uint8_t>> magick = DecodeHighBytesWithMagick(File(c.file));
    ASSERT_TRUE(magick);
    // 37 * 23 * 3 = 2553 bytes. Both sizes are settled here because the loop below compares
    // through plain pointers, without a bounds check.
    ASSERT_EQ(reference.rgb.size(), std::size_t{kWidth} * kHeight * 3);
    ASSERT_EQ(magick->size(), reference.rgb.size());
    const bool indexed = c.colourType == 3;
    // Pillow must see a palette in exactly the cases that name one, or the indexes compared below
    // would mean nothing.
    ASSERT_EQ(reference.mode == "P", indexed);

    // Counted over all 851 pixels, so that a wrong picture gives one failure with its extent
    // rather than hundreds.
    long differences = 0, indexDifferences = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Pixels are numbered row after row: x = 2 in row 1 is pixel 39, with its colour at bytes
        // 117 to 119.
        const std::size_t at = static_cast<std::size_t>(y) * kWidth + x;
        ColourEntry colour{};
        const int index = FetchPixel(colour, *picture, x, y);
        const std::uint8_t ours[3] = {colour.red, colour.green, colour.blue};
        // A pixel counts once if it differs from either tool, so a total of 0 means that all three
        // agree.
        if (std::memcmp(ours, &reference.rgb[3 * at], 3) != 0 || std::memcmp(ours, &(*magick)[3 * at], 3) != 0)
          ++differences;
        // Two entries may share a colour, so equal colours alone don't prove that the index is
        // right.
        if (indexed && index != reference.indexes.at(at)) ++indexDifferences;
      }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(indexDifferences, 0);
    // The rows a frame is copied from hold the same pixels.
    EXPECT_EQ(CountRowsUnlikeTheirPixels(*picture), 0);
    if (indexed) {
      // Pillow's palette may be the longer one; only the entries our record has are compared, and
      // this check keeps the reads inside it.
      ASSERT_LE(picture->paletteCount * 3u, reference.palette.size());
      for (unsigned i = 0; i < picture->paletteCount; ++i) {
        EXPECT_EQ(picture->palette[i].red, reference.palette[3 * i]) << "entry " << i;
        EXPECT_EQ(picture->palette[i].green, reference.palette[3 * i + 1]) << "entry " << i;
        EXPECT_EQ(picture->palette[i].blue, reference.palette[3 * i + 2]) << "entry " << i;
      }
    }
  }
}

TEST_F(PngFiles, RefusesSizesTheFileCannotBackOrTheRecordCannotHold) {
  // The first claims 30000 rows of 30001 bytes, but its data unpack to a single row. The second
  // does hold its full row of 40001 bytes, so only its width can be the ground for refusal.
  for (const char* name : {"huge-claim.png", "too-wide.png"}) {
    SCOPED_TRACE(name);
    PictureLoad status{};
    EXPECT_FALSE(Load(File(name), status));
    // An empty handle alone isn't enough: the status has to say that the load failed.
    EXPECT_EQ(status, PictureLoad::Failed);
  }
}

TEST_F(PngFiles, DamagedFilesFailAndReleaseEverything) {
  const Bytes whole = ReadFile(File("pillow-rgb8.png"));
  // Half the file keeps the signature and the header, so the reader gets past the sizes before it
  // runs out of data.
  Bytes cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
  Bytes badCrc = whole;
  // The signature and IHDR end at 33, and the next chunk's data start at 41 after its length and
  // type, so this is its fifth data byte. The stored CRC stays as it was and no longer fits.
  badCrc[45] ^= 0x55;  // inside the first data chunk
  // The third case is the signature alone, with no chunk behind it.
  for (const Bytes& damaged : {cut, badCrc, Bytes(whole.begin(), whole.begin() + 8)}) {
    PictureRecord picture{};
    // Called directly rather than through Load, so that the record can be looked at after the
    // failure.
    EXPECT_EQ(LoadPngFromMemory(damaged.data(), damaged.size(), picture), 0);
    // On failure no pointer may be left in the record: the caller frees nothing here, so a buffer
    // still held would leak, and a stale pointer could be freed twice.
    EXPECT_EQ(picture.rgb, nullptr);
    EXPECT_EQ(picture.palette, nullptr);
    EXPECT_EQ(picture.bitmap.planes[0], nullptr);
  }
}

}  // namespace
