#include "deconvert/deconversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "exec/name_format.h"
#include "resio/byte_reader.h"
#include "resio/byte_writer.h"
#include "resio/checked_write.h"
#include "resio/output_block.h"

namespace {

void ShowError(Host& dialog, const char* text, MessageIcon icon = MessageIcon::Error) {
  dialog.ShowMessage({text, kDeconverterTitle, icon, MessageButtons::Ok});
}

// An error box for the failed system call whose errno is `systemError`.
void ShowSystemError(Host& dialog, const char* text, int systemError) {
  MessageRequest request{text, kDeconverterTitle, MessageIcon::Error, MessageButtons::Ok};
  request.systemError = systemError;
  dialog.ShowMessage(request);
}

// The deconverter's names: formats of at most 17 characters, names of at
// most 259, and no width or precision wider than a name.
constexpr NameFormatLimits kOutputNameLimits{kMaxNameFormat, kMaxOutputName, kMaxOutputName};

// The BMP headers as written: the key frame's, with the fields that tell a
// reader where the colours and pixels lie set to what the file holds (for a
// file from the converter they already are).
void DescribeWrittenBitmap(const FrameBitmap& bitmap, std::uint8_t (&fileHeader)[kFileHeaderSize],
                           std::uint8_t (&infoHeader)[kInfoHeaderSize]) {
  const std::uint32_t pixelOffset =
      static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + 4 * DibColourCount(DibDepth(bitmap.frame)));
  std::memcpy(fileHeader, bitmap.fileHeader.data(), kFileHeaderSize);
  StoreU32LE(fileHeader + 2, static_cast<std::uint32_t>(pixelOffset + bitmap.frame.imageSize));
  StoreU32LE(fileHeader + 10, pixelOffset);
  std::memcpy(infoHeader, bitmap.frame.bmi.get(), kInfoHeaderSize);
  StoreU32LE(infoHeader + 0, kInfoHeaderSize);
  StoreU16LE(infoHeader + 12, 1);  // planes
  StoreU32LE(infoHeader + 16, 0);  // uncompressed
  if (LoadU32LE(infoHeader + 20) != 0) StoreU32LE(infoHeader + 20, static_cast<std::uint32_t>(bitmap.frame.imageSize));
  StoreU32LE(infoHeader + 32, 0);  // all 2^depth colours used
}

// Checks the output name for every number the run can give it, From up to
// the larger of From and To: the longest expansion lies at one end of that
// range (for the unsigned conversions every negative number expands to the
// longest text, so From covers them).
int CheckOutputNames(Host& dialog, const DeconvRunFields& fields) {
  if (!CheckNameFormat(fields.nameFormat)) {
    ShowError(dialog, kTextBadNameFormat);
    return 0;
  }
  const int last = std::max(fields.from, fields.to);
  std::string name;
  bool fits = BuildOutputName(fields.outputPrefix, fields.nameFormat, fields.from, name) &&
              BuildOutputName(fields.outputPrefix, fields.nameFormat, last, name);
  if (!fits) {
    ShowError(dialog, kTextNameTooLong);
    return 0;
  }
  return 1;
}

}  // namespace

int DecimalFieldValue(std::string_view text) { return ReadDecimalField(text); }

DeconvRunFields ReadRunFields(Host& dialog) {
  DeconvRunFields fields;
  fields.outputPrefix = dialog.ReadField(kPictureField, kDeconvNameLength);
  fields.deltaFileName = dialog.ReadField(kDeltafileField, kDeconvNameLength);
  fields.nameFormat = dialog.ReadField(kFormatField, kDeconvNameLength);
  fields.from = DecimalFieldValue(dialog.ReadField(kFromField, kNumericFieldLength));
  fields.to = DecimalFieldValue(dialog.ReadField(kToField, kNumericFieldLength));
  return fields;
}

int CheckNameFormat(std::string_view nameFormat) { return NameFormatConversion(nameFormat, kOutputNameLimits) != 0; }

int BuildOutputName(const std::string& prefix, const std::string& nameFormat, int frameIndex, std::string& name) {
  return ExpandNameFormat(prefix, nameFormat, frameIndex, kOutputNameLimits, name) ? 1 : 0;
}

int LoadDeltaFile(Host& dialog, DeconverterState& state, const std::string& fileName, FrameBitmap& bitmap,
                  KeyFrameDepths depths) {
  DeltaFileContents& contents = state.contents;
  FilePtr file(std::fopen(fileName.c_str(), "rb"));
  if (!file) {
    ShowSystemError(dialog, kTextCannotOpen, errno);
    return 0;
  }
  char magic[4];
  if (std::fread(magic, 1, 4, file.get()) != 4) {
    ShowError(dialog, kTextErrorReading);
    return 0;
  }
  std::rewind(file.get());
  if (std::memcmp(magic, "FORM", 4) != 0) {
    ShowError(dialog, kTextInvalidDeltafile);
    return 0;
  }

  // Nothing of an earlier file may stand in for a chunk this one lacks.
  contents.version = DeltaVersion{};
  contents.header = DeltaHeader{};
  FreeDib(contents.keyFrame);
  contents.keyFramePos = -1;

  const DeltaFileRead result = LoadDeltaContents(file.get(), depths, contents);
  switch (result) {
    case DeltaFileRead::Ok: break;
    case DeltaFileRead::WalkFailed: break;  // the container's failures show no message of their own
    case DeltaFileRead::KeyFrameReadFailed: ShowError(dialog, kTextErrorReading); break;
    case DeltaFileRead::KeyFrameNotBitmap: ShowError(dialog, kTextInvalidDeltafile, MessageIcon::None); break;
    case DeltaFileRead::KeyFrameBadDepth: ShowError(dialog, kTextOnly8Bit); break;
    case DeltaFileRead::KeyFrameNoMemory: ShowError(dialog, kTextCannotAllocateBitmap, MessageIcon::None); break;
    case DeltaFileRead::StreamNoMemory: ShowError(dialog, kTextOutOfMemory); break;
    case DeltaFileRead::DeltaReadFailed: ShowError(dialog, kTextDeltaReadError); break;
    case DeltaFileRead::DeltaDamaged: ShowError(dialog, kTextInvalidDeltafile); break;
    case DeltaFileRead::DeltaBeforeKeyFrame: ShowError(dialog, kTextDeltaBeforeKeyFrame); break;
    case DeltaFileRead::BadDeltaType: ShowError(dialog, kTextBadDeltaType); break;
    case DeltaFileRead::NoKeyFrame: ShowError(dialog, kTextNoKeyFrame); break;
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

int WriteFrameBmp(Host& dialog, const FrameBitmap& bitmap, const std::string& name) {
  const Dib& frame = bitmap.frame;
  FilePtr out(std::fopen(name.c_str(), "wb"));
  if (!out) {
    ShowSystemError(dialog, kTextErrorOpeningOutput, errno);
    return 0;
  }
  std::uint8_t fileHeader[kFileHeaderSize];
  std::uint8_t infoHeader[kInfoHeaderSize];
  DescribeWrittenBitmap(bitmap, fileHeader, infoHeader);
  // The whole file in one checked write, in the parts whose messages tell
  // where a failed write left the file.
  const std::size_t colourBytes = 4 * std::size_t{DibColourCount(DibDepth(frame))};
  const std::size_t rows = frame.stride ? frame.imageSize / frame.stride : 0;
  const std::size_t imageBytes = rows * frame.stride;
  OutputBlock file;
  file.bytes.reserve(sizeof fileHeader + sizeof infoHeader + colourBytes + imageBytes);
  BeginPart(file);
  PutBytes(file, fileHeader, sizeof fileHeader);
  BeginPart(file);
  PutBytes(file, infoHeader, sizeof infoHeader);
  BeginPart(file);
  PutBytes(file, DibColourTable(frame), colourBytes);
  BeginPart(file);
  PutBytes(file, frame.bmp, imageBytes);
  static constexpr const char* kPartMessages[] = {kTextErrorFileHeader, kTextErrorInfoHeader, kTextErrorColors,
                                                  kTextErrorImage};
  std::size_t failedPart = 0;
  if (!WriteBlock(file, out.get(), failedPart)) {
    ShowSystemError(dialog, kPartMessages[failedPart < 4 ? failedPart : 3], errno);
    return 0;
  }
  // Every block was flushed; a failing close still means the file may not
  // hold what was written.
  if (std::fclose(out.release()) != 0) {
    ShowSystemError(dialog, kTextErrorImage, errno);
    return 0;
  }
  return 1;
}

int ApplyFrameDelta(Host& dialog, DeconverterState& state, FrameBitmap& bitmap, unsigned unit,
                    const std::string& name) {
  switch (ApplyDeltaFrame(state.contents.stream, bitmap.frame, unit)) {
    case DeltaApply::FrameDone: return WriteFramePicture(dialog, bitmap, name);
    case DeltaApply::StreamEnd:
      // The records ran out before the frame's terminator: that frame is
      // not written and the run ends normally.
      state.deconverting = false;
      return 1;
    case DeltaApply::BadRecord: break;
  }
  ShowError(dialog, kTextBadDeltaRecord);
  return 0;
}

int RunDeconversion(DeconvHost& dialog, DeconverterState& state, KeyFrameDepths depths) {
  if (state.deconverting) return 0;  // never a second run inside the first

  const DeconvRunFields fields = ReadRunFields(dialog);
  dialog.SetRunControls(false);
  state.deconverting = true;
  dialog.EnableControl(kCancelButton, true);
  state.contents.stream.pos = 0;
  state.frameIndex = fields.from;

  int result = 0;
  {
    FrameBitmap bitmap;  // the key frame lives for this run only
    std::string name;
    if (CheckOutputNames(dialog, fields) && LoadDeltaFile(dialog, state, fields.deltaFileName, bitmap, depths) &&
        BuildOutputName(fields.outputPrefix, fields.nameFormat, state.frameIndex++, name) &&
        WriteFramePicture(dialog, bitmap, name)) {
      dialog.SetStatus("");
      const unsigned unit = DeltaUnitSize(state.contents.header.deltaType);
      result = 1;
      while (state.deconverting) {
        const DeltaStream& stream = state.contents.stream;
        if (stream.pos >= stream.fill) {
          state.deconverting = false;
          break;
        }
        // One waiting message a frame keeps Cancel, Close and repainting
        // live; their handlers only clear the flag, tested above, so the
        // frame of this pass is still written.
        dialog.PumpMessage();
        if (state.frameIndex > fields.to) {
          state.deconverting = false;
          break;
        }
        if (!BuildOutputName(fields.outputPrefix, fields.nameFormat, state.frameIndex, name)) {
          ShowError(dialog, kTextNameTooLong);
          result = 0;
          break;
        }
        ++state.frameIndex;
        dialog.SetStatus(name);
        if (unit == 0) {
          ShowError(dialog, kTextBadDeltaType);
          result = 0;
          break;
        }
        if (!ApplyFrameDelta(dialog, state, bitmap, unit, name)) {
          result = 0;
          break;
        }
      }
    }
    FreeDib(bitmap.frame);
  }

  state.deconverting = false;
  dialog.SetStatus(kStatusEnd);
  dialog.SetRunControls(true);
  dialog.EnableControl(kCancelButton, false);
  return result;
}

void CancelDeconversion(DeconvHost& dialog, DeconverterState& state) {
  if (!state.deconverting) return;
  const int answer =
      dialog.ShowMessage({kTextCancelQuestion, kDeconverterTitle, MessageIcon::Question, MessageButtons::YesNo});
  if (answer == AnswerYes) {
    state.deconverting = false;
    dialog.SetStatus(kStatusCancelled);
  }
}

void CloseDeconverter(DeconvHost& dialog, DeconverterState& state) {
  if (state.deconverting) {
    const int answer =
        dialog.ShowMessage({kTextCancelQuestion, kDeconverterTitle, MessageIcon::Question, MessageButtons::YesNo});
    if (answer == AnswerNo) return;
  }
  state.deconverting = false;
  dialog.EndDialog(0);
}
