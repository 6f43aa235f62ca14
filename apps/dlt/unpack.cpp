// dlt unpack: the deconversion run of the deconverter on the terminal, and
// the same numbered BMP (or PNG) output for FLI and FLC files, decoded frame
// by frame by the player's decoder.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/dlt/animation_frames.h"
#include "apps/dlt/command_line.h"
#include "apps/dlt/delta_facts.h"
#include "apps/dlt/dlt_commands.h"
#include "apps/dlt/file_messages.h"
#include "apps/dlt/fli_facts.h"
#include "apps/dlt/interrupt.h"
#include "apps/dlt/terminal_host.h"
#include "deconvert/deconversion.h"
#include "deconvert/deconverter_commands.h"
#include "deconvert/frame_files.h"
#include "exec/fs_services.h"
#include "resio/byte_reader.h"
#include "resio/checked_write.h"
#include "resio/fli_reader.h"

namespace {

constexpr const char* kCommand = "dlt unpack";

// dlt unpack writes BMP data under names that say so.
constexpr const char* kUnpackNameFormat = "%03d.bmp";

// The frames taken out: first to last, counted from 0.
struct FrameRange {
  int first = 0;
  int last = DeconvParameters::kEveryFrame;
};

// "A-B", "A-" (to the end) or "A" (one frame).
bool ParseFrameRange(const std::string& text, FrameRange& range) {
  const std::size_t dash = text.find('-');
  long long first = 0, last = DeconvParameters::kEveryFrame;
  if (!ParseInteger(text.substr(0, dash), 0, DeconvParameters::kEveryFrame, first)) return false;
  if (dash == std::string::npos) {
    last = first;
  } else if (dash + 1 < text.size() && !ParseInteger(text.substr(dash + 1), 0, DeconvParameters::kEveryFrame, last)) {
    return false;
  }
  if (last < first) return false;
  range = {static_cast<int>(first), static_cast<int>(last)};
  return true;
}

const CommandSpec kUnpackSpec = {
    "unpack",
    "unpack [OPTIONS] FILE PREFIX",
    "Splits the delta, FLI or FLC file FILE into numbered BMP pictures named PREFIX\n"
    "followed by the name format expanded with a number that counts from --from:\n"
    "the frames that were packed, the first one first. The closing delta of a delta\n"
    "file and the ring frame of an FLI or FLC file, which only lead back to the\n"
    "first frame, are left out (--closing writes their picture too). Delta files\n"
    "with key frames of 1, 4, 8 and 24 bits per pixel give BMP files of that depth;\n"
    "FLI and FLC files give 8-bit BMP files. Existing BMP pictures are replaced.\n"
    "A name format ending in .png (any case) gives PNG pictures instead: palette\n"
    "pictures with the frame's exact colours for 1, 4 and 8 bits, RGB pictures for\n"
    "24 bits; when one of them exists, nothing is written without --overwrite.\n",
    {{"format", true, 0, "FMT", "name format with one integer conversion (default %03d.bmp)"},
     {"frames", true, 0, "A-B", "take out frames A to B only (from 0, as dlt info counts)"},
     {"closing", false, 0, "", "also write the closing delta's or ring frame's picture"},
     {"from", true, 0, "N", "number of the first picture (default 0)"},
     {"to", true, 0, "N", "number after which no picture is written (default 1000000)"},
     {"overwrite", false, 'o', "", "replace existing PNG pictures"},
     {"quiet", false, 'q', "", "no progress line"}},
    {"FILE", "PREFIX"},
};

// The run's observer on the terminal: messages become lines on standard
// error, the pictures written feed the progress line, a full disk gives up
// the write (no one is there to free space).
// A failure of the file read or of a picture written names that file, in
// the one wording of every command (apps/dlt/file_messages.h).
class TerminalDeconvObserver : public DeconvObserver {
 public:
  // `input` is the file unpacked, `firstPicture` the name of the first
  // picture the run writes.
  TerminalDeconvObserver(TerminalHost& terminal, std::string input, std::string firstPicture)
      : terminal_(terminal), input_(std::move(input)), picture_(std::move(firstPicture)) {}
  void FrameBegun(const std::string& name) override { picture_ = name; }
  void FrameWritten(const DeconvProgress& progress) override {
    UpdateProgress(terminal_.Progress(), progress.frames, progress.bytes);
  }
  // No one is there to make room: the failed write's line says what happened.
  bool RetryAfterDiskFull() override { return false; }
  void Message(const DeconvMessage& message) override {
    switch (message.trouble) {
      case DeconvTrouble::CannotOpenInput: SayCannotOpen(kCommand, input_, message.systemError); return;
      case DeconvTrouble::DamagedInput: SayDamagedInput(message.text); return;
      case DeconvTrouble::CannotCreatePicture:
        SayFileFailure(kCommand, picture_, "cannot create: " + SystemReason(message));
        return;
      case DeconvTrouble::CannotWritePicture:
        SayFileFailure(kCommand, picture_, "cannot write: " + SystemReason(message));
        return;
      case DeconvTrouble::Other: break;
    }
    terminal_.ShowMessage(DeconverterMessageBox(message));
  }
  void RunEnded(int) override {}

 private:
  // Where the delta file is bad, as dlt verify finds it; the run's own
  // words where the file passes that check.
  void SayDamagedInput(const std::string& text) {
    DeltaFacts facts;
    if (FilePtr file{OpenRegularFile(input_, "rb")}) InspectDeltaFile(file.get(), facts);
    if (facts.problem.found) {
      SayFileProblem(kCommand, input_, facts.problem);
    } else {
      SayFileFailure(kCommand, input_, text);
    }
  }
  static std::string SystemReason(const DeconvMessage& message) {
    return message.systemError ? std::strerror(message.systemError) : message.text;
  }

  TerminalHost& terminal_;
  std::string input_;
  std::string picture_;
};

// The number of pictures the file gives, as far as dlt info reads it: the
// key frame and every delta chunk, or every frame of an FLI or FLC file.
// 0 when the file cannot be read that far (the run then says why).
long long PictureCount(const std::string& fileName, bool delta) {
  FilePtr file(OpenRegularFile(fileName, "rb"));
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

// The first PNG picture of the run that exists already, or "": the names of
// the frames taken out (the closing one's too: whether the last delta is
// the closing delta shows only once it is decoded).
std::string ExistingPngPicture(const std::string& fileName, bool delta, const std::string& prefix,
                               const std::string& format, long long from, long long to, const FrameRange& range) {
  std::string name;
  if (!CheckNameFormat(format) || !BuildOutputName(prefix, format, static_cast<int>(from), name) ||
      !NamesPngPicture(name)) {
    return "";
  }
  const long long count =
      std::min<long long>(PictureCount(fileName, delta), static_cast<long long>(range.last) + 1) - range.first;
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

void TellError(DeconvObserver& observer, const std::string& text, int systemError = 0,
               DeconvTrouble trouble = DeconvTrouble::Other) {
  observer.Message({text, systemError, DeconvMessageKind::Error, trouble});
}

// An FLI or FLC file: the first frame as the player's reader decodes it,
// then every later frame, the ring frame included, decoded in place by the
// player's decoder and written by the deconverter's BMP writer, numbered as
// the deconversion run numbers its pictures.
int UnpackFli(DeconvObserver& observer, const std::string& fileName, const std::string& prefix,
              const std::string& format, int from, int to, const FrameRange& range, bool closing, bool& cancelled) {
  if (!CheckNameFormat(format)) {
    TellError(observer, kTextBadNameFormat);
    return 0;
  }
  FilePtr file(OpenRegularFile(fileName, "rb"));
  if (!file) {
    TellError(observer, kTextCannotOpen, errno, DeconvTrouble::CannotOpenInput);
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
    SayFileProblem(kCommand, fileName, {true, kFliSizeOffset, kFliSizeError});
    return 0;
  }
  FliAnimation state;
  TerminalHost reader(kCommand, true);
  reader.Collect(true);
  if (!ReadFli(&reader, file.get(), state)) return SayUnreadableFli(kCommand, fileName, file.get(), reader);
  file.reset();
  const std::int64_t streamStart = FileSize(fileName) - static_cast<std::int64_t>(state.frames.fill);

  // The pictures are written as the run writes its frames.
  DeconverterState pictures;
  FrameBitmap& bitmap = pictures.bitmap;
  bitmap.fileHeader[0] = 'B';
  bitmap.fileHeader[1] = 'M';
  bitmap.frame = std::move(*state.dib);
  state.dib.reset();

  int frameIndex = from;
  std::string name;
  if (range.first == 0) {
    if (!BuildOutputName(prefix, format, frameIndex++, name)) {
      TellError(observer, kTextNameTooLong);
      return 0;
    }
    if (!WriteFrame(observer, pictures, name)) return 0;
  }
  DirtyRect dirty;
  SetEmptyDirtyRect(dirty, bitmap.frame);
  for (int number = 1; number <= range.last && state.frames.pos < state.frames.fill && frameIndex <= to; ++number) {
    if (InterruptRequested()) {
      cancelled = true;
      break;
    }
    const std::int64_t offset = streamStart + static_cast<std::int64_t>(state.frames.pos);
    if (!DecodeFliFrame(bitmap.frame, state.frames, dirty)) {
      SayFileProblem(
          kCommand, fileName,
          {true, offset, "frame cannot be decoded: a chunk of unknown type or one running outside its frame"});
      return 0;
    }
    // The ring frame, the last one, leads back to the first frame.
    const Dib& frame = bitmap.frame;
    if (!closing && state.frames.pos >= state.frames.fill && state.firstFrame.size() == frame.blockSize &&
        std::memcmp(state.firstFrame.data(), frame.bmi.get(), frame.blockSize) == 0)
      break;
    if (number < range.first) continue;
    if (!BuildOutputName(prefix, format, frameIndex++, name)) {
      TellError(observer, kTextNameTooLong);
      return 0;
    }
    if (!WriteFrame(observer, pictures, name)) return 0;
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
  std::string format = parsed.values.count("format") ? parsed.values["format"] : kUnpackNameFormat;
  FrameRange range;
  if (parsed.values.count("frames") && !ParseFrameRange(parsed.values["frames"], range))
    return UsageError(kUnpackSpec, "--frames needs A-B, A- or A with A <= B, not '" + parsed.values["frames"] + "'");
  const bool closing = parsed.flags.count("closing") != 0;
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
  if (FilePtr probe{OpenRegularFile(deltaFile, "rb")}) delta = StartsAsDeltaFile(probe.get());
  if (!parsed.flags.count("overwrite")) {
    const std::string existing = ExistingPngPicture(deltaFile, delta, prefix, format, from, to, range);
    if (!existing.empty()) {
      std::fprintf(stderr, "dlt unpack: %s exists; use --overwrite to replace it\n", existing.c_str());
      return kExitFailure;
    }
  }

  TerminalHost terminal("dlt unpack", parsed.flags.count("quiet") != 0);
  std::string firstPicture;
  if (CheckNameFormat(format)) BuildOutputName(prefix, format, static_cast<int>(from), firstPicture);
  TerminalDeconvObserver observer(terminal, deltaFile, firstPicture);
  // An interrupt stops the run as a Cancel confirmed in the dialog does:
  // the frame under way is still written.
  InstallInterruptHandler();
  bool cancelled = false;
  int result = 0;
  if (delta) {
    DeconvParameters parameters;
    parameters.deltaFileName = deltaFile;
    parameters.outputPrefix = prefix;
    parameters.nameFormat = format;
    parameters.from = static_cast<int>(from);
    parameters.to = static_cast<int>(to);
    parameters.depths = KeyFrameDepths::PlayerDepths;
    parameters.firstFrame = range.first;
    parameters.lastFrame = range.last;
    parameters.closingFrame = closing;
    DeconverterState run;
    StartDeconversion(run, parameters);
    while (DeconversionStep(observer, run)) {
      if (InterruptRequested() && !cancelled) {
        cancelled = true;
        StopDeconversion(run);
      }
    }
    result = run.result;
  } else {
    result = UnpackFli(observer, deltaFile, prefix, format, static_cast<int>(from), static_cast<int>(to), range,
                       closing, cancelled);
  }
  if (cancelled) {
    std::fprintf(stderr, "dlt unpack: interrupted\n");
    return kExitFailure;
  }
  return result ? kExitSuccess : kExitFailure;
}
