#include "player/delta_player.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "exec/fs_services.h"
#include "resio/checked_write.h"
#include "resio/delta_file.h"
#include "resio/fli_reader.h"

namespace {

// Only a regular file: a named pipe would wait for a writer, a device holds no animation.
FilePtr OpenForReading(const std::string& fileName) { return FilePtr(OpenRegularFile(fileName, "rb")); }

// The message of a key frame that could not be read, as the reading shows it.
int ShowKeyFrameMessage(Host* owner, KeyFrameRead result) {
  switch (result) {
    case KeyFrameRead::Ok: return 1;
    case KeyFrameRead::ReadFailed: return ShowPlayerMessage(owner, kErrorReadingDeltafile, MessageIcon::Error);
    case KeyFrameRead::NotBitmap: return ShowPlayerMessage(owner, kInvalidDeltafile, MessageIcon::None);
    case KeyFrameRead::BadDepth: return ShowPlayerMessage(owner, kNonSupportedDeltaFormat, MessageIcon::Error);
    case KeyFrameRead::NoMemory: return ShowPlayerMessage(owner, kOutOfMemory, MessageIcon::None);
  }
  return 0;
}

std::string DeltaTypeMessage(std::uint32_t deltaType) {
  char text[80];
  std::snprintf(text, sizeof text, kNonSupportedDeltaType, static_cast<unsigned>(deltaType));
  return text;
}

// The lines and pixel columns of a written part of the pixel array; empty
// (xmax < xmin) when nothing was written.
DirtyRect ChangedLines(const Dib& dib, const WrittenArea& written) {
  DirtyRect change;
  const std::int64_t height = DibHeight(dib), width = DibWidth(dib), depth = DibDepth(dib);
  if (written.Empty() || height <= 0 || width <= 0 || depth <= 0) return change;
  const std::int64_t firstRow = static_cast<std::int64_t>(std::min<std::size_t>(written.firstRow, height - 1));
  const std::int64_t lastRow = static_cast<std::int64_t>(std::min<std::size_t>(written.lastRow, height - 1));
  change.ymin = static_cast<std::int32_t>(height - 1 - lastRow);
  change.ymax = static_cast<std::int32_t>(height - 1 - firstRow);
  const std::int64_t firstBit = static_cast<std::int64_t>(written.firstColumn) * 8;
  const std::int64_t lastBit = static_cast<std::int64_t>(written.lastColumn) * 8 + 7;
  change.xmin = static_cast<std::int32_t>(std::min(firstBit / depth, width - 1));
  change.xmax = static_cast<std::int32_t>(std::min(lastBit / depth, width - 1));
  return change;
}

// The frames a delta stream holds: one a terminator, the closing delta's
// included, which brings the key frame back.
std::int32_t CountDeltaFrames(const DeltaStream& stream, unsigned unit) {
  std::size_t pos = 0;
  std::int32_t frames = 0;
  DeltaRecordView record;
  for (;;) {
    const DeltaRecordStep step = NextDeltaRecord(stream, pos, unit, record);
    if (step == DeltaRecordStep::StreamEnd) break;
    if (step == DeltaRecordStep::Terminator && frames < INT32_MAX) ++frames;
  }
  return std::max<std::int32_t>(frames, 1);
}

// Whether the stream, applied to a copy of the key frame from start to end,
// gives the key frame again: whether it ends with the closing delta. A
// stream with a damaged record, or a frame too big to copy, counts as
// closed: its pass ends on the damage, and playback starts again from the
// key frame after it anyway. The stream is left at its start.
bool EndsOnKeyFrame(const Dib& key, DeltaStream& stream, unsigned unit) {
  Dib frame;
  if (!key.bmi || !AllocateDib(frame, DibWidth(key), DibHeight(key), DibDepth(key)) ||
      frame.blockSize != key.blockSize) {
    return true;
  }
  std::memcpy(frame.bmi.get(), key.bmi.get(), key.blockSize);
  stream.pos = 0;
  DeltaApply applied = DeltaApply::FrameDone;
  while (applied == DeltaApply::FrameDone) applied = ApplyDeltaFrame(stream, frame, unit);
  stream.pos = 0;
  return applied == DeltaApply::BadRecord || std::memcmp(frame.bmp, key.bmp, key.imageSize) == 0;
}

// The time between frames that an FLI/FLC header's speed gives, in
// nanoseconds: 1/70 s units in an FLI file, milliseconds in an FLC file.
std::int64_t FliFrameTime(const std::uint8_t* header) {
  const std::uint16_t magic = static_cast<std::uint16_t>(header[4] | header[5] << 8);
  const std::uint32_t speed = static_cast<std::uint32_t>(header[16]) | static_cast<std::uint32_t>(header[17]) << 8 |
                              static_cast<std::uint32_t>(header[18]) << 16 |
                              static_cast<std::uint32_t>(header[19]) << 24;
  if (magic == kFlcMagic) return static_cast<std::int64_t>(speed) * 1000000;
  return static_cast<std::int64_t>(speed & 0xFFFF) * 1000000000 / 70;
}

// A pass of frame steps, without pacing, up to frameLimit frames when that
// is not negative.
template <typename Step>
int PlayPass(Step step, int frameLimit) {
  int presented = 0;
  while (frameLimit < 0 || presented < frameLimit) {
    if (step() != FrameStep::Presented) break;
    ++presented;
  }
  return presented;
}

void PlayDeltasOfUnit(PlaybackObserver& observer, PlayerState& state, unsigned unit, int frameLimit) {
  if (unit != DeltaUnitSize(state.deltaType)) return;
  PlayPass([&] { return StepDeltaFrame(observer, state); }, frameLimit);
}

}  // namespace

void FreeDib(PlayerState& state) {
  if (!state.dib) return;
  ::FreeDib(*state.dib);
  state.dib.reset();
}

std::unique_ptr<Dib> ReadDib(Host* owner, std::FILE* stream, std::uint64_t available) {
  auto dib = std::make_unique<Dib>();
  KeyFrameRead result = ReadKeyFrameImage(stream, available, KeyFrameDepths::PlayerDepths, *dib, nullptr);
  if (result != KeyFrameRead::Ok) {
    ShowKeyFrameMessage(owner, result);
    return nullptr;
  }
  return dib;
}

int ReadDeltaFile(Host* owner, std::FILE* stream, PlayerState& state) {
  DeltaFileContents contents;
  DeltaFileRead result = LoadDeltaContents(stream, KeyFrameDepths::PlayerDepths, contents);
  switch (result) {
    case DeltaFileRead::Ok: break;
    case DeltaFileRead::WalkFailed:
    case DeltaFileRead::NoKeyFrame:
      // Failures of the container walk, short version or header chunks and
      // a file without a key frame fail the load without a message.
      return 0;
    case DeltaFileRead::KeyFrameReadFailed: return ShowKeyFrameMessage(owner, KeyFrameRead::ReadFailed);
    case DeltaFileRead::KeyFrameNotBitmap: return ShowKeyFrameMessage(owner, KeyFrameRead::NotBitmap);
    case DeltaFileRead::KeyFrameBadDepth: return ShowKeyFrameMessage(owner, KeyFrameRead::BadDepth);
    case DeltaFileRead::KeyFrameNoMemory: return ShowKeyFrameMessage(owner, KeyFrameRead::NoMemory);
    case DeltaFileRead::StreamNoMemory: return ShowPlayerMessage(owner, kOutOfMemory, MessageIcon::Error);
    case DeltaFileRead::DeltaReadFailed:
    case DeltaFileRead::DeltaDamaged: return ShowPlayerMessage(owner, kDeltafileReadError, MessageIcon::Error);
    case DeltaFileRead::DeltaBeforeKeyFrame: return ShowPlayerMessage(owner, kDeltaBeforeKeyFrame, MessageIcon::Error);
    case DeltaFileRead::BadDeltaType:
      return ShowPlayerMessage(owner, DeltaTypeMessage(contents.header.deltaType), MessageIcon::Error);
  }
  if (result != DeltaFileRead::Ok) return 0;
  // A header that names no record unit gives nothing to play.
  if (DeltaUnitSize(contents.header.deltaType) == 0) {
    return ShowPlayerMessage(owner, DeltaTypeMessage(contents.header.deltaType), MessageIcon::Error);
  }

  std::memcpy(state.versionRecord, contents.version.raw.data(), sizeof state.versionRecord);
  std::memcpy(state.headerRecord, contents.header.raw.data(), sizeof state.headerRecord);
  state.deltaType = contents.header.deltaType;
  state.keyFramePos = contents.keyFramePos;
  state.keyFrameChunkSize = contents.keyFrameChunkSize;
  state.delta = std::move(contents.stream);
  state.delta.pos = 0;
  state.firstFrame.clear();
  state.frameCount = CountDeltaFrames(state.delta, DeltaUnitSize(state.deltaType));
  state.frameTime = 0;
  state.dib = std::make_unique<Dib>(std::move(contents.keyFrame));
  // Without the closing delta every delta chunk leads to a frame of its own.
  state.closingDelta = EndsOnKeyFrame(*state.dib, state.delta, DeltaUnitSize(state.deltaType));
  if (!state.closingDelta && state.frameCount < INT32_MAX) ++state.frameCount;
  return 1;
}

int LoadAnimation(Host* owner, PlayerState& state, bool* fileRead) {
  if (fileRead) *fileRead = false;
  state.loaded = 0;
  FreeDib(state);
  FilePtr file = OpenForReading(state.parameters.fileName);
  if (!file) return ShowPlayerMessage(owner, kCannotOpenDeltafile, MessageIcon::Error);
  unsigned char magic[4];
  if (std::fread(magic, 1, sizeof magic, file.get()) != sizeof magic) {
    return ShowPlayerMessage(owner, kErrorReadingDeltafile, MessageIcon::Error);
  }
  if (fileRead) *fileRead = true;
  std::rewind(file.get());
  int result =
      std::memcmp(magic, "FORM", 4) == 0 ? ReadDeltaFile(owner, file.get(), state) : OpenFli(owner, file.get(), state);
  state.loaded = result;
  return result;
}

void TakeAnimation(PlayerState& state, PlayerState&& incoming) {
  FreeDib(state);
  state.dib = std::move(incoming.dib);
  std::memcpy(state.versionRecord, incoming.versionRecord, sizeof state.versionRecord);
  std::memcpy(state.headerRecord, incoming.headerRecord, sizeof state.headerRecord);
  state.deltaType = incoming.deltaType;
  state.delta = std::move(incoming.delta);
  state.keyFramePos = incoming.keyFramePos;
  state.keyFrameChunkSize = incoming.keyFrameChunkSize;
  state.frameCount = incoming.frameCount;
  state.frameTime = incoming.frameTime;
  state.firstFrame = std::move(incoming.firstFrame);
  state.dirtyRect = incoming.dirtyRect;
  state.deltaChange = incoming.deltaChange;
  state.loaded = incoming.loaded;
  state.closingDelta = incoming.closingDelta;
  state.frameDamaged = 0;
  state.progress = PlaybackProgress{};
  state.parameters.fileName = std::move(incoming.parameters.fileName);
}

int ReloadKeyFrame(Host* owner, PlayerState& state, PlaybackObserver& observer) {
  if (!state.loaded) return 0;
  if (state.deltaType == kFliDelta) {
    // Start over from the first frame, pixels and colours, wherever the
    // last playback stopped.
    if (!state.dib || state.firstFrame.size() != state.dib->blockSize) return 0;
    std::memcpy(state.dib->bmi.get(), state.firstFrame.data(), state.firstFrame.size());
    state.delta.pos = 0;
    return 1;
  }
  FilePtr file = OpenForReading(state.parameters.fileName);
  if (!file) return ShowPlayerMessage(owner, kCannotOpenDeltafile, MessageIcon::Error);
  std::unique_ptr<Dib> dib;
  if (state.keyFramePos >= 0 && std::fseek(file.get(), static_cast<long>(state.keyFramePos), SEEK_SET) == 0) {
    dib = ReadDib(owner, file.get(), state.keyFrameChunkSize);
  } else {
    ShowPlayerMessage(owner, kErrorReadingDeltafile, MessageIcon::Error);
  }
  file.reset();
  if (!dib) return 0;
  FreeDib(state);
  state.dib = std::move(dib);
  if (!observer.RecreateFrameBitmap()) return 0;
  state.delta.pos = 0;
  return 1;
}

std::uint32_t ReadStreamU32(DeltaStream& stream) {
  if (stream.fill > stream.bytes.size() || stream.pos > stream.fill || stream.fill - stream.pos < 4) {
    return kStreamEndU32;
  }
  const std::uint8_t* p = stream.bytes.data() + stream.pos;
  stream.pos += 4;
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t ReadStreamU16(DeltaStream& stream) {
  if (stream.fill > stream.bytes.size() || stream.pos > stream.fill || stream.fill - stream.pos < 2) {
    return kStreamEndU16;
  }
  const std::uint8_t* p = stream.bytes.data() + stream.pos;
  stream.pos += 2;
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint8_t ReadStreamU8(DeltaStream& stream) {
  if (stream.fill > stream.bytes.size() || stream.pos >= stream.fill) return 0;
  return stream.bytes[stream.pos++];
}

FrameStep StepDeltaFrame(PlaybackObserver& observer, PlayerState& state) {
  const unsigned unit = DeltaUnitSize(state.deltaType);
  Dib* dib = state.dib.get();
  if (!dib || unit == 0) return FrameStep::PassEnded;
  WrittenArea written;
  const DeltaApply applied = ApplyDeltaFrame(state.delta, *dib, unit, &written);
  state.deltaChange = ChangedLines(*dib, written);
  if (applied == DeltaApply::BadRecord) state.frameDamaged = 1;
  if (applied != DeltaApply::FrameDone) return FrameStep::PassEnded;
  if (!observer.PresentFrame(state.deltaType)) return FrameStep::PassEnded;
  return FrameStep::Presented;
}

void PlayByteDeltas(PlaybackObserver& observer, PlayerState& state, int frameLimit) {
  PlayDeltasOfUnit(observer, state, 1, frameLimit);
}
void PlayWordDeltas(PlaybackObserver& observer, PlayerState& state, int frameLimit) {
  PlayDeltasOfUnit(observer, state, 2, frameLimit);
}
void PlayDWordDeltas(PlaybackObserver& observer, PlayerState& state, int frameLimit) {
  PlayDeltasOfUnit(observer, state, 4, frameLimit);
}

void PlayDeltas(PlaybackObserver& observer, PlayerState& state, int frameLimit) {
  switch (state.deltaType) {
    case kByteDelta: PlayByteDeltas(observer, state, frameLimit); break;
    case kWordDelta: PlayWordDeltas(observer, state, frameLimit); break;
    case kDWordDelta: PlayDWordDeltas(observer, state, frameLimit); break;
    default: break;
  }
}

int OpenFli(Host* owner, std::FILE* stream, PlayerState& state) {
  // The header's frame count and speed, which the reading does not keep.
  std::uint8_t header[kFliHeaderSize] = {};
  const long start = std::ftell(stream);
  const bool headerRead = std::fread(header, 1, sizeof header, stream) == sizeof header;
  if (start < 0 || std::fseek(stream, start, SEEK_SET) != 0)
    return ShowPlayerMessage(owner, kFliReadError, MessageIcon::Error);
  FliAnimation animation;
  if (!ReadFli(owner, stream, animation)) return 0;
  state.frameCount = headerRead ? static_cast<std::int32_t>(header[6] | header[7] << 8) : 0;
  state.frameTime = headerRead ? FliFrameTime(header) : 0;
  std::memset(state.headerRecord, 0, sizeof state.headerRecord);
  state.deltaType = kFliDelta;
  state.closingDelta = true;
  state.firstFrame = std::move(animation.firstFrame);
  state.dib = std::move(animation.dib);
  state.delta = std::move(animation.frames);
  return 1;
}

void BeginFliPass(PlayerState& state) {
  if (state.dib) SetEmptyDirtyRect(state.dirtyRect, *state.dib);
}

FrameStep StepFliFrame(PlaybackObserver& observer, PlayerState& state) {
  if (!state.dib) return FrameStep::PassEnded;
  if (!DecodeFliFrame(*state.dib, state.delta, state.dirtyRect)) {
    // A frame that cannot be decoded ends the pass before the ring frame
    // has brought the first frame back, and may have been decoded in
    // part: the first frame is put back so the next pass starts from it.
    const std::size_t fill = std::min(state.delta.fill, state.delta.bytes.size());
    const bool streamEnded = state.delta.pos > fill || fill - state.delta.pos < kFliFrameHeaderSize;
    if (!streamEnded) {
      if (state.firstFrame.size() == state.dib->blockSize)
        std::memcpy(state.dib->bmi.get(), state.firstFrame.data(), state.firstFrame.size());
      // Nor was the first frame shown again: the next pass shows it.
      state.frameDamaged = 1;
    }
    return FrameStep::PassEnded;
  }
  if (!observer.PresentFliFrame()) return FrameStep::PassEnded;
  return FrameStep::Presented;
}

int PlayFli(PlaybackObserver& observer, PlayerState& state, int frameLimit) {
  if (!state.dib) return 0;
  BeginFliPass(state);
  return PlayPass([&] { return StepFliFrame(observer, state); }, frameLimit);
}

namespace {

// Whether the frame record holds the first frame of an FLI/FLC file again,
// pixels and colours.
bool FliFirstFrameBack(const PlayerState& state) {
  return state.firstFrame.size() == state.dib->blockSize &&
         std::memcmp(state.dib->bmi.get(), state.firstFrame.data(), state.firstFrame.size()) == 0;
}

}  // namespace

void BeginPlayback(PlayerState& state) {
  state.frameDamaged = 0;
  state.progress = PlaybackProgress{};
}

PlaybackStep StepPlayback(Host* owner, PlayerState& state, PlaybackObserver& observer) {
  using Phase = PlaybackProgress::Phase;
  PlaybackProgress& progress = state.progress;
  const bool fli = state.deltaType == kFliDelta;
  while (progress.pass < state.parameters.passCount) {
    if (progress.phase == Phase::PassStart) {
      // A pass that ended on a damaged record left a half-decoded frame,
      // and one of a file without its closing delta the last frame: the
      // next pass starts from the key frame, read again.
      const bool restarted = progress.pass > 0 && (state.frameDamaged || !state.closingDelta) && !fli;
      if (restarted) {
        state.frameDamaged = 0;
        if (!ReloadKeyFrame(owner, state, observer)) return PlaybackStep::Ended;
      }
      progress.phase = Phase::Frames;
      // Only a pass that the ring frame ended has shown the first frame.
      const bool ringShownFirst =
          fli && progress.pass > 0 && state.dib && !state.frameDamaged && FliFirstFrameBack(state);
      if (fli) state.frameDamaged = 0;
      if (ringShownFirst) {
        // The ring frame has brought the first frame back and shown it: the
        // pass goes on with the second, as a delta file's after its closing
        // delta. Showing it again would hold it for two frames a pass.
        BeginFliPass(state);
        progress.frame = 1;
      } else if (progress.pass == 0 || restarted || fli) {
        // A file without a ring frame ended its pass on another frame: the
        // first is put back before it is shown.
        if (!state.dib) return PlaybackStep::Ended;
        if (fli && progress.pass > 0 && state.firstFrame.size() == state.dib->blockSize)
          std::memcpy(state.dib->bmi.get(), state.firstFrame.data(), state.firstFrame.size());
        if (!observer.PresentFirstFrame()) return PlaybackStep::Ended;
        if (fli) BeginFliPass(state);
        progress.frame = 1;
        return PlaybackStep::Presented;
      }
    }
    if (state.running && state.dib) {
      const FrameStep step = fli ? StepFliFrame(observer, state) : StepDeltaFrame(observer, state);
      if (step == FrameStep::Presented) {
        // The closing delta and the ring frame bring the first frame back.
        ++progress.frame;
        if (state.frameCount > 0 && progress.frame > state.frameCount) progress.frame = 1;
        return PlaybackStep::Presented;
      }
    }
    // The pass has ended.
    if (state.quitRequested || !state.running) return PlaybackStep::Ended;
    if (progress.pass < state.parameters.passCount - 1) state.delta.pos = 0;
    ++progress.pass;
    progress.phase = Phase::PassStart;
  }
  return PlaybackStep::Ended;
}

int ShowFrame(Host* owner, PlayerState& state, PlaybackObserver& observer, std::int32_t frame) {
  if (!ReloadKeyFrame(owner, state, observer)) return 0;
  const bool fli = state.deltaType == kFliDelta;
  if (state.frameCount > 0) frame = std::min(frame, state.frameCount);
  frame = std::max<std::int32_t>(frame, 1);
  if (fli) BeginFliPass(state);
  std::int32_t reached = 1;
  const unsigned unit = DeltaUnitSize(state.deltaType);
  while (reached < frame && state.dib) {
    const bool decoded = fli ? DecodeFliFrame(*state.dib, state.delta, state.dirtyRect) != 0
                             : ApplyDeltaFrame(state.delta, *state.dib, unit) == DeltaApply::FrameDone;
    if (!decoded) break;
    ++reached;
  }
  state.frameDamaged = 0;
  if (!state.dib || !observer.PresentFirstFrame()) return 0;
  state.progress.frame = reached;
  return 1;
}
