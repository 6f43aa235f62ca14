// Feeds arbitrary bytes to the PNG reader and fetches every pixel of what it
// accepts. The fuzz build's reader takes chunks and image data whatever their
// checksums, so that mutations get past them to the decoding; a binary built
// without that would spend nearly every input on a refused checksum, so it
// stops at start-up instead.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "exec/memory.h"

#include "fuzz/picture_load_fuzz.h"
#include "resio/picture_record.h"
#include "resio/png_reader.h"

namespace {

// A 2 x 1 grey picture whose text chunk and image data chunk have wrong
// CRCs and whose image data has a wrong checksum.
constexpr std::uint8_t kWrongChecksums[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0xD1, 0x49, 0x20, 0x56, 0x00,
    0x00, 0x00, 0x03, 0x74, 0x45, 0x58, 0x74, 0x61, 0x00, 0x62, 0x23, 0xB6, 0x5D, 0xC4, 0x00, 0x00, 0x00,
    0x0B, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x70, 0x38, 0x00, 0x00, 0x01, 0x43, 0x01, 0xFE, 0xD7,
    0xEC, 0x67, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PictureHandle picture(static_cast<PictureRecord*>(MemAlloc(sizeof(PictureRecord))));
  if (picture && !LoadPngFromMemory(kWrongChecksums, sizeof kWrongChecksums, *picture)) {
    std::fputs("png_reader_fuzz: this build checks PNG checksums; build the fuzz targets with VORK_FUZZ\n", stderr);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzPictureLoadFromMemory(LoadPngFromMemory, data, size);
}
