// Fuzz target of the player's FLI/FLC reader: opens an arbitrary file as an
// FLI/FLC animation and plays every frame of two passes, as the player does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "exec/host.h"
#include "player/delta_player.h"
#include "player/player_state.h"
#include "resio/checked_write.h"
#include "resio/fli_reader.h"
#include "tests/quiet_host.h"

namespace {

// Presents by reading the dirty rectangle's pixels, so a rectangle outside
// the frame shows up as a bad read.
class TouchingPlayback : public PlaybackHost {
 public:
  explicit TouchingPlayback(PlayerState& state) : state_(state) {}
  unsigned sum = 0;
  int PresentFrame(std::uint32_t) override { return 1; }
  int PresentFliFrame() override {
    const Dib& dib = *state_.dib;
    const DirtyRect& r = state_.dirtyRect;
    for (int y = r.ymin; y <= r.ymax; ++y)
      for (int x = r.xmin; x <= r.xmax; ++x)
        sum += dib.bmp[static_cast<std::size_t>(DibHeight(dib) - 1 - y) * dib.stride + x];
    return 1;
  }
  int PumpMessages() override { return 1; }
  int RecreateFrameBitmap() override { return 1; }

 private:
  PlayerState& state_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietHost host;
  SetDefaultHost(&host);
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
