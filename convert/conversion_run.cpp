#include "convert/conversion_run.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "convert/converter_state.h"
#include "convert/delta_encoder.h"
#include "convert/fli_writer.h"
#include "convert/palette_remap.h"
#include "convert/picture_names.h"
#include "exec/host.h"

namespace {

int ShowPlainBox(Host* dialog, const std::string& text, int systemError = 0) {
  MessageRequest request;
  request.text = text;
  request.caption = kConverterCaption;
  request.icon = MessageIcon::None;
  request.buttons = MessageButtons::Ok;
  request.systemError = systemError;
  return ShowMessageBox(dialog, request);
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

void ShowFrameStatus(Host* dialog, ConverterState& run, const std::string& name) {
  if (!dialog) return;
  run.bytesWritten = OutputLength(run);
  dialog->SetStatus(name + ": " + std::to_string(run.framesWritten) + " " + std::to_string(run.bytesWritten));
}

// Maps a chunk writer's result to the run's message; true when it succeeded.
// A failed write leaves the system's reason in errno (its callers clear it
// before the chunk writer runs), which the terminal shows after the text.
bool ChunkWritten(Host* dialog, ConverterState& run, ChunkWrite result, const char* openFailed,
                  const char* dataFailed) {
  const int error = errno;
  switch (result) {
    case ChunkWrite::Ok: return true;
    case ChunkWrite::OpenFailed: ReportError(run, dialog, openFailed, error); return false;
    case ChunkWrite::DataFailed:
    case ChunkWrite::CloseFailed: ReportError(run, dialog, dataFailed, error); return false;
  }
  return false;
}

// Closes the output after a write or set-up failure and deletes it, so no
// half-written file is left behind.
void DiscardOutput(ConverterState& run) {
  run.running = false;
  run.output.reset();
  std::remove(run.outputName.c_str());
  run.failed = true;
}

// The number of pictures put into a text of the run that has one form for
// one picture and another, with %d, for more.
std::string CountedText(const char* one, const char* many, int pictures) {
  if (pictures == 1) return one;
  std::string text = many;
  const std::size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(pictures));
  return text;
}

// The end of a run that gave pictures nearest colours: once, on the status
// line and in a box.
void ShowNearestColours(Host* dialog, int pictures) {
  dialog->SetStatus(CountedText(kStatusEndNearestOne, kStatusEndNearest, pictures));
  MessageRequest request;
  request.text = CountedText(kNearestColoursOne, kNearestColours, pictures);
  request.caption = kConverterCaption;
  request.icon = MessageIcon::Information;
  request.buttons = MessageButtons::Ok;
  ShowMessageBox(dialog, request);
}

// The pictures the run reads, from its first index to its last.
PictureSequence RunSequence(const ConverterState& run) {
  PictureSequence sequence;
  sequence.prefix = run.picturePrefix;
  sequence.format = run.nameFormat;
  sequence.first = run.firstIndex;
  sequence.step = run.step;
  sequence.count = static_cast<std::size_t>((run.lastIndex - std::int64_t{run.firstIndex}) * run.step + 1);
  return sequence;
}

std::string DescribeFrame(int width, int height, int depth) {
  return std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(depth) + " bits per pixel";
}

}  // namespace

void ReadConverterFields(Host* dialog, ConverterState& run) {
  run.picturePrefix = dialog->ReadField(kControlPictureField, kConverterNameLength);
  run.outputName = dialog->ReadField(kControlOutputField, kConverterNameLength);
  run.nameFormat = dialog->ReadField(kControlFormatField, kConverterNameLength);
  run.firstIndex = ReadDecimal(dialog->ReadField(kControlFirstField, kNumberReadLength));
  run.lastIndex = ReadDecimal(dialog->ReadField(kControlLastField, kNumberReadLength));
  std::string type = dialog->ReadField(kControlTypeList, kNumberReadLength);
  run.outputType = type.empty() ? -1 : ReadDecimal(type);
}

void FreeFrame(ConverterState& run, int slot) {
  if (slot < 0 || slot > 1) return;
  FreeDib(run.frameSlots[slot]);
}

int PictureToFrame(Host* dialog, const PictureRecord& picture, Dib& frame) {
  switch (MakeFrame(picture, frame)) {
    case FrameMaking::Made: return 1;
    case FrameMaking::UnsupportedDepth: ShowConverterError(dialog, kErrorUnsupportedDepth); return 0;
    case FrameMaking::NoMemory: ShowPlainBox(dialog, kErrorNoFrameMemory); return 0;
  }
  return 0;
}

int NextFrame(Host* dialog, ConverterState& run) {
  // The picture comes from the look-ahead's loaders or is loaded here; what
  // happened to it is shown here, in the order of the sequence, either way.
  LoadedPicture picture =
      run.lookAhead ? run.lookAhead->Next() : LoadSequencePicture(RunSequence(run), run.currentIndex);
  if (!picture.named) {
    ReportError(run, dialog, InvalidNameFormatMessage(run.nameFormat));
    return 0;
  }
  run.currentIndex += run.step;
  const std::string& name = picture.name;
  if (!picture.loaded) {
    ShowPlainBox(dialog, kCannotLoadFormat + name, picture.systemError);
    return 0;
  }

  ShowFrameStatus(dialog, run, name);

  Dib& slot = run.frameSlots[run.slotIndex];
  FreeDib(slot);
  // Every frame of a file shares the key frame's size and depth: the format
  // cannot change them, and the deltas compare whole pixel arrays.
  const Dib& key = run.keyFrame;
  if (key.bmi && (picture.width != DibWidth(key) || picture.height != DibHeight(key) ||
                  picture.depth != static_cast<int>(DibDepth(key)))) {
    ReportError(run, dialog,
                kCannotConvertFormat + name + ":\nits size or depth differs from the first picture (" +
                    DescribeFrame(picture.width, picture.height, picture.depth) + " instead of " +
                    DescribeFrame(DibWidth(key), DibHeight(key), static_cast<int>(DibDepth(key))) + ")");
    return 0;
  }
  switch (picture.making) {
    case FrameMaking::Made: break;
    case FrameMaking::UnsupportedDepth: ShowConverterError(dialog, kErrorUnsupportedDepth); break;
    case FrameMaking::NoMemory: ShowPlainBox(dialog, kErrorNoFrameMemory); break;
  }
  if (picture.making != FrameMaking::Made) {
    ReportError(run, dialog, kCannotConvertFormat + name);
    return 0;
  }
  slot = std::move(picture.frame);
  // The file holds the first picture's palette only.
  if (key.bmi && RemapToKeyPalette(slot, key)) ++run.nearestColourPictures;
  run.slotIndex ^= 1;
  return 1;
}

int WriteHeaderChunks(Host* dialog, ConverterState& run) {
  const Dib& first = run.frameSlots[0];
  std::FILE* file = run.output.get();
  if (run.outputType == kFliDelta) {
    if (WriteFliHeader(dialog, file, first)) return 1;
    run.failed = true;
    return 0;
  }
  errno = 0;
  if (!ChunkWritten(dialog, run, WriteVersionChunk(file), kErrorVersionChunk, kErrorFileWrite)) return 0;
  if (!ChunkWritten(dialog, run, WriteHeaderChunk(file, static_cast<std::uint32_t>(run.outputType), first),
                    kErrorVersionChunk, kErrorFileWrite)) {
    return 0;
  }
  if (!ChunkWritten(dialog, run, WritePaletteChunk(file, first), kErrorPaletteChunk, kErrorPaletteData)) {
    return 0;
  }
  return 1;
}

int WriteKeyFrame(Host* dialog, ConverterState& run) {
  if (run.outputType == kFliDelta) {
    if (WriteFliFirstFrame(dialog, run.output.get(), run.frameSlots[0])) return 1;
    run.failed = true;
    return 0;
  }
  errno = 0;
  return ChunkWritten(dialog, run, WriteKeyFrameChunk(run.output.get(), run.frameSlots[0]), kErrorFirstFrameChunk,
                      kErrorFileWrite)
             ? 1
             : 0;
}

int ConvertSequence(Host* dialog, ConverterState& run) {
  if (!dialog) return 0;  // the run's parameters come from its host
  ReadConverterFields(dialog, run);

  run.running = true;
  run.slotIndex = 0;
  run.framesWritten = 0;
  run.nearestColourPictures = 0;
  run.savedFirst = run.currentIndex = run.firstIndex;
  run.step = run.lastIndex >= run.firstIndex ? 1 : -1;
  const bool delta = run.outputType != kFliDelta;

  // Frees both slots and the key frame copy and ends the run, whatever way
  // it went.
  auto finish = [&]() {
    run.running = false;
    run.lookAhead.reset();
    run.output.reset();
    FreeFrame(run, 0);
    FreeFrame(run, 1);
    FreeDib(run.keyFrame);
    dialog->SetStatus(kStatusEnd);
    return run.failed ? 0 : 1;
  };

  // A format asking for anything but one number would read arguments that
  // are not there; refuse it before any file is touched.
  if (!IsValidNameFormat(run.nameFormat)) {
    ReportError(run, dialog, InvalidNameFormatMessage(run.nameFormat));
    return finish();
  }

  // The header chunk stores the type and every delta needs one; a file with
  // no valid type would be kept by a failed closing delta yet play nowhere.
  if (run.outputType < 0 || run.outputType > kFliDelta) {
    ReportError(run, dialog, kErrorInvalidDeltaFormat);
    return finish();
  }

  if (std::FILE* existing = std::fopen(run.outputName.c_str(), "rb")) {
    std::fclose(existing);
    if (!run.handOver) {
      MessageRequest question;
      question.text = kOverwriteQuestion;
      question.caption = kConverterCaption;
      question.icon = MessageIcon::Question;
      question.buttons = MessageButtons::YesNo;
      if (ShowMessageBox(dialog, question) != AnswerYes) {
        run.failed = true;
        return finish();
      }
    }
  }

  run.output.reset(std::fopen(run.outputName.c_str(), "w+b"));
  if (!run.output) {
    ReportError(run, dialog, kErrorOpenDeltafile, errno);
    return finish();
  }

  // Loaders start on the first picture once the output is open; the run
  // takes the pictures from them in order.
  if (run.jobs > 1) run.lookAhead = std::make_unique<PictureLookAhead>(RunSequence(run), run.jobs);

  run.form = HunkState{};
  if (delta && !BeginForm(run.form, run.output.get(), kIdForm)) {
    DiscardOutput(run);
    return finish();
  }
  if (!NextFrame(dialog, run) || !WriteHeaderChunks(dialog, run) || !WriteKeyFrame(dialog, run)) {
    DiscardOutput(run);
    return finish();
  }
  if (!CopyFrame(run.frameSlots[0], run.keyFrame)) {
    ShowPlainBox(dialog, kErrorNoFrameMemory);
    DiscardOutput(run);
    return finish();
  }

  bool closing = false;
  while (run.running) {
    while (dialog->PumpMessage()) {
    }
    if (run.currentIndex == static_cast<std::int64_t>(run.lastIndex) + run.step || !NextFrame(dialog, run)) {
      closing = true;
      break;
    }
    if (!WriteDeltaFrame(dialog, run, run.frameSlots[run.slotIndex], run.frameSlots[run.slotIndex ^ 1])) {
      DiscardOutput(run);
      return finish();
    }
  }

  if (closing) {
    // The closing delta leads from the last frame back to the key frame as
    // it was written, from the copy kept of it, so it is right even when the
    // first picture has changed or gone since.
    run.currentIndex = run.savedFirst;
    std::string firstName;
    if (BuildPictureName(run.picturePrefix, run.nameFormat, static_cast<int>(run.currentIndex), firstName)) {
      ShowFrameStatus(dialog, run, firstName);
    }
    run.currentIndex += run.step;
    Dib& slot = run.frameSlots[run.slotIndex];
    if (CopyFrame(run.keyFrame, slot)) {
      run.slotIndex ^= 1;
      if (!WriteDeltaFrame(dialog, run, run.frameSlots[run.slotIndex], run.frameSlots[run.slotIndex ^ 1])) {
        run.failed = true;
      }
    } else {
      ShowPlainBox(dialog, kErrorNoFrameMemory);
      run.failed = true;
    }
    run.running = false;
  }

  if (delta) {
    errno = 0;
    if (!EndForm(run.form, run.output.get())) ReportError(run, dialog, kErrorFileWrite, errno);
  } else {
    if (!FinishFli(dialog, run.output.get(), run.framesWritten)) run.failed = true;
  }
  const int result = finish();
  // Only a run that keeps its file ends here.
  if (run.nearestColourPictures > 0) ShowNearestColours(dialog, run.nearestColourPictures);
  return result;
}
