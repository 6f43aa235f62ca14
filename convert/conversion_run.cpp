#include "convert/conversion_run.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "convert/conversion_messages.h"
#include "convert/converter_state.h"
#include "convert/palette_remap.h"
#include "convert/picture_names.h"

namespace {

void ShowPlainBox(ConversionObserver& observer, const std::string& text,
                  ConversionTrouble trouble = ConversionTrouble::Other) {
  observer.Message({text, 0, ConversionMessageKind::Plain, {}, {}, trouble});
}

// Copies a frame buffer whole (info header, colour table and pixels).
bool CopyFrame(const Dib& source, Dib& copy) {
  FreeDib(copy);
  if (!source.bmi) return false;
  if (!AllocateDib(copy, DibWidth(source), DibHeight(source), DibDepth(source))) return false;
  if (copy.blockSize != source.blockSize) {
    FreeDib(copy);
    return false;
  }
  std::memcpy(copy.bmi.get(), source.bmi.get(), source.blockSize);
  return true;
}

long long OutputLength(const ConverterState& run) {
  if (!run.output) return 0;
  off_t position = ftello(run.output.get());
  return position < 0 ? 0 : static_cast<long long>(position);
}

// The picture taken, with the frames written and the output's length so far.
void TellPictureTaken(ConversionObserver& observer, ConverterState& run, const std::string& name) {
  run.bytesWritten = OutputLength(run);
  observer.PictureTaken(name, run.framesWritten, run.bytesWritten);
}

// Closes the output after a write or set-up failure and deletes it, so no
// half-written file is left behind.
void DiscardOutput(ConverterState& run) {
  run.running = false;
  run.sink.reset();
  run.output.reset();
  std::remove(run.parameters.outputName.c_str());
  run.failed = true;
}

// Frees both slots and the key frame copy and ends the run, whatever way it
// went; `nearestColourPictures` only for a run that kept its file.
void EndRun(ConversionObserver& observer, ConverterState& run, int nearestColourPictures = 0) {
  run.running = false;
  run.lookAhead.reset();
  run.sink.reset();
  run.output.reset();
  FreeFrame(run, 0);
  FreeFrame(run, 1);
  FreeDib(run.keyFrame);
  const int paletteColours = run.failed ? 0 : run.paletteColours;
  run.remapper.reset();
  FreeDib(run.previousPicture);
  observer.RunEnded({run.failed, nearestColourPictures, paletteColours});
}

// Ends the file through the sink with the closing frame, which leads from
// the last frame back to the key frame as it was written, from the copy
// kept of it, so it is right even when the first picture has changed or
// gone since. A cancelled run (`cancelled`) ends its file so too, so that
// the frames it kept play right pass after pass; only a run that took its
// pictures to the end says it takes the first picture again. The file is
// kept either way.
void FinishFile(ConversionObserver& observer, ConverterState& run, bool cancelled) {
  const Dib* last = &run.frameSlots[run.slotIndex ^ 1];
  if (!cancelled) {
    run.currentIndex = run.savedFirst;
    std::string firstName;
    if (BuildPictureName(run.parameters.picturePrefix, run.parameters.nameFormat, static_cast<int>(run.currentIndex),
                         firstName)) {
      TellPictureTaken(observer, run, firstName);
    }
    run.currentIndex += run.step;
  }
  run.running = false;
  run.outputKept = true;
  const bool finished = run.sink->Finish(last, run.keyFrame);
  run.framesWritten = run.sink->FramesWritten();
  if (!finished) run.failed = true;
  if (finished) observer.FrameWritten(run.framesWritten, OutputLength(run));
  EndRun(observer, run, run.nearestColourPictures);
}

// The pictures the run reads, from its first index to its last.
PictureSequence RunSequence(const ConverterState& run);

// A sequence of true-colour pictures gets one palette for the outputs of
// palette frames, made before the first frame is written from the pictures
// that are there (an even sample of a long sequence: the sequence ends at
// its first missing picture). A picture the run cannot load is left to the
// run to show when it gets there. False after a message.
bool MakeRunPalette(ConversionObserver& observer, ConverterState& run) {
  run.remapper.reset();
  run.paletteColours = 0;
  FreeDib(run.previousPicture);
  const ConversionParameters& p = run.parameters;
  if (p.outputKind != OutputKind::Fli && p.outputKind != OutputKind::Flc && !p.paletteForTrueColour) return true;
  const PictureSequence sequence = RunSequence(run);
  std::size_t count = 0;
  for (std::string name; count < sequence.count; ++count) {
    const std::int64_t index = p.firstIndex + static_cast<std::int64_t>(count) * run.step;
    struct stat info;
    if (!BuildPictureName(p.picturePrefix, p.nameFormat, static_cast<int>(index), name) ||
        stat(name.c_str(), &info) != 0)
      break;
  }
  if (count == 0) return true;
  PaletteMaker maker;
  int added = 0;
  for (const std::size_t i : EvenSample(count, kPaletteSamplePictures)) {
    const LoadedPicture picture = LoadSequencePicture(sequence, p.firstIndex + static_cast<std::int64_t>(i) * run.step);
    if (!picture.loaded || picture.making != FrameMaking::Made || picture.depth != 24) {
      if (i == 0) return true;  // not a true-colour sequence
      continue;
    }
    if (maker.Add(picture.frame)) ++added;
  }
  if (added == 0) return true;
  SequencePalette palette;
  std::string error;
  if (!maker.Make(256, palette, error)) {
    ReportError(run, observer, error);
    return false;
  }
  run.paletteColours = static_cast<int>(palette.Count());
  run.remapper = std::make_unique<SequenceRemapper>(std::move(palette));
  return true;
}

PictureSequence RunSequence(const ConverterState& run) {
  const ConversionParameters& p = run.parameters;
  PictureSequence sequence;
  sequence.prefix = p.picturePrefix;
  sequence.format = p.nameFormat;
  sequence.first = p.firstIndex;
  sequence.step = run.step;
  sequence.load = p.pictureLoad;
  sequence.count = static_cast<std::size_t>((p.lastIndex - std::int64_t{p.firstIndex}) * run.step + 1);
  return sequence;
}

std::string DescribeFrame(int width, int height, int depth) {
  return std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(depth) + " bits per pixel";
}

void ShowFrameMaking(ConversionObserver& observer, FrameMaking making) {
  switch (making) {
    case FrameMaking::Made: break;
    case FrameMaking::UnsupportedDepth:
      ReportTo(observer, kErrorUnsupportedDepth, 0, ConversionTrouble::FrameNotMade);
      break;
    case FrameMaking::NoMemory: ShowPlainBox(observer, kErrorNoFrameMemory, ConversionTrouble::FrameNotMade); break;
  }
}

}  // namespace

void FreeFrame(ConverterState& run, int slot) {
  if (slot < 0 || slot > 1) return;
  FreeDib(run.frameSlots[slot]);
}

int PictureToFrame(ConversionObserver& observer, const PictureRecord& picture, Dib& frame) {
  const FrameMaking making = MakeFrame(picture, frame);
  ShowFrameMaking(observer, making);
  return making == FrameMaking::Made ? 1 : 0;
}

int NextFrame(ConversionObserver& observer, ConverterState& run) {
  // The picture comes from the look-ahead's loaders or is loaded here; what
  // happened to it is shown here, in the order of the sequence, either way.
  LoadedPicture picture =
      run.lookAhead ? run.lookAhead->Next() : LoadSequencePicture(RunSequence(run), run.currentIndex);
  if (!picture.named) {
    ReportError(run, observer, InvalidNameFormatMessage(run.parameters.nameFormat));
    return 0;
  }
  run.currentIndex += run.step;
  const std::string& name = picture.name;
  if (!picture.loaded) {
    observer.Message(
        {kCannotLoadFormat + name, picture.systemError, ConversionMessageKind::Plain, name, picture.reason});
    return 0;
  }

  TellPictureTaken(observer, run, name);

  Dib& slot = run.frameSlots[run.slotIndex];
  FreeDib(slot);
  // Every frame of a file shares the key frame's size and depth: the format
  // cannot change them, and the deltas compare whole pixel arrays.
  const Dib& key = run.keyFrame;
  // With a palette made for the sequence, the key frame's pictures were of 24 bits.
  const int keyDepth = run.remapper ? 24 : key.bmi ? static_cast<int>(DibDepth(key)) : 0;
  if (key.bmi && (picture.width != DibWidth(key) || picture.height != DibHeight(key) || picture.depth != keyDepth)) {
    ReportError(run, observer,
                kCannotConvertFormat + name + ":\nits size or depth differs from the first picture (" +
                    DescribeFrame(picture.width, picture.height, picture.depth) + " instead of " +
                    DescribeFrame(DibWidth(key), DibHeight(key), keyDepth) + ")");
    return 0;
  }
  ShowFrameMaking(observer, picture.making);
  if (picture.making != FrameMaking::Made) {
    ReportError(run, observer, kCannotConvertFormat + name, 0, ConversionTrouble::NotConverted);
    return 0;
  }
  slot = std::move(picture.frame);
  if (run.remapper && DibDepth(slot) == 24) {
    // Dithering leaves what did not change since the picture before as that
    // picture's frame (in the other slot) has it.
    const Dithering dithering = run.parameters.dithering;
    const bool after = dithering == Dithering::FloydSteinberg && run.previousPicture.bmi && key.bmi;
    Dib indexed;
    if (!run.remapper->Remap(slot, dithering, indexed, after ? &run.previousPicture : nullptr,
                             after ? &run.frameSlots[run.slotIndex ^ 1] : nullptr)) {
      ShowPlainBox(observer, kErrorNoFrameMemory, ConversionTrouble::FrameNotMade);
      return 0;
    }
    if (dithering == Dithering::FloydSteinberg) run.previousPicture = std::move(slot);
    slot = std::move(indexed);
  }
  // The file holds the first picture's palette only.
  if (key.bmi && RemapToKeyPalette(slot, key)) ++run.nearestColourPictures;
  run.slotIndex ^= 1;
  return 1;
}

int WriteDeltaFrame(ConversionObserver& observer, ConverterState& run, const Dib& previous, const Dib& next) {
  if (!run.sink) {
    ReportError(run, observer, kErrorInvalidDeltaFormat);
    return 0;
  }
  const bool written = run.sink->Add(previous, next);
  run.framesWritten = run.sink->FramesWritten();
  if (!written) {
    run.failed = true;
    return 0;
  }
  observer.FrameWritten(run.framesWritten, OutputLength(run));
  return 1;
}

bool StartConversion(const ConversionParameters& parameters, ConversionObserver& observer, ConverterState& run) {
  run.parameters = parameters;
  run.running = true;
  run.outputKept = false;
  run.slotIndex = 0;
  run.framesWritten = 0;
  run.nearestColourPictures = 0;
  run.savedFirst = run.currentIndex = parameters.firstIndex;
  run.step = parameters.lastIndex >= parameters.firstIndex ? 1 : -1;

  // A format asking for anything but one number would read arguments that
  // are not there; refuse it before any file is touched.
  if (!IsValidNameFormat(parameters.nameFormat)) {
    ReportError(run, observer, InvalidNameFormatMessage(parameters.nameFormat));
    EndRun(observer, run);
    return false;
  }

  // Every output needs a sink; the delta file's header chunk stores the
  // type, and a file with no valid type would play nowhere.
  if (!FindOutputKind(parameters.outputKind)) {
    ReportError(run, observer, kErrorInvalidDeltaFormat);
    EndRun(observer, run);
    return false;
  }

  // Whether the output is there is asked of the file system, never by
  // opening it: opening a named pipe would wait for a writer. The file is
  // written in place, its header completed at the end, so a pipe or a socket
  // can never hold it: such an output is refused without asking, as a
  // folder is; anything else that is there is overwritten only when allowed.
  struct stat existing;
  if (stat(parameters.outputName.c_str(), &existing) == 0) {
    const bool stream = S_ISFIFO(existing.st_mode) || S_ISSOCK(existing.st_mode);
    if (stream || S_ISDIR(existing.st_mode)) {
      ReportError(run, observer, kErrorOpenDeltafile, stream ? ESPIPE : EISDIR, ConversionTrouble::OutputOpen);
      EndRun(observer, run);
      return false;
    }
    if (parameters.askBeforeOverwrite && !observer.MayOverwrite(parameters.outputName)) {
      run.failed = true;
      EndRun(observer, run);
      return false;
    }
  }

  run.output.reset(std::fopen(parameters.outputName.c_str(), "w+b"));
  if (!run.output) {
    ReportError(run, observer, kErrorOpenDeltafile, errno, ConversionTrouble::OutputOpen);
    EndRun(observer, run);
    return false;
  }

  // Loaders start on the first picture once the output is open; the run
  // takes the pictures from them in order.
  if (parameters.jobs > 1) run.lookAhead = std::make_unique<PictureLookAhead>(RunSequence(run), parameters.jobs);

  if (!MakeRunPalette(observer, run)) {
    DiscardOutput(run);
    EndRun(observer, run);
    return false;
  }
  run.sink = MakeFrameSink(parameters.outputKind, {run.output.get(), &observer, parameters.framesPerSecond});
  if (!run.sink->Open() || !NextFrame(observer, run) || !run.sink->Start(run.frameSlots[0])) {
    DiscardOutput(run);
    EndRun(observer, run);
    return false;
  }
  observer.FrameWritten(0, OutputLength(run));
  if (!CopyFrame(run.frameSlots[0], run.keyFrame)) {
    ShowPlainBox(observer, kErrorNoFrameMemory, ConversionTrouble::FrameNotMade);
    DiscardOutput(run);
    EndRun(observer, run);
    return false;
  }
  return true;
}

bool StepConversion(ConversionObserver& observer, ConverterState& run) {
  if (!run.sink) return false;
  const ConversionParameters& p = run.parameters;
  if (run.currentIndex == static_cast<std::int64_t>(p.lastIndex) + run.step || !NextFrame(observer, run)) {
    FinishFile(observer, run, false);
    return false;
  }
  if (!WriteDeltaFrame(observer, run, run.frameSlots[run.slotIndex], run.frameSlots[run.slotIndex ^ 1])) {
    DiscardOutput(run);
    EndRun(observer, run);
    return false;
  }
  // A cancel that came while the user interface ran before this step ends
  // the file after the frame it let through.
  if (!run.running) {
    FinishFile(observer, run, true);
    return false;
  }
  return true;
}

int ConvertSequence(const ConversionParameters& parameters, ConversionObserver& observer, ConverterState& run) {
  if (StartConversion(parameters, observer, run)) {
    while (StepConversion(observer, run)) {
    }
  }
  return run.failed ? 0 : 1;
}
