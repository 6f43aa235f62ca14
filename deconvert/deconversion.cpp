#include "deconvert/deconversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "exec/fs_services.h"
#include "exec/name_format.h"
#include "resio/checked_write.h"

namespace {

void Tell(DeconvObserver& observer, const char* text, DeconvMessageKind kind = DeconvMessageKind::Error) {
  observer.Message({text, 0, kind});
}

// A message about a delta file that is none or is damaged.
void TellDamaged(DeconvObserver& observer, const char* text, DeconvMessageKind kind = DeconvMessageKind::Error) {
  observer.Message({text, 0, kind, DeconvTrouble::DamagedInput});
}

// The deconverter's names: formats of at most 17 characters, names of at
// most 259, and no width or precision wider than a name.
constexpr NameFormatLimits kOutputNameLimits{kMaxNameFormat, kMaxOutputName, kMaxOutputName};

// Checks the output name for every number the run can give it, From up to
// the larger of From and To: the longest expansion lies at one end of that
// range (for the unsigned conversions every negative number expands to the
// longest text, so From covers them).
int CheckOutputNames(DeconvObserver& observer, const DeconvParameters& parameters) {
  if (!CheckNameFormat(parameters.nameFormat)) {
    Tell(observer, kTextBadNameFormat);
    return 0;
  }
  const int last = std::max(parameters.from, parameters.to);
  std::string name;
  bool fits = BuildOutputName(parameters.outputPrefix, parameters.nameFormat, parameters.from, name) &&
              BuildOutputName(parameters.outputPrefix, parameters.nameFormat, last, name);
  if (!fits) {
    Tell(observer, kTextNameTooLong);
    return 0;
  }
  return 1;
}

// Ends the run under way with its result: the key frame goes, the observer
// hears of the end.
bool EndRun(DeconvObserver& observer, DeconverterState& state, int result) {
  FreeDib(state.bitmap.frame);
  state.bitmap = FrameBitmap{};
  state.keyFrame = {};
  state.deconverting = false;
  state.underWay = false;
  state.result = result;
  observer.RunEnded(result);
  return false;
}

// What ends a pass of the run after its frame: a stop, or the end of the
// delta stream.
bool GoesOn(DeconvObserver& observer, DeconverterState& state) {
  if (state.deconverting) {
    const DeltaStream& stream = state.contents.stream;
    if (stream.pos < stream.fill) return true;
    state.deconverting = false;
  }
  return EndRun(observer, state, 1);
}

// Whether the run writes only some frames (dlt unpack's choice), which
// takes the steps of TakenFrameStep.
bool TakesSomeFrames(const DeconvParameters& parameters) {
  return parameters.firstFrame > 0 || parameters.lastFrame != DeconvParameters::kEveryFrame || !parameters.closingFrame;
}

bool SameAsKeyFrame(const DeconverterState& state) {
  const Dib& frame = state.bitmap.frame;
  return state.keyFrame.size() == frame.blockSize &&
         std::memcmp(state.keyFrame.data(), frame.bmi.get(), frame.blockSize) == 0;
}

// The pictures a run of every frame writes: the key frame's and one for
// each delta chunk (the closing delta's included), none numbered past To.
long long PicturesToWrite(const DeconverterState& state, unsigned unit) {
  long long chunks = 0;
  std::size_t pos = 0;
  DeltaRecordView record;
  for (DeltaRecordStep step;
       (step = NextDeltaRecord(state.contents.stream, pos, unit, record)) != DeltaRecordStep::StreamEnd;) {
    if (step == DeltaRecordStep::Terminator) ++chunks;
  }
  const long long numbers =
      std::max<long long>(1, static_cast<long long>(state.parameters.to) - state.parameters.from + 1);
  return std::min(chunks + 1, numbers);
}

// The first step: the names, the file and the key frame.
bool KeyFrameStep(DeconvObserver& observer, DeconverterState& state) {
  const DeconvParameters& parameters = state.parameters;
  if (!CheckOutputNames(observer, parameters) ||
      !LoadDeltaFile(observer, state, parameters.deltaFileName, state.bitmap, parameters.depths)) {
    return EndRun(observer, state, 0);
  }
  state.frameNumber = 0;
  const unsigned unit = DeltaUnitSize(state.contents.header.deltaType);
  if (!TakesSomeFrames(parameters) && unit != 0) state.progress.total = PicturesToWrite(state, unit);
  if (!parameters.closingFrame) {
    const Dib& frame = state.bitmap.frame;
    state.keyFrame.assign(frame.bmi.get(), frame.bmi.get() + frame.blockSize);
  }
  if (parameters.firstFrame <= 0) {
    std::string name;
    if (!BuildOutputName(parameters.outputPrefix, parameters.nameFormat, state.frameIndex++, name) ||
        !WriteFrame(observer, state, name)) {
      return EndRun(observer, state, 0);
    }
  }
  state.unit = DeltaUnitSize(state.contents.header.deltaType);
  if (parameters.lastFrame <= 0) state.deconverting = false;
  return GoesOn(observer, state);
}

// A later step of a run that writes some frames: the next frame is decoded
// and written when it lies in the range taken and is not the closing delta's
// picture left out.
bool TakenFrameStep(DeconvObserver& observer, DeconverterState& state) {
  const DeconvParameters& parameters = state.parameters;
  if (state.unit == 0) {
    TellDamaged(observer, kTextBadDeltaType);
    return EndRun(observer, state, 0);
  }
  DeltaStream& stream = state.contents.stream;
  switch (ApplyDeltaFrame(stream, state.bitmap.frame, state.unit)) {
    case DeltaApply::FrameDone: break;
    case DeltaApply::StreamEnd: state.deconverting = false; return EndRun(observer, state, 1);
    case DeltaApply::BadRecord: TellDamaged(observer, kTextBadDeltaRecord); return EndRun(observer, state, 0);
  }
  const int number = ++state.frameNumber;
  if (number >= parameters.lastFrame) state.deconverting = false;
  // The last delta leads back to the key frame: the frames packed end
  // before it. (A file cut short by an older converter has no such delta;
  // its last frame is a frame of its own.)
  if (!parameters.closingFrame && stream.pos >= stream.fill && SameAsKeyFrame(state)) {
    state.deconverting = false;
    return EndRun(observer, state, 1);
  }
  if (number < parameters.firstFrame) return GoesOn(observer, state);
  std::string name;
  if (!BuildOutputName(parameters.outputPrefix, parameters.nameFormat, state.frameIndex++, name)) {
    Tell(observer, kTextNameTooLong);
    return EndRun(observer, state, 0);
  }
  observer.FrameBegun(name);
  if (!WriteFrame(observer, state, name)) return EndRun(observer, state, 0);
  return GoesOn(observer, state);
}

// Every later step: one frame, numbered on until To.
bool FrameStep(DeconvObserver& observer, DeconverterState& state) {
  const DeconvParameters& parameters = state.parameters;
  if (state.frameIndex > parameters.to) {
    state.deconverting = false;
    return EndRun(observer, state, 1);
  }
  if (TakesSomeFrames(parameters)) return TakenFrameStep(observer, state);
  std::string name;
  if (!BuildOutputName(parameters.outputPrefix, parameters.nameFormat, state.frameIndex, name)) {
    Tell(observer, kTextNameTooLong);
    return EndRun(observer, state, 0);
  }
  ++state.frameIndex;
  observer.FrameBegun(name);
  if (state.unit == 0) {
    TellDamaged(observer, kTextBadDeltaType);
    return EndRun(observer, state, 0);
  }
  if (!ApplyFrameDelta(observer, state, name)) return EndRun(observer, state, 0);
  return GoesOn(observer, state);
}

}  // namespace

int DecimalFieldValue(std::string_view text) { return ReadDecimalField(text); }

int CheckNameFormat(std::string_view nameFormat) { return NameFormatConversion(nameFormat, kOutputNameLimits) != 0; }

int BuildOutputName(const std::string& prefix, const std::string& nameFormat, int frameIndex, std::string& name) {
  return ExpandNameFormat(prefix, nameFormat, frameIndex, kOutputNameLimits, name) ? 1 : 0;
}

DeconvMessage FrameFileMessage(const FrameFileWrite& write) {
  const char* text = kTextErrorImage;
  DeconvTrouble trouble = DeconvTrouble::CannotWritePicture;
  switch (write.result) {
    case FrameFileResult::Written: return {};
    case FrameFileResult::NoMemory:
      text = kTextOutOfMemory;
      trouble = DeconvTrouble::Other;
      break;
    case FrameFileResult::OpenFailed:
      text = kTextErrorOpeningOutput;
      trouble = DeconvTrouble::CannotCreatePicture;
      break;
    case FrameFileResult::FileHeaderFailed: text = kTextErrorFileHeader; break;
    case FrameFileResult::InfoHeaderFailed: text = kTextErrorInfoHeader; break;
    case FrameFileResult::ColoursFailed: text = kTextErrorColors; break;
    case FrameFileResult::ImageFailed: text = kTextErrorImage; break;
  }
  return {text, write.systemError, DeconvMessageKind::Error, trouble};
}

int LoadDeltaFile(DeconvObserver& observer, DeconverterState& state, const std::string& fileName, FrameBitmap& bitmap,
                  KeyFrameDepths depths) {
  DeltaFileContents& contents = state.contents;
  FilePtr file(OpenRegularFile(fileName, "rb"));
  if (!file) {
    observer.Message({kTextCannotOpen, errno, DeconvMessageKind::Error, DeconvTrouble::CannotOpenInput});
    return 0;
  }
  char magic[4];
  if (std::fread(magic, 1, 4, file.get()) != 4) {
    TellDamaged(observer, kTextErrorReading);
    return 0;
  }
  std::rewind(file.get());
  if (std::memcmp(magic, "FORM", 4) != 0) {
    TellDamaged(observer, kTextInvalidDeltafile);
    return 0;
  }

  // Nothing of an earlier file may stand in for a chunk this one lacks.
  contents.version = DeltaVersion{};
  contents.header = DeltaHeader{};
  FreeDib(contents.keyFrame);
  contents.keyFramePos = -1;

  using enum DeconvMessageKind;
  const DeltaFileRead result = LoadDeltaContents(file.get(), depths, contents);
  switch (result) {
    case DeltaFileRead::Ok: break;
    case DeltaFileRead::WalkFailed: break;  // the container's failures have no message of their own
    case DeltaFileRead::KeyFrameReadFailed: TellDamaged(observer, kTextErrorReading); break;
    case DeltaFileRead::KeyFrameNotBitmap: TellDamaged(observer, kTextInvalidDeltafile, Plain); break;
    case DeltaFileRead::KeyFrameBadDepth: Tell(observer, kTextOnly8Bit); break;
    case DeltaFileRead::KeyFrameNoMemory: Tell(observer, kTextCannotAllocateBitmap, Plain); break;
    case DeltaFileRead::StreamNoMemory: Tell(observer, kTextOutOfMemory); break;
    case DeltaFileRead::DeltaReadFailed: TellDamaged(observer, kTextDeltaReadError); break;
    case DeltaFileRead::DeltaDamaged: TellDamaged(observer, kTextInvalidDeltafile); break;
    case DeltaFileRead::DeltaBeforeKeyFrame: TellDamaged(observer, kTextDeltaBeforeKeyFrame); break;
    case DeltaFileRead::BadDeltaType: TellDamaged(observer, kTextBadDeltaType); break;
    case DeltaFileRead::NoKeyFrame: TellDamaged(observer, kTextNoKeyFrame); break;
  }
  if (result != DeltaFileRead::Ok) {
    FreeDib(contents.keyFrame);
    return 0;
  }
  bitmap.fileHeader = contents.keyFileHeader;
  bitmap.frame = std::move(contents.keyFrame);
  contents.keyFrame = Dib{};
  contents.stream.pos = 0;
  return 1;
}

int WriteFrame(DeconvObserver& observer, DeconverterState& state, const std::string& name) {
  const FrameFileWrite write = WriteFramePicture(state.bitmap, name, observer);
  if (write.result != FrameFileResult::Written) {
    observer.Message(FrameFileMessage(write));
    return 0;
  }
  DeconvProgress& progress = state.progress;
  ++progress.frames;
  progress.bytes += static_cast<long long>(write.bytes);
  progress.name = name;
  observer.FrameWritten(progress);
  return 1;
}

int ApplyFrameDelta(DeconvObserver& observer, DeconverterState& state, const std::string& name) {
  switch (ApplyDeltaFrame(state.contents.stream, state.bitmap.frame, state.unit)) {
    case DeltaApply::FrameDone: return WriteFrame(observer, state, name);
    case DeltaApply::StreamEnd:
      // The records ran out before the frame's terminator: that frame is
      // not written and the run ends normally.
      state.deconverting = false;
      return 1;
    case DeltaApply::BadRecord: break;
  }
  TellDamaged(observer, kTextBadDeltaRecord);
  return 0;
}

int StartDeconversion(DeconverterState& state, const DeconvParameters& parameters) {
  if (state.underWay) return 0;
  state.parameters = parameters;
  state.underWay = true;
  state.keyFrameDone = false;
  state.deconverting = true;
  state.contents.stream.pos = 0;
  state.frameIndex = parameters.from;
  state.unit = 0;
  state.progress = DeconvProgress{};
  state.result = 0;
  return 1;
}

bool DeconversionStep(DeconvObserver& observer, DeconverterState& state) {
  if (!state.underWay) return false;
  if (!state.keyFrameDone) {
    state.keyFrameDone = true;
    return KeyFrameStep(observer, state);
  }
  return FrameStep(observer, state);
}

bool DeconversionUnderWay(const DeconverterState& state) { return state.underWay; }

void StopDeconversion(DeconverterState& state) { state.deconverting = false; }

int RunDeconversion(DeconvObserver& observer, DeconverterState& state, const DeconvParameters& parameters) {
  if (!StartDeconversion(state, parameters)) return 0;
  while (DeconversionStep(observer, state)) {
  }
  return state.result;
}
