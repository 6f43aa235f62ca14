// The player's state: the frame record, the delta stream, the playback
// flags, the file chooser's settings, and the seam through which a pass
// reaches the window. Its program (the start-up, a test or a benchmark)
// creates one and passes it to the readers (delta files and FLI/FLC files),
// the playback routine and the window, which all work on it.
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

// Shows a player message box ("Davor Ivez") with OK, owned by the window of
// `owner` or by none when it is null. Gives 0, so a failure path can end
// with `return ShowPlayerMessage(...)`.
int ShowPlayerMessage(Host* owner, const std::string& text, MessageIcon icon);

inline constexpr int32_t kDefaultPassCount = 100000000;

// What a playback pass needs from the window: presenting each decoded frame
// and the pacing step between frames. The Qt window implements it; tests
// implement it to collect the frames.
class PlaybackHost {
 public:
  virtual ~PlaybackHost() = default;
  // Shows the whole frame of a delta file after one delta chunk was applied;
  // deltaType picks the diagnostics labels. 1, or 0 after a diagnostics box
  // (quitRequested is then set).
  virtual int PresentFrame(uint32_t deltaType) = 0;
  // Shows an FLI/FLC frame; on a palette device only dirtyRect is blitted.
  // 1 or 0 as PresentFrame.
  virtual int PresentFliFrame() = 0;
  // The pacing step: 1 to go on with the next frame, 0 to stop the pass
  // (paused or quitting).
  virtual int PumpMessages() = 0;
  // Makes the device bitmap again for a frame record read anew when playback
  // starts over (labels "ANIVUE 22" and "ANIVUE 23"). 1 or 0.
  virtual int RecreateFrameBitmap() = 0;
};

// The Open File dialog's settings, read at start-up and written when a file
// is chosen: the 1-based filter index (1 delta files, 2 FLI/FLC files, 3 all
// files) and the initial folder.
struct PlayerSettings {
  int fileType = 1;
  std::string curDir = ".";
};

struct PlayerState {
  // The frame record: the frame last decoded. Null when nothing is loaded.
  std::unique_ptr<Dib> dib;
  uint8_t versionRecord[16] = {};
  uint8_t headerRecord[96] = {};
  uint32_t deltaType = 0;  // a DeltaType, or what a file holds there
  // The delta stream (delta chunks' records, or an FLI/FLC file's frames
  // after the first): deltaBuf is delta.bytes, deltaLen delta.fill, and
  // deltaPos delta.pos, the next byte to read.
  DeltaStream delta;
  // File offset of the key frame chunk's payload and that chunk's size, to
  // read the key frame again.
  int64_t keyFramePos = 0;
  uint32_t keyFrameChunkSize = 0;
  // The current animation's path.
  std::string fileName;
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
  // Set when a pass of a delta file ended on a damaged record: the frame
  // record then holds a half-decoded frame, and the next pass must start
  // from the key frame read again instead of from it.
  int32_t frameDamaged = 0;

  // Playback flags (Player window).
  int32_t playing = 0;
  int32_t running = 1;
  int32_t quitRequested = 0;
  int32_t playBusy = 0;
  int32_t waitCount = 1;
  int32_t passCount = kDefaultPassCount;
  int32_t autoPlay = 0;

  PlayerSettings chooser;
};
