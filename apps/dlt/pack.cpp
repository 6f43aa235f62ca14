// dlt pack: the conversion run of the converter on the terminal. The command
// fills the run's parameters from its options, answers the run's questions
// (the overwrite question by --overwrite, a full disk with Cancel), prints
// its messages as lines and its frames on the progress line, and drives it
// one picture a step, so an interrupt cancels it between pictures. The run
// ends the sequence, writes the closing delta and removes a failed output
// exactly as it does under the converter's dialog.
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/dlt/command_line.h"
#include "apps/dlt/dlt_commands.h"
#include "apps/dlt/interrupt.h"
#include "apps/dlt/pack_observer.h"
#include "apps/dlt/sequence_names.h"
#include "apps/dlt/terminal_host.h"
#include "convert/conversion_run.h"
#include "convert/converter_state.h"

namespace {

const CommandSpec kPackSpec = {
    "pack",
    "pack [OPTIONS] PREFIX|PATTERN|PICTURE... OUTPUT",
    "Converts the numbered pictures PREFIX + FMT(N), for N from --from to --to, into\n"
    "the delta file OUTPUT (or an Autodesk FLI or FLC file with --type fli or flc).\n"
    "The sequence ends at the first missing picture (one line says where; none\n"
    "with --quiet); a file always ends with the closing delta or ring frame back\n"
    "to the first frame. A range with --to below --from runs downward.\n"
    "The pictures may also be named by one PATTERN with a printf-style number\n"
    "(shots/frame_%04d.png), which starts at the first of 0 to 4 that is there\n"
    "unless --from says, or by the pictures themselves (shots/frame_*.png), taken\n"
    "in name order, numbers by value; they must be one numbered run.\n"
    "FLI files are 320 x 200, FLC files of any size; both hold 8-bit frames:\n"
    "true-colour pictures get one palette of 256 colours made for the whole\n"
    "sequence (from an even sample of a long one), each picture taking its\n"
    "nearest colours or, with --dither fs, dithered; --colours 256 does the same\n"
    "for a delta file. A sequence of at most 256 colours keeps them.\n",
    {{"type", true, 't', "T", "byte, word or dword deltas, fli or flc (default dword)"},
     {"fps", true, 'r', "N", "frames a second of an FLI (1/70 s) or FLC (ms) file"},
     {"colours", true, 0, "N", "256: true-colour pictures into an 8-bit delta file"},
     kDitherOption,
     {"format", true, 0, "FMT", "name format, one integer conversion (default %03d.PIC)"},
     {"from", true, 0, "N", "number of the first picture (default 0)"},
     {"to", true, 0, "N", "number of the last picture (default 1000000)"},
     {"jobs", true, 'j', "N", "threads that load pictures ahead (default: the cores)"},
     {"targa-origin", true, 0, "O", "Targa rows: file (as the header says, default) or top"},
     {"overwrite", false, 'o', "", "replace OUTPUT when it exists"},
     {"quiet", false, 'q', "", "no progress line"}},
    {"PREFIX", "OUTPUT"},
    true,
};

// More loaders than this only hold more pictures in memory.
constexpr long long kMaxJobs = 256;

// A pack takes and frees blocks of the same few sizes for every picture
// (the file's bytes, the picture, its frame). Left to itself the C library
// maps each large block anew, hands it back when it is freed, and keeps a
// pool for every loader thread: each page of every block is faulted in again
// (half the processor time of a pack of full-HD pictures) and the pools
// drift apart over a long sequence. One pool for all threads, blocks up to
// 32 MiB taken from it, and up to 64 MiB of freed memory kept for the next
// picture: the pages are reused and the peak stays what the pictures on the
// way need, however long the sequence.
void KeepPictureMemory() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace

int PackCommand(const std::vector<std::string>& args) {
  ParsedCommand parsed;
  std::string error;
  if (!ParseCommand(kPackSpec, args, parsed, error)) return UsageError(kPackSpec, error);
  if (parsed.help) return PrintCommandHelp(kPackSpec);

  std::string prefix = parsed.operands[0];
  const std::string& output = parsed.operands.back();
  std::string format = parsed.values.count("format") ? parsed.values["format"] : "%03d.PIC";

  OutputKind outputKind = OutputKind::DWordDelta;
  if (parsed.values.count("type")) {
    outputKind = OutputKind::None;
    for (const OutputKindEntry& kind : OutputKinds())
      if (parsed.values["type"] == kind.commandName) outputKind = kind.kind;
    if (outputKind == OutputKind::None)
      return UsageError(kPackSpec, "--type must be byte, word, dword, fli or flc, not '" + parsed.values["type"] + "'");
  }
  double fps = 0;
  if (parsed.values.count("fps") && !ParseFrameRate(parsed.values["fps"], fps))
    return UsageError(kPackSpec, "--fps needs frames a second from 0.01 to 1000, not '" + parsed.values["fps"] + "'");
  if (parsed.values.count("colours") && parsed.values["colours"] != "256")
    return UsageError(kPackSpec, "--colours must be 256, not '" + parsed.values["colours"] + "'");
  Dithering dithering = Dithering::None;
  if (parsed.values.count("dither") && !ParseDithering(parsed.values["dither"], dithering))
    return UsageError(kPackSpec, "--dither must be none or fs, not '" + parsed.values["dither"] + "'");
  // The numbers the converter's fields can hold.
  long long from = 0, to = 1000000;
  if (parsed.values.count("from") && !ParseInteger(parsed.values["from"], -99999999, 999999999, from))
    return UsageError(kPackSpec, "--from needs a whole number, not '" + parsed.values["from"] + "'");
  if (parsed.values.count("to") && !ParseInteger(parsed.values["to"], -99999999, 999999999, to))
    return UsageError(kPackSpec, "--to needs a whole number, not '" + parsed.values["to"] + "'");
  // The sequence as one pattern or as its pictures, when no --format says
  // that the first operand is a prefix.
  const std::vector<std::string> named(parsed.operands.begin(), parsed.operands.end() - 1);
  struct stat info;
  const bool list = named.size() > 1 || (stat(named[0].c_str(), &info) == 0 && S_ISREG(info.st_mode));
  NumberedRun sequence;
  const bool pattern = !list && SplitNamePattern(named[0], sequence);
  if ((list || pattern) && parsed.values.count("format"))
    return UsageError(kPackSpec, "--format goes with PREFIX, not with a pattern or a list of pictures");
  if (list) {
    if (parsed.values.count("from") || parsed.values.count("to"))
      return UsageError(kPackSpec, "--from and --to go with PREFIX or a pattern, not with a list of pictures");
    if (!RunFromNames(named, sequence, error)) return UsageError(kPackSpec, error);
    from = *sequence.first;
    to = *sequence.last;
  } else if (pattern && !parsed.values.count("from")) {
    const std::optional<long long> first = FindFirstNumber(sequence);
    if (!first) {
      std::fprintf(stderr, "dlt pack: %s: no picture numbered 0 to 4 (--from gives the first number)\n",
                   named[0].c_str());
      return kExitFailure;
    }
    from = *first;
  }
  if (list || pattern) {
    prefix = sequence.prefix;
    format = sequence.format;
  }
  // The file is the same whatever the number of loaders; a farm that runs
  // many packs at once gives each fewer.
  long long jobs = std::max(1u, std::thread::hardware_concurrency());
  if (parsed.values.count("jobs") && !ParseInteger(parsed.values["jobs"], 1, kMaxJobs, jobs))
    return UsageError(kPackSpec, "--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs) + ", not '" +
                                     parsed.values["jobs"] + "'");
  TargaOrigin targaOrigin = TargaOrigin::File;
  if (parsed.values.count("targa-origin")) {
    if (parsed.values["targa-origin"] == "top")
      targaOrigin = TargaOrigin::Top;
    else if (parsed.values["targa-origin"] != "file")
      return UsageError(kPackSpec, "--targa-origin must be file or top, not '" + parsed.values["targa-origin"] + "'");
  }
  // The converter takes at most this many characters of a name; a longer
  // one would silently name another file.
  const std::size_t longest = static_cast<std::size_t>(kConverterNameLength);
  if (prefix.size() > longest) return UsageError(kPackSpec, "PREFIX is too long");
  if (output.size() > longest) return UsageError(kPackSpec, "OUTPUT is too long");
  if (format.size() > longest) return UsageError(kPackSpec, "--format is too long");
  if (output.empty()) return UsageError(kPackSpec, "OUTPUT is empty");

  ConversionParameters parameters;
  parameters.picturePrefix = prefix;
  parameters.nameFormat = format;
  parameters.firstIndex = static_cast<int>(from);
  parameters.lastIndex = static_cast<int>(to);
  parameters.outputName = output;
  parameters.outputKind = outputKind;
  parameters.jobs = static_cast<int>(jobs);
  parameters.framesPerSecond = fps;
  parameters.paletteForTrueColour = parsed.values.count("colours") != 0;
  parameters.dithering = dithering;
  parameters.pictureLoad.targaOrigin = targaOrigin;

  TerminalHost terminal("dlt pack", parsed.flags.count("quiet") != 0);
  PackObserver observer(terminal, output, parsed.flags.count("overwrite") != 0, parsed.flags.count("quiet") != 0);
  KeepPictureMemory();
  ConverterState run;
  // An interrupt acts as the dialog's Cancel: the run stops after the
  // picture it is given next, keeps the frames written so far and fails.
  InstallInterruptHandler();
  if (StartConversion(parameters, observer, run)) {
    do {
      if (InterruptRequested() && run.running) RequestCancel(run);
    } while (StepConversion(observer, run));
  }
  FinishProgress(terminal.Progress());

  if (observer.RefusedOverwrite()) {
    std::fprintf(stderr, "dlt pack: %s exists; use --overwrite to replace it\n", output.c_str());
  } else if (InterruptRequested()) {
    std::fprintf(stderr, "dlt pack: interrupted; %s holds the frames written so far, ended by the closing delta\n",
                 output.c_str());
  }
  return run.failed ? kExitFailure : kExitSuccess;
}
