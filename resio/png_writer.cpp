/*
 * Turns a bottom-up frame buffer into a top-down picture in PNG sample order, then has libspng
 * encode it in memory. The two steps meet in PngPicture: the first fills it, and the second checks
 * its sizes before libspng sees it. A frame that cannot be read gives an empty picture, which the
 * encoder refuses, so a caller can chain both and test only the last result.
 */
#include "resio/png_writer.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct ContextFreer {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
// libspng hands its encoded buffer over to the caller, to be released with free().
struct BufferFreer {
  void operator()(void* buffer) const { std::free(buffer); }
};

constexpr std::uint8_t kColourTypeRgb = 2;
constexpr std::uint8_t kColourTypeIndexed = 3;

}  // namespace

// The product is taken in 64 bits, since a large width times 24 would wrap in 32. For example, 5
// pixels of 4 bits give (20 + 7) / 8 = 3 bytes.
std::size_t PngRowBytes(std::uint32_t width, unsigned depth) {
  return static_cast<std::size_t>((std::uint64_t{width} * depth + 7) / 8);
}

PngPicture PngPictureOfFrame(const Dib& frame) {
  PngPicture picture;
  const std::int32_t width = DibWidth(frame);
  const std::int32_t height = DibHeight(frame);
  const unsigned depth = DibDepth(frame);
  if (width <= 0 || height <= 0 || frame.stride == 0) return picture;
  const std::size_t rowBytes = PngRowBytes(static_cast<std::uint32_t>(width), depth);
  // The stride may be longer than the packed row, but not shorter, and all rows must lie inside
  // the image, or the copy below would read past it.
  if (rowBytes > frame.stride || std::size_t{frame.stride} * static_cast<std::size_t>(height) > frame.imageSize) {
    return picture;
  }
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  picture.depth = depth;
  const std::uint8_t* table = DibColourTable(frame);
  for (unsigned i = 0; i < DibColourCount(depth); ++i) {
    // Table entries are 4 bytes with blue first; the fourth byte is dropped.
    picture.palette.insert(picture.palette.end(), {table[4 * i + 2], table[4 * i + 1], table[4 * i]});
  }
  picture.rows.resize(rowBytes * picture.height);
  // Frame rows are stored bottom row first.
  for (std::size_t y = 0; y < picture.height; ++y) {
    // With 3 rows, y = 0 reads stored row 2 and y = 2 reads row 0.
    const std::uint8_t* from = frame.bmp + (picture.height - 1 - y) * frame.stride;
    std::uint8_t* to = picture.rows.data() + y * rowBytes;
    if (depth == 24) {
      for (std::size_t x = 0; x < picture.width; ++x) {
        to[3 * x] = from[3 * x + 2];
        to[3 * x + 1] = from[3 * x + 1];
        to[3 * x + 2] = from[3 * x];
      }
    } else {
      std::memcpy(to, from, rowBytes);
    }
  }
  return picture;
}

bool EncodePng(const PngPicture& picture, std::vector<std::uint8_t>& file) {
  file.clear();
  const bool indexed = picture.depth == 1 || picture.depth == 4 || picture.depth == 8;
  if ((!indexed && picture.depth != 24) || picture.width < 1 || picture.height < 1) return false;
  if (picture.rows.size() != PngRowBytes(picture.width, picture.depth) * picture.height) return false;
  // The limit of 2^depth also keeps the copy below within the 256 entries of spng_plte.
  if (indexed && (picture.palette.empty() || picture.palette.size() % 3 != 0 ||
                  picture.palette.size() / 3 > (std::size_t{1} << picture.depth))) {
    return false;
  }
  std::unique_ptr<spng_ctx, ContextFreer> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) return false;
  spng_ctx* png = context.get();
  spng_ihdr header{};
  header.width = picture.width;
  header.height = picture.height;
  // PNG counts bits a channel, so a 24-bit picture is declared as 8.
  header.bit_depth = static_cast<std::uint8_t>(indexed ? picture.depth : 8);
  header.color_type = indexed ? kColourTypeIndexed : kColourTypeRgb;
  // libspng returns 0 for success. The header goes in before the palette, which is checked against
  // it.
  if (spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1) || spng_set_ihdr(png, &header)) return false;
  if (indexed) {
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(picture.palette.size() / 3);
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
      plte.entries[i].red = picture.palette[3 * i];
      plte.entries[i].green = picture.palette[3 * i + 1];
      plte.entries[i].blue = picture.palette[3 * i + 2];
    }
    if (spng_set_plte(png, &plte)) return false;
  }
  if (spng_encode_image(png, picture.rows.data(), picture.rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
    return false;
  }
  std::size_t length = 0;
  int error = 0;
  std::unique_ptr<void, BufferFreer> encoded(spng_get_png_buffer(png, &length, &error));
  if (!encoded || error) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(encoded.get());
  // Filled only here, so every earlier failure leaves it empty.
  file.assign(bytes, bytes + length);
  return true;
}
