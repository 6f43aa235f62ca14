// Feeds arbitrary bytes to the Pcx reader and fetches every pixel of what
// it accepts; then decodes the same bytes as run-length data with the
// decoding of every level this machine runs, trapping where one differs
// from the plain form.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/picture_load_fuzz.h"
#include "resio/pcx_decode.h"
#include "resio/pcx_reader.h"
#include "resio/reader_kernels.h"

namespace {

// Lines of a length the first two bytes give, from the data after them.
void CompareDecoderForms(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const std::size_t length = 1 + (data[0] | (std::size_t{data[1]} << 8)) % 5000;
  const std::vector<ReaderKernels>& forms = RunnableReaderKernels();
  std::vector<PcxRunInput> inputs(forms.size());
  for (PcxRunInput& input : inputs) {
    input.next = data + 2;
    input.end = data + size;
  }
  std::vector<std::uint8_t> expected(length), got(length);
  for (int line = 0; line < 64; ++line) {
    const bool filled = forms[0].decodePcxRuns(inputs[0], expected.data(), length);
    for (std::size_t f = 1; f < forms.size(); ++f) {
      if (forms[f].decodePcxRuns(inputs[f], got.data(), length) != filled) __builtin_trap();
      if (!filled) continue;
      if (got != expected || inputs[f].next != inputs[0].next || inputs[f].runLeft != inputs[0].runLeft) {
        __builtin_trap();
      }
    }
    if (!filled) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CompareDecoderForms(data, size);
  return FuzzPictureLoadFromMemory(LoadPcxFromMemory, data, size);
}
