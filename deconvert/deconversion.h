// The deconversion engine: reads a delta file, applies its deltas to the
// key frame in place and writes every frame as a numbered BMP (or PNG) file
// (deconvert/frame_files.h). A run is a parameter record, an observer that
// hears of every frame, message and its end, and a step that writes one frame;
// its program (the deconverter's dialog, dlt unpack, a test or a benchmark)
// calls the steps, from its event loop or one after the other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "deconvert/frame_files.h"
#include "resio/checked_write.h"
#include "resio/delta_file.h"

// The deconverter's program title: the caption of its dialog and of all its
// message boxes.
inline constexpr const char* kDeconverterTitle = "Rider Erireveduro";
inline constexpr const char* kDefaultNameFormat = "%03d.PIC";

// Message texts of the run.
inline constexpr const char* kTextCannotOpen = "Cannot open deltafile";
inline constexpr const char* kTextErrorReading = "Error reading deltafile";
inline constexpr const char* kTextInvalidDeltafile = "Invalid deltafile";
inline constexpr const char* kTextOnly8Bit = "Currently only 8 bit delta supported";
inline constexpr const char* kTextCannotAllocateBitmap = "Cannot allocate bitmap";
inline constexpr const char* kTextOutOfMemory = "Out of memory";
inline constexpr const char* kTextDeltaReadError = "Deltafile read error";
inline constexpr const char* kTextErrorOpeningOutput = "Error opening output file";
inline constexpr const char* kTextErrorFileHeader = "Error writing file header";
inline constexpr const char* kTextErrorInfoHeader = "Error writing info header";
inline constexpr const char* kTextErrorColors = "Error writing colors";
inline constexpr const char* kTextErrorImage = "Error writing image";
// Refusals of damaged files and of names the run cannot build safely.
inline constexpr const char* kTextNoKeyFrame = "Deltafile holds no key frame";
inline constexpr const char* kTextDeltaBeforeKeyFrame = "Deltafile holds a delta before its key frame";
inline constexpr const char* kTextBadDeltaType = "Unknown delta type in deltafile";
inline constexpr const char* kTextBadDeltaRecord = "Delta record outside the picture";
inline constexpr const char* kTextBadNameFormat =
    "Invalid name format: it must hold one integer conversion such as %03d and at most 17 characters";
inline constexpr const char* kTextNameTooLong = "Output file name too long";

// Longest texts the run takes for the delta file, the prefix and the name
// format (as the dialog's fields give them, the From and To numbers from
// their first 9 characters), the longest name format and the longest output
// name (each without its terminator).
inline constexpr int kDeconvNameLength = 259;
inline constexpr int kNumericFieldLength = 9;
inline constexpr std::size_t kMaxNameFormat = 17;
inline constexpr std::size_t kMaxOutputName = 259;

// What a run is to do.
struct DeconvParameters {
  std::string deltaFileName;
  std::string outputPrefix;  // put in front of every output name
  std::string nameFormat = kDefaultNameFormat;
  int from = 0;      // the number of the key frame's picture
  int to = 1000000;  // no picture after this number is written (the key frame always is)
  // The deconverter takes 8-bit key frames only; dlt unpack also takes the
  // player's depths (1, 4 and 24 bits), whose frames are written as picture
  // files of their own depth.
  KeyFrameDepths depths = KeyFrameDepths::EightBitOnly;
  // dlt unpack takes a range of frames out, counted from 0 (the key frame)
  // as the file holds them: those before firstFrame are decoded but not
  // written, none after lastFrame is decoded. The deconverter writes all.
  int firstFrame = 0;
  int lastFrame = kEveryFrame;
  // Whether the picture of the closing delta (the last delta, when it turns
  // the frames back into the key frame) is written as well: the deconverter
  // writes it, dlt unpack only when asked to.
  bool closingFrame = true;
  static constexpr int kEveryFrame = 0x7FFFFFFF;
};

// A message of the run: an error, or a plain notice without an icon.
enum class DeconvMessageKind { Error, Plain };
// What a message is about, for a program that words it its own way.
enum class DeconvTrouble {
  Other,
  CannotOpenInput,      // the delta file cannot be opened
  DamagedInput,         // the delta file is not one, or is damaged
  CannotCreatePicture,  // a picture file cannot be created
  CannotWritePicture,   // a picture file cannot be written whole
};
struct DeconvMessage {
  std::string text;
  int systemError = 0;  // errno of the failed system call, 0 when the failure was none of the system's
  DeconvMessageKind kind = DeconvMessageKind::Error;
  DeconvTrouble trouble = DeconvTrouble::Other;
};

// The pictures written so far in a run.
struct DeconvProgress {
  long long frames = 0;  // pictures written, the key frame's included
  long long bytes = 0;   // the bytes of their files
  std::string name;      // the picture written last
  // The pictures the run is to write in all, known once the delta file is
  // read (the key frame's and one a delta chunk, up to To); 0 while it is
  // not, and for a run that takes some frames only.
  long long total = 0;
};

// What a run tells its program, and what it asks (RetryAfterDiskFull, when
// the disk filled up during a write: true to write the block again once the
// user has freed space, false to give up the write). Every call comes from
// inside a step.
class DeconvObserver : public DiskFullPrompt {
 public:
  virtual ~DeconvObserver() = default;
  // A frame after the key frame is about to be decoded and written as `name`.
  virtual void FrameBegun(const std::string& name) = 0;
  // A picture was written whole.
  virtual void FrameWritten(const DeconvProgress& progress) = 0;
  // Something went wrong; the run ends after it.
  virtual void Message(const DeconvMessage& message) = 0;
  // The run has ended: 1 when it went to its end (the data ran out, To was
  // passed or it was stopped), 0 after a failure it has told of.
  virtual void RunEnded(int result) = 0;
};

// The deconverter's run state: the file loaded last (header, version and
// delta stream, which stays reserved until the next key frame is read),
// whether the run goes on (a stop clears it), the number of the next frame
// and the run under way. Its program creates it and passes it to each call
// below.
struct DeconverterState {
  DeltaFileContents contents;
  bool deconverting = false;
  int frameIndex = 0;
  // The run under way, from its start to its end.
  bool underWay = false;
  bool keyFrameDone = false;
  DeconvParameters parameters;
  FrameBitmap bitmap;  // the key frame lives for one run
  unsigned unit = 0;   // of the delta type
  DeconvProgress progress;
  int result = 0;                      // of the run that ended last: 1 success, 0 failure
  int frameNumber = 0;                 // of the frame decoded last, the key frame's 0
  std::vector<std::uint8_t> keyFrame;  // the key frame's block, to know the closing delta by
};

// Starts a run with the parameters: 1, or 0 while one is under way (never a
// second run inside the first). Nothing is read or written before the first
// step.
int StartDeconversion(DeconverterState& state, const DeconvParameters& parameters);
// One step of the run under way. The first checks the names, loads the
// delta file and writes the key frame; each later one decodes and writes one
// frame. True while the run goes on; false once it has ended (the observer
// has heard RunEnded) or when no run is under way.
bool DeconversionStep(DeconvObserver& observer, DeconverterState& state);
// Whether a run has started and not yet ended.
bool DeconversionUnderWay(const DeconverterState& state);
// Asks the run under way to stop (Cancel, Close, an interrupt): the frame of
// its next step is still written, then it ends normally.
void StopDeconversion(DeconverterState& state);
// The whole run, one step after the other, for a program without an event
// loop. 1 on success, 0 after a failure it has told of.
int RunDeconversion(DeconvObserver& observer, DeconverterState& state, const DeconvParameters& parameters);

// Decimal conversion of a field: leading blanks and one sign allowed, stops
// at the first non-digit; an empty or digit-less text gives 0.
int DecimalFieldValue(std::string_view text);
// Whether a name format may be expanded with the frame number: at most 17
// characters holding exactly one conversion of an int (d, i, o, u, x or X,
// with flags, a width and a precision but no '*' and no length modifier);
// "%%" stands for a percent sign. 1 when it may, else 0.
int CheckNameFormat(std::string_view nameFormat);
// The output name: the prefix followed by the name format expanded with the
// frame number. 1 when it fits in 259 characters, else 0. The format must
// have passed CheckNameFormat.
int BuildOutputName(const std::string& prefix, const std::string& nameFormat, int frameIndex, std::string& name);
// The message of a frame file that could not be written.
DeconvMessage FrameFileMessage(const FrameFileWrite& write);

// The run's pieces, open for tests (and WriteFrame for the pictures of
// dlt unpack's FLI files). LoadDeltaFile opens, checks and reads
// the delta file: the key frame goes to `bitmap`, the header and the delta
// stream (read position 0) stay in `state` until the next load.
int LoadDeltaFile(DeconvObserver& observer, DeconverterState& state, const std::string& fileName, FrameBitmap& bitmap,
                  KeyFrameDepths depths = KeyFrameDepths::EightBitOnly);
// Writes the frame as a picture file and tells the observer: 1, or 0 after
// the message of what failed.
int WriteFrame(DeconvObserver& observer, DeconverterState& state, const std::string& name);
// Applies the next frame of the delta stream to the key frame with the unit
// of the delta type and writes the frame under `name` when its terminator is
// reached. 1 when the frame was written or the stream ended before it (which
// ends the run normally), 0 after a failure it has told of.
int ApplyFrameDelta(DeconvObserver& observer, DeconverterState& state, const std::string& name);
