// Fuzz target of the player's FLI/FLC reader: opens an arbitrary file as an
// FLI/FLC animation and plays every frame of two passes, as the player does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "exec/host.h"
#include "fuzz/fli_fuzz_frame.h"
#include "player/delta_player.h"
#include "player/player_state.h"
#include "resio/checked_write.h"
#include "resio/fli_reader.h"
#include "tests/quiet_host.h"

namespace {

// Presents by checking that the dirty rectangle lies in the frame and
// reading its four corners, so a rectangle past the frame traps and one past
// the pixels' buffer shows up as a bad read. The rows between the corners
// lie in the buffer when both corners do.
class TouchingPlayback : public PlaybackObserver {
 public:
  explicit TouchingPlayback(PlayerState& state) : state_(state) {}
  unsigned sum = 0;
  int PresentFrame(std::uint32_t) override { return 1; }
  int PresentFliFrame() override {
    const Dib& dib = *state_.dib;
    const DirtyRect& r = state_.dirtyRect;
    if (r.xmin > r.xmax || r.ymin > r.ymax) return 1;
    const int height = DibHeight(dib);
    if (r.xmin < 0 || r.ymin < 0 || r.xmax >= DibWidth(dib) || r.ymax >= height) __builtin_trap();
    for (const int y : {r.ymin, r.ymax}) {
      const std::uint8_t* line = dib.bmp + static_cast<std::size_t>(height - 1 - y) * dib.stride;
      sum += line[r.xmin] + line[r.xmax];
    }
    return 1;
  }
  int PresentFirstFrame() override { return 1; }
  int RecreateFrameBitmap() override { return 1; }

 private:
  PlayerState& state_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (FuzzFrameTooLarge(data, size)) return 0;
  static QuietHost host;
  std::vector<std::uint8_t> bytes(data, data + size);
  FilePtr stream(fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb"));
  if (!stream) return 0;
  PlayerState state;
  if (!OpenFli(&host, stream.get(), state)) return 0;
  TouchingPlayback playback(state);
  for (int pass = 0; pass < 2; ++pass) {
    state.delta.pos = 0;
    PlayFli(playback, state);
  }
  return 0;
}
