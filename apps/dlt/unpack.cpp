// dlt unpack: the deconversion run of the deconverter on the terminal, and
// the same numbered BMP (or PNG) output for FLI and FLC files, decoded frame
// by frame by the player's decoder.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/dlt/command_line.h"
#include "apps/dlt/delta_facts.h"
#include "apps/dlt/dlt_commands.h"
#include "apps/dlt/fli_facts.h"
#include "apps/dlt/interrupt.h"
#include "apps/dlt/terminal_host.h"
#include "deconvert/deconversion.h"
#include "resio/byte_reader.h"
#include "resio/checked_write.h"
#include "resio/fli_reader.h"

namespace {

const CommandSpec kUnpackSpec = {
    "unpack",
    "unpack [OPTIONS] FILE PREFIX",
    "Splits the delta, FLI or FLC file FILE into numbered BMP pictures named PREFIX\n"
    "followed by the name format expanded with the frame number: the key frame\n"
    "first, then every frame after it, the closing delta included. Delta files\n"
    "with key frames of 1, 4, 8 and 24 bits per pixel give BMP files of that depth;\n"
    "FLI and FLC files give 8-bit BMP files, the ring frame included. Existing BMP\n"
    "pictures are replaced.\n"
    "A name format ending in .png (any case) gives PNG pictures instead: palette\n"
    "pictures with the frame's exact colours for 1, 4 and 8 bits, RGB pictures for\n"
    "24 bits; when one of them exists, nothing is written without --overwrite.\n",
    {{"format", true, 0, "FMT", "name format with one integer conversion (default %03d.PIC)"},
     {"from", true, 0, "N", "number of the first picture (default 0)"},
     {"to", true, 0, "N", "number after which no picture is written (default 1000000)"},
     {"overwrite", false, 'o', "", "replace existing PNG pictures"},
     {"quiet", false, 'q', "", "no progress line"}},
    {"FILE", "PREFIX"},
};

// The deconverter's dialog as the run sees it, on the terminal: the controls
// that a dialog would enable and the end of the dialog mean nothing here.
class TerminalDeconvHost : public DeconvHost {
 public:
  explicit TerminalDeconvHost(TerminalHost& terminal) : terminal_(terminal) {}
  int ShowMessage(const MessageRequest& request) override { return terminal_.ShowMessage(request); }
  void SetStatus(const std::string& text) override { terminal_.SetStatus(text); }
  bool PumpMessage() override { return terminal_.PumpMessage(); }
  std::string ReadField(int control, int maxLength) override { return terminal_.ReadField(control, maxLength); }
  void SetRunControls(bool) override {}
  void EnableControl(int, bool) override {}
  void EndDialog(int) override {}

 private:
  TerminalHost& terminal_;
};

// The number of pictures the file gives, as far as dlt info reads it: the
// key frame and every delta chunk, or every frame of an FLI or FLC file.
// 0 when the file cannot be read that far (the run then says why).
long long PictureCount(const std::string& fileName, bool delta) {
  FilePtr file(std::fopen(fileName.c_str(), "rb"));
  if (!file) return 0;
  if (delta) {
    DeltaFacts facts;
    if (!InspectDeltaFile(file.get(), facts)) return 0;
    return 1 + static_cast<long long>(facts.deltas.size());
  }
  TerminalHost quiet("dlt unpack", true);
  quiet.Collect(true);
  FliFacts facts;
  if (!InspectFliFile(file.get(), quiet, facts, false)) return 0;
  return static_cast<long long>(facts.frameList.size());
}

// The first PNG picture of the run that exists already, or "".
std::string ExistingPngPicture(const std::string& fileName, bool delta, const std::string& prefix,
                               const std::string& format, long long from, long long to) {
  std::string name;
  if (!CheckNameFormat(format) || !BuildOutputName(prefix, format, static_cast<int>(from), name) ||
      !NamesPngPicture(name)) {
    return "";
  }
  const long long count = PictureCount(fileName, delta);
  for (long long number = from; number < from + count && number <= to; ++number) {
    struct stat info;
    if (BuildOutputName(prefix, format, static_cast<int>(number), name) && stat(name.c_str(), &info) == 0) return name;
  }
  return "";
}

long long FileSize(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

void ShowDeconverterError(Host& dialog, const std::string& text, int systemError = 0) {
  MessageRequest request{text, kDeconverterTitle, MessageIcon::Error, MessageButtons::Ok};
  request.systemError = systemError;
  dialog.ShowMessage(request);
}

// An FLI or FLC file: the first frame as the player's reader decodes it,
// then every later frame, the ring frame included, decoded in place by the
// player's decoder and written by the deconverter's BMP writer, numbered as
// the deconversion run numbers its pictures.
int UnpackFli(DeconvHost& dialog, const std::string& fileName, const std::string& prefix, const std::string& format,
              int from, int to, const bool& cancelled) {
  if (!CheckNameFormat(format)) {
    ShowDeconverterError(dialog, kTextBadNameFormat);
    return 0;
  }
  FilePtr file(std::fopen(fileName.c_str(), "rb"));
  if (!file) {
    ShowDeconverterError(dialog, kTextCannotOpen, errno);
    return 0;
  }
  // A frame size the player does not take is refused before the reader
  // allocates anything, with where the file states it.
  std::uint8_t head[kFliHeaderSize];
  const bool whole = std::fread(head, 1, sizeof head, file.get()) == sizeof head;
  std::rewind(file.get());
  const std::uint16_t magic = whole ? LoadU16LE(head + 4) : 0;
  if ((magic == kFliMagic || magic == kFlcMagic) &&
      !FliSizeTaken(magic, LoadU16LE(head + kFliSizeOffset), LoadU16LE(head + kFliSizeOffset + 2))) {
    ShowDeconverterError(dialog, fileName + ": offset " + std::to_string(kFliSizeOffset) + ": " + kFliSizeError);
    return 0;
  }
  FliAnimation state;
  if (!ReadFli(&dialog, file.get(), state)) return 0;
  file.reset();
  const std::int64_t streamStart = FileSize(fileName) - static_cast<std::int64_t>(state.frames.fill);

  FrameBitmap bitmap;
  bitmap.fileHeader[0] = 'B';
  bitmap.fileHeader[1] = 'M';
  bitmap.frame = std::move(*state.dib);
  state.dib.reset();

  int frameIndex = from;
  std::string name;
  if (!BuildOutputName(prefix, format, frameIndex++, name)) {
    ShowDeconverterError(dialog, kTextNameTooLong);
    return 0;
  }
  if (!WriteFramePicture(dialog, bitmap, name)) return 0;
  DirtyRect dirty;
  SetEmptyDirtyRect(dirty, bitmap.frame);
  while (state.frames.pos < state.frames.fill && frameIndex <= to) {
    dialog.PumpMessage();
    if (cancelled) break;
    if (!BuildOutputName(prefix, format, frameIndex++, name)) {
      ShowDeconverterError(dialog, kTextNameTooLong);
      return 0;
    }
    dialog.SetStatus(name);
    const std::int64_t offset = streamStart + static_cast<std::int64_t>(state.frames.pos);
    if (!DecodeFliFrame(bitmap.frame, state.frames, dirty)) {
      ShowDeconverterError(dialog, "The frame at offset " + std::to_string(offset) + " cannot be decoded");
      return 0;
    }
    if (!WriteFramePicture(dialog, bitmap, name)) return 0;
  }
  return 1;
}

}  // namespace

int UnpackCommand(const std::vector<std::string>& args) {
  ParsedCommand parsed;
  std::string error;
  if (!ParseCommand(kUnpackSpec, args, parsed, error)) return UsageError(kUnpackSpec, error);
  if (parsed.help) return PrintCommandHelp(kUnpackSpec);

  const std::string& deltaFile = parsed.operands[0];
  const std::string& prefix = parsed.operands[1];
  std::string format = parsed.values.count("format") ? parsed.values["format"] : kDefaultNameFormat;
  long long from = 0, to = 1000000;
  if (parsed.values.count("from") && !ParseInteger(parsed.values["from"], -99999999, 999999999, from))
    return UsageError(kUnpackSpec, "--from needs a whole number, not '" + parsed.values["from"] + "'");
  if (parsed.values.count("to") && !ParseInteger(parsed.values["to"], -99999999, 999999999, to))
    return UsageError(kUnpackSpec, "--to needs a whole number, not '" + parsed.values["to"] + "'");
  if (deltaFile.size() > static_cast<std::size_t>(kDeconvNameLength))
    return UsageError(kUnpackSpec, "DELTAFILE is longer than 259 characters");
  if (prefix.size() > static_cast<std::size_t>(kDeconvNameLength))
    return UsageError(kUnpackSpec, "PREFIX is longer than 259 characters");
  if (format.size() > static_cast<std::size_t>(kDeconvNameLength))
    return UsageError(kUnpackSpec, "--format is longer than 259 characters");

  // The deconversion run takes delta files, as the deconverter tells them
  // by their first four bytes; anything else is an FLI or FLC file for the
  // player's reader, which refuses what is neither.
  bool delta = true;  // when it cannot be opened, the run shows why
  if (FilePtr probe{std::fopen(deltaFile.c_str(), "rb")}) delta = StartsAsDeltaFile(probe.get());
  if (!parsed.flags.count("overwrite")) {
    const std::string existing = ExistingPngPicture(deltaFile, delta, prefix, format, from, to);
    if (!existing.empty()) {
      std::fprintf(stderr, "dlt unpack: %s exists; use --overwrite to replace it\n", existing.c_str());
      return kExitFailure;
    }
  }

  TerminalHost terminal("dlt unpack", parsed.flags.count("quiet") != 0);
  terminal.SetField(kDeltafileField, deltaFile);
  terminal.SetField(kPictureField, prefix);
  terminal.SetField(kFormatField, format);
  terminal.SetField(kFromField, std::to_string(from));
  terminal.SetField(kToField, std::to_string(to));

  // Every status text but the end names the picture about to be written;
  // the one before it is complete by then.
  long long frames = 0, bytes = 0;
  std::string previous;
  terminal.OnStatus([&](const std::string& text) {
    if (text.empty() || text == kStatusEnd || text == kStatusCancelled) return;
    if (!terminal.Progress().enabled) return;
    if (!previous.empty()) bytes += FileSize(previous);
    previous = text;
    ++frames;
    UpdateProgress(terminal.Progress(), frames, bytes);
  });
  // An interrupt cancels as the Cancel button does, its question answered Yes.
  TerminalDeconvHost dialog(terminal);
  DeconverterState run;
  terminal.AnswerYesTo(kTextCancelQuestion);
  InstallInterruptHandler();
  bool cancelled = false;
  terminal.OnPump([&] {
    if (InterruptRequested() && !cancelled) {
      cancelled = true;
      CancelDeconversion(dialog, run);
    }
  });

  int result = 0;
  if (delta) {
    result = RunDeconversion(dialog, run, KeyFrameDepths::PlayerDepths);
  } else {
    result = UnpackFli(dialog, deltaFile, prefix, format, static_cast<int>(from), static_cast<int>(to), cancelled);
    dialog.SetStatus(kStatusEnd);
  }
  if (!previous.empty()) bytes += FileSize(previous);
  UpdateProgress(terminal.Progress(), frames, bytes);
  if (cancelled) {
    std::fprintf(stderr, "dlt unpack: interrupted\n");
    return kExitFailure;
  }
  return result ? kExitSuccess : kExitFailure;
}
