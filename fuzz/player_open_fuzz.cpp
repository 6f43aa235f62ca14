// Fuzz target of the player's opening: an arbitrary file (delta, FLI or FLC)
// opened through LoadAnimation as the window does, then every frame of two
// passes played, the first frame made current again, and one more pass.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "exec/host.h"
#include "fuzz/fli_fuzz_frame.h"
#include "player/delta_player.h"
#include "player/player_state.h"
#include "resio/fli_reader.h"
#include "tests/quiet_host.h"

namespace {

// Presents by reading the first and last byte of every row of the frame
// record, so a record whose sizes disagree shows up as a bad read.
class TouchingPlayback : public PlaybackObserver {
 public:
  explicit TouchingPlayback(const PlayerState& state) : state_(state) {}
  unsigned sum = 0;
  int PresentFrame(std::uint32_t) override { return Touch(); }
  int PresentFliFrame() override { return Touch(); }
  int PresentFirstFrame() override { return Touch(); }
  int RecreateFrameBitmap() override { return 1; }

 private:
  int Touch() {
    const Dib& dib = *state_.dib;
    if (dib.stride == 0) return 1;
    for (std::size_t row = 0; row < dib.imageSize; row += dib.stride)
      sum += dib.bmp[row] + dib.bmp[row + dib.stride - 1];
    return 1;
  }
  const PlayerState& state_;
};

// Enough for every frame a small input can hold, few enough to end soon.
constexpr int kFramesAPass = 100000;

void PlayPass(TouchingPlayback& playback, PlayerState& state) {
  if (!state.dib) return;
  state.delta.pos = 0;
  if (state.deltaType == kFliDelta) {
    PlayFli(playback, state, kFramesAPass);
  } else {
    PlayDeltas(playback, state, kFramesAPass);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (FuzzFrameTooLarge(data, size)) return 0;
  static QuietHost host;
  static int fd = memfd_create("player_open_fuzz", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  PlayerState state;
  state.parameters.fileName = "/proc/self/fd/" + std::to_string(fd);
  if (LoadAnimation(&host, state)) {
    TouchingPlayback playback(state);
    PlayPass(playback, state);
    PlayPass(playback, state);
    if (ReloadKeyFrame(&host, state, playback)) PlayPass(playback, state);
  }
  return 0;
}
