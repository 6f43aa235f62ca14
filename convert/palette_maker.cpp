// The palette maker and the remap.
#include "convert/palette_maker.h"

#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "convert/ordered_queue.h"

namespace {

struct AttrFree {
  void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct HistogramFree {
  void operator()(liq_histogram* h) const { liq_histogram_destroy(h); }
};
struct ImageFree {
  void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct ResultFree {
  void operator()(liq_result* r) const { liq_result_destroy(r); }
};

bool IsTrueColour(const Dib& dib) { return dib.bmi && dib.bmp && DibDepth(dib) == 24; }

// Picture row y (0 = top) of a frame buffer, which stores the bottom row first.
const std::uint8_t* PictureRow(const Dib& dib, int y) {
  return dib.bmp + static_cast<std::size_t>(DibHeight(dib) - 1 - y) * dib.stride;
}
std::uint8_t* PictureRow(Dib& dib, int y) {
  return dib.bmp + static_cast<std::size_t>(DibHeight(dib) - 1 - y) * dib.stride;
}

std::uint32_t PackColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}

// The colours of the pictures while they are no more than 256: a small
// open-addressed set, given up once a 257th colour turns up.
class FewColours {
 public:
  bool Few() const { return few_; }
  const std::vector<std::uint32_t>& Colours() const { return order_; }
  void Add(std::uint32_t colour) {
    if (!few_) return;
    std::size_t slot = (colour * 2654435761u) >> 23;  // 9 bits: 512 slots
    while (used_[slot]) {
      if (keys_[slot] == colour) return;
      slot = (slot + 1) & 511;
    }
    if (order_.size() == 256) {
      few_ = false;
      return;
    }
    used_[slot] = true;
    keys_[slot] = colour;
    order_.push_back(colour);
  }

 private:
  bool few_ = true;
  std::array<bool, 512> used_{};
  std::array<std::uint32_t, 512> keys_{};
  std::vector<std::uint32_t> order_;
};

}  // namespace

// The nearest entry of every colour looked up so far in a sequence, shared
// by the threads that remap it: 0 for a colour not looked up yet, else the
// entry + 1. A colour's entry is the same whoever finds it, so threads that
// look up one colour at once store the same value.
class SharedNearest {
 public:
  SharedNearest() : entries_(std::make_unique<std::atomic<std::uint16_t>[]>(std::size_t{1} << 24)) {}
  std::atomic<std::uint16_t>& operator[](std::uint32_t colour) const { return entries_[colour]; }

 private:
  std::unique_ptr<std::atomic<std::uint16_t>[]> entries_;
};

namespace {

// Nearest palette entries, with a cache of the colours already looked up:
// neighbouring pixels of a rendered picture repeat their colours, and the
// pictures of a sequence share most of theirs.
class NearestColour {
 public:
  // `pixels`: how many the picture has. The cache holds as many slots (a
  // power of two, from 2^8 to 2^16): a small picture has no use for more,
  // and would spend longer clearing them than looking its colours up.
  NearestColour(const SequencePalette& palette, const SharedNearest* shared, std::uint64_t pixels)
      : count_(static_cast<int>(palette.Count())), shared_(shared) {
    for (int i = 0; i < count_; ++i) {
      r_[i] = palette.colours[3 * i];
      g_[i] = palette.colours[3 * i + 1];
      b_[i] = palette.colours[3 * i + 2];
    }
    if (!shared_) {
      while (cacheBits_ < kMaxCacheBits && (std::uint64_t{1} << cacheBits_) < pixels) ++cacheBits_;
      keys_.assign(std::size_t{1} << cacheBits_, kEmpty);
      values_.assign(std::size_t{1} << cacheBits_, 0);
    }
  }

  std::uint8_t Find(int r, int g, int b) {
    const std::uint32_t colour =
        PackColour(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
    if (shared_) {
      std::atomic<std::uint16_t>& entry = (*shared_)[colour];
      const std::uint16_t known = entry.load(std::memory_order_relaxed);
      if (known) return static_cast<std::uint8_t>(known - 1);
      const std::uint8_t index = Search(r, g, b);
      entry.store(static_cast<std::uint16_t>(index + 1), std::memory_order_relaxed);
      return index;
    }
    const std::size_t slot = (colour * 2654435761u) >> (32 - cacheBits_);
    if (keys_[slot] == colour) return values_[slot];
    const std::uint8_t index = Search(r, g, b);
    keys_[slot] = colour;
    values_[slot] = index;
    return index;
  }

  int R(int i) const { return r_[i]; }
  int G(int i) const { return g_[i]; }
  int B(int i) const { return b_[i]; }

 private:
  static constexpr int kMaxCacheBits = 16;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  // Every entry in turn, the first of the nearest on a tie; a loop the
  // compiler turns into vector code.
  std::uint8_t Search(int r, int g, int b) const {
    std::array<std::int32_t, 256> distance;
    for (int i = 0; i < count_; ++i) {
      const std::int32_t dr = r_[i] - r, dg = g_[i] - g, db = b_[i] - b;
      distance[i] = dr * dr + dg * dg + db * db;
    }
    int best = 0;
    for (int i = 1; i < count_; ++i)
      if (distance[i] < distance[best]) best = i;
    return static_cast<std::uint8_t>(best);
  }

  int count_;
  const SharedNearest* shared_;
  int cacheBits_ = 8;
  std::array<std::int32_t, 256> r_{}, g_{}, b_{};
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint8_t> values_;
};

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

}  // namespace

// OpenMP, which libimagequant brings along; weak, so that a libimagequant
// built without it links too.
extern "C" void omp_set_num_threads(int) __attribute__((weak));

struct PaletteMaker::State {
  std::unique_ptr<liq_attr, AttrFree> attr{liq_attr_create()};
  std::unique_ptr<liq_histogram, HistogramFree> histogram;
  FewColours few;
  int pictures = 0;
};

PaletteMaker::PaletteMaker() : state_(new State) {
  // Speed 8 of 10: a tenth of the time of the default (4), for a palette
  // less than half a dB worse on rendered sequences.
  // libimagequant's OpenMP threads spin between their short parallel
  // steps; on a busy machine (a render farm, a build) the spinning took ten
  // times the work itself. The steps are small at this speed: one thread.
  if (omp_set_num_threads) omp_set_num_threads(1);
  if (state_->attr) {
    liq_set_speed(state_->attr.get(), 8);
    state_->histogram.reset(liq_histogram_create(state_->attr.get()));
  }
}

PaletteMaker::~PaletteMaker() { delete state_; }

namespace {

struct RowSource {
  const Dib* picture;
  FewColours* few;
};

// libimagequant reads a picture row by row in red, green, blue, alpha.
void ReadRgbaRow(liq_color rowOut[], int row, int width, void* user) {
  const RowSource& source = *static_cast<RowSource*>(user);
  const std::uint8_t* bgr = PictureRow(*source.picture, row);
  for (int x = 0; x < width; ++x) {
    rowOut[x] = liq_color{bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x], 255};
    source.few->Add(PackColour(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]));
  }
}

}  // namespace

bool PaletteMaker::Add(const Dib& picture) {
  if (!state_->histogram || !IsTrueColour(picture)) return false;
  RowSource source{&picture, &state_->few};
  std::unique_ptr<liq_image, ImageFree> image(
      liq_image_create_custom(state_->attr.get(), ReadRgbaRow, &source, DibWidth(picture), DibHeight(picture), 0));
  if (!image) return false;
  if (liq_histogram_add_image(state_->histogram.get(), state_->attr.get(), image.get()) != LIQ_OK) return false;
  ++state_->pictures;
  return true;
}

bool PaletteMaker::Make(int colours, SequencePalette& palette, std::string& error) {
  palette.colours.clear();
  if (state_->pictures == 0) {
    error = "no pictures to make a palette of";
    return false;
  }
  colours = std::clamp(colours, 2, 256);
  if (state_->few.Few() && state_->few.Colours().size() <= static_cast<std::size_t>(colours)) {
    // Few enough colours to keep them all, exactly.
    for (const std::uint32_t c : state_->few.Colours()) {
      palette.colours.push_back(static_cast<std::uint8_t>(c >> 16));
      palette.colours.push_back(static_cast<std::uint8_t>(c >> 8));
      palette.colours.push_back(static_cast<std::uint8_t>(c));
    }
    return true;
  }
  liq_set_max_colors(state_->attr.get(), colours);
  liq_result* made = nullptr;
  const liq_error result = liq_histogram_quantize(state_->histogram.get(), state_->attr.get(), &made);
  std::unique_ptr<liq_result, ResultFree> owned(made);
  if (result != LIQ_OK || !made) {
    error = "libimagequant could not make a palette (error " + std::to_string(static_cast<int>(result)) + ")";
    return false;
  }
  const liq_palette* made_palette = liq_get_palette(made);
  for (unsigned i = 0; i < made_palette->count && i < 256; ++i) {
    palette.colours.push_back(made_palette->entries[i].r);
    palette.colours.push_back(made_palette->entries[i].g);
    palette.colours.push_back(made_palette->entries[i].b);
  }
  if (palette.colours.empty()) {
    error = "libimagequant made an empty palette";
    return false;
  }
  return true;
}

std::vector<std::size_t> EvenSample(std::size_t count, std::size_t most) {
  std::vector<std::size_t> positions;
  if (count <= most || most < 2) {
    for (std::size_t i = 0; i < count && (most >= 2 || i < most); ++i) positions.push_back(i);
    return positions;
  }
  for (std::size_t i = 0; i < most; ++i) positions.push_back(i * (count - 1) / (most - 1));
  return positions;
}

namespace {

bool Remap(const Dib& picture, const SequencePalette& palette, Dithering dithering, Dib& indexed, const Dib* previous,
           const Dib* previousIndexed, const SharedNearest* shared) {
  FreeDib(indexed);
  if (!IsTrueColour(picture) || palette.Count() == 0 || palette.Count() > 256) return false;
  const int width = DibWidth(picture), height = DibHeight(picture);
  // Still pixels keep their index only when both pictures before are there
  // and of this size.
  const bool still = previous && previousIndexed && IsTrueColour(*previous) && previousIndexed->bmp &&
                     DibDepth(*previousIndexed) == 8 && DibWidth(*previous) == width &&
                     DibHeight(*previous) == height && DibWidth(*previousIndexed) == width &&
                     DibHeight(*previousIndexed) == height;
  if (!AllocateDib(indexed, width, height, 8)) return false;
  std::uint8_t* table = DibColourTable(indexed);
  for (std::size_t i = 0; i < palette.Count(); ++i) {
    table[4 * i] = palette.colours[3 * i + 2];
    table[4 * i + 1] = palette.colours[3 * i + 1];
    table[4 * i + 2] = palette.colours[3 * i];
  }
  NearestColour nearest(palette, shared, std::uint64_t(std::max(0, width)) * std::uint64_t(std::max(0, height)));

  if (dithering == Dithering::None) {
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* in = PictureRow(picture, y);
      std::uint8_t* out = PictureRow(indexed, y);
      for (int x = 0; x < width; ++x) out[x] = nearest.Find(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
    }
    // The nearest colour of a colour is the same in every picture: still
    // pixels have their index already.
    return true;
  }

  // Floyd-Steinberg: the error of each pixel (in sixteenths) goes 7 to the
  // right, 3, 5 and 1 to the row below. Three quarters of it are passed on:
  // enough to break up the bands of a gradient, with less noise (2 dB
  // better PSNR on renders than the whole error). A still pixel takes its index of
  // the picture before, drops the error it is given and passes on its own,
  // so the dither of a still area is the same in every frame.
  const std::size_t span = static_cast<std::size_t>(width) + 2;
  std::vector<int> here(3 * span, 0), below(3 * span, 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = PictureRow(picture, y);
    std::uint8_t* out = PictureRow(indexed, y);
    const std::uint8_t* before = still ? PictureRow(*previous, y) : nullptr;
    const std::uint8_t* beforeIndex = still ? PictureRow(*previousIndexed, y) : nullptr;
    std::fill(below.begin(), below.end(), 0);
    for (int x = 0; x < width; ++x) {
      const int colour[3] = {in[3 * x + 2], in[3 * x + 1], in[3 * x]};
      int* error = &here[3 * (x + 1)];
      std::uint8_t index;
      int want[3];
      if (before && std::memcmp(before + 3 * x, in + 3 * x, 3) == 0) {
        index = beforeIndex[x];
        for (int c = 0; c < 3; ++c) want[c] = colour[c];
      } else {
        for (int c = 0; c < 3; ++c) want[c] = Clamp(colour[c] + (error[c] + (error[c] >= 0 ? 8 : -8)) / 16);
        index = nearest.Find(want[0], want[1], want[2]);
      }
      out[x] = index;
      const int got[3] = {nearest.R(index), nearest.G(index), nearest.B(index)};
      for (int c = 0; c < 3; ++c) {
        const int e = (want[c] - got[c]) * 3 / 4;
        here[3 * (x + 2) + c] += e * 7;
        below[3 * x + c] += e * 3;
        below[3 * (x + 1) + c] += e * 5;
        below[3 * (x + 2) + c] += e;
      }
    }
    std::swap(here, below);
  }
  return true;
}

}  // namespace

bool RemapToPalette(const Dib& picture, const SequencePalette& palette, Dithering dithering, Dib& indexed,
                    const Dib* previous, const Dib* previousIndexed) {
  return Remap(picture, palette, dithering, indexed, previous, previousIndexed, nullptr);
}

bool RemapSequence(const std::vector<const Dib*>& pictures, const SequencePalette& palette, Dithering dithering,
                   int jobs, std::vector<Dib>& indexed) {
  indexed.clear();
  indexed.resize(pictures.size());
  // The shared table (32 MiB) pays for itself from about a million pixels;
  // a smaller sequence keeps a cache for each picture.
  std::uint64_t pixels = 0;
  for (const Dib* p : pictures) pixels += std::uint64_t(std::max(0, DibWidth(*p))) * std::max(0, DibHeight(*p));
  std::unique_ptr<SharedNearest> table =
      pixels >= (std::uint64_t{1} << 20) ? std::make_unique<SharedNearest>() : nullptr;
  const SharedNearest* shared = table.get();
  if (dithering == Dithering::FloydSteinberg || jobs <= 1 || pictures.size() < 2) {
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const bool after = dithering == Dithering::FloydSteinberg && i > 0;
      if (!Remap(*pictures[i], palette, dithering, indexed[i], after ? pictures[i - 1] : nullptr,
                 after ? &indexed[i - 1] : nullptr, shared))
        return false;
    }
    return true;
  }
  // The queue is the one owner: remappers claim positions and put their
  // frames back, this thread takes them in order.
  OrderedQueue<Dib> queue(static_cast<std::size_t>(jobs) * 2, pictures.size());
  std::vector<std::thread> remappers;
  for (int j = 0; j < jobs && j < static_cast<int>(pictures.size()); ++j)
    remappers.emplace_back([&] {
      std::size_t position;
      while (queue.Claim(position)) {
        Dib frame;
        Remap(*pictures[position], palette, Dithering::None, frame, nullptr, nullptr, shared);
        queue.Put(position, std::move(frame));
      }
    });
  bool remapped = true;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    std::optional<Dib> frame = queue.Take();
    if (!frame || !frame->bmi) {
      remapped = false;
      queue.Close();
      break;
    }
    indexed[i] = std::move(*frame);
  }
  for (std::thread& t : remappers) t.join();
  return remapped;
}

SequenceRemapper::SequenceRemapper(SequencePalette palette)
    : palette_(std::move(palette)), shared_(std::make_unique<SharedNearest>()) {}

SequenceRemapper::~SequenceRemapper() = default;

bool SequenceRemapper::Remap(const Dib& picture, Dithering dithering, Dib& indexed, const Dib* previous,
                             const Dib* previousIndexed) const {
  return ::Remap(picture, palette_, dithering, indexed, previous, previousIndexed, shared_.get());
}
