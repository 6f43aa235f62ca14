// The player's state: the playback parameters, the frame record, the delta
// stream, the playback flags and progress, the file chooser's settings, and
// the observer through which a playback reaches the window. Its program (the
// start-up, a test or a benchmark) creates one and passes it to the readers
// (delta files and FLI/FLC files), the playback steps and the window, which
// all work on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exec/host.h"
#include "resio/delta_file.h"
#include "resio/fli_reader.h"

// The player's title: the caption of all its message boxes, those of the
// FLI/FLC reader among them.
inline constexpr const char* kPlayerCaption = kFliCaption;

// Shows a player message box ("Davor Ivez") with OK through `owner` (none
// shows when it is null). Gives 0, so a failure path can end with
// `return ShowPlayerMessage(...)`.
int ShowPlayerMessage(Host* owner, const std::string& text, MessageIcon icon);

inline constexpr int32_t kDefaultPassCount = 100000000;

// What a playback is asked to do: the file and the pacing, from the command
// line (a file, -p, -r<n>, -w<n>), the Open dialog, a drop and the speed bar.
struct PlaybackParameters {
  // The animation to open, and while it is open its path.
  std::string fileName;
  // The pause after each frame, in pacing polls of about a millisecond
  // (option -w, the speed bar); below 1 counts as 1.
  int32_t waitCount = 1;
  // Passes of one playback (option -r: n - 1).
  int32_t passCount = kDefaultPassCount;
  // Play the converter's last output without asking (option -p).
  int32_t autoPlay = 0;
};

// What the playback reports to: each frame to present and the device
// bitmap to make again for a key frame read anew. The Qt window implements
// it; tests and benchmarks implement it to collect or count the frames.
// Every call gives 1, or 0 when presentation failed (after a diagnostics
// box; quitRequested is then set).
class PlaybackObserver {
 public:
  virtual ~PlaybackObserver() = default;
  // Shows the frame record whole: the key frame or first frame of a pass.
  virtual int PresentFirstFrame() = 0;
  // Shows the whole frame of a delta file after one delta chunk was applied;
  // deltaType picks the diagnostics labels.
  virtual int PresentFrame(uint32_t deltaType) = 0;
  // Shows an FLI/FLC frame; on a palette device only dirtyRect is blitted.
  virtual int PresentFliFrame() = 0;
  // Makes the device bitmap again for a frame record read anew when playback
  // starts over (labels "ANIVUE 22" and "ANIVUE 23").
  virtual int RecreateFrameBitmap() = 0;
};

// Where a playback stands between two of its steps: the pass, and whether
// the pass has still to show its first frame or is decoding frames.
struct PlaybackProgress {
  enum class Phase { PassStart, Frames };
  int32_t pass = 0;
  Phase phase = Phase::PassStart;
  // The frame of the animation last presented, 1 for the first; 0 before
  // the first frame of the playback.
  int32_t frame = 0;
};

// The stored FileType of the chooser's filters: 1 delta files, 2 FLI/FLC
// files, 3 all files, as KXDELTA.INI files have always held them, and 4 for
// "All animations", which came later and is shown first.
inline constexpr int kFileTypeAllAnimations = 4;

// The Open File dialog's settings, read at start-up and written when a file
// is chosen: the stored FileType of the filter (see above; a missing key
// starts with all animations) and the initial folder.
struct PlayerSettings {
  int fileType = kFileTypeAllAnimations;
  std::string curDir = ".";
};

struct PlayerState {
  PlaybackParameters parameters;
  // The frame record: the frame last decoded. Null when nothing is loaded.
  std::unique_ptr<Dib> dib;
  uint8_t versionRecord[16] = {};
  uint8_t headerRecord[96] = {};
  uint32_t deltaType = 0;  // a DeltaType, or what a file holds there
  // The delta stream (delta chunks' records, or an FLI/FLC file's frames
  // after the first): delta.bytes up to delta.fill, read from delta.pos.
  DeltaStream delta;
  // File offset of the key frame chunk's payload and that chunk's size, to
  // read the key frame again.
  int64_t keyFramePos = 0;
  uint32_t keyFrameChunkSize = 0;
  // The frames a pass shows (a delta file's pictures, an FLI/FLC file's
  // frames without the ring frame); 0 when the file does not say.
  int32_t frameCount = 0;
  // The time from one frame to the next that the file asks for, in
  // nanoseconds (an FLI file's speed in 1/70 s, an FLC file's in
  // milliseconds); 0 when it gives none (delta files, speed 0).
  int64_t frameTime = 0;
  // The frame record's whole block (header, colours, pixels) as the first
  // frame of an FLI/FLC file left it, so playback can start over from it.
  std::vector<uint8_t> firstFrame;
  DirtyRect dirtyRect;
  // What the last applied delta of a delta file changed, in frame lines (0 =
  // top) and pixel columns; empty when it changed nothing.
  DirtyRect deltaChange;

  // Set when the last open read its file completely: only then can a new
  // playback start over from the first frame.
  int32_t loaded = 0;
  // Set when the delta file's last delta chunk turns the last frame back
  // into the key frame (its closing delta), so a pass can follow the one
  // before without reading the key frame again. A file whose conversion was
  // cancelled by an older converter ends without one: each of its passes
  // starts from the key frame read again. Always set for FLI/FLC files.
  bool closingDelta = true;
  // Set when a pass of a delta file ended on a damaged record: the frame
  // record then holds a half-decoded frame, and the next pass must start
  // from the key frame read again instead of from it. Set too when an
  // FLI/FLC frame could not be decoded: the next pass shows its first frame.
  int32_t frameDamaged = 0;

  // Playback flags (Player window).
  int32_t playing = 0;
  int32_t running = 1;
  int32_t quitRequested = 0;
  int32_t playBusy = 0;
  PlaybackProgress progress;

  PlayerSettings chooser;
};
