// The deconversion run: reads a delta file whose key frame has 8 bits a
// pixel, applies its deltas to the key frame in place and writes every frame
// as a numbered BMP (or PNG) file, with a status line, a Cancel button that stays
// live between frames and an end status. It reaches the deconverter's dialog
// only through the host seam; everything runs on the dialog's one thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "exec/host.h"
#include "resio/delta_file.h"

// The deconverter's program title: the caption of its dialog and of all its
// message boxes.
inline constexpr const char* kDeconverterTitle = "Rider Erireveduro";
inline constexpr const char* kDefaultNameFormat = "%03d.PIC";

// Control numbers of dialog 100.
enum DeconvControl : int {
  kDeltafileButton = 101,
  kDeltafileField = 102,
  kPictureButton = 103,
  kPictureField = 104,
  kFormatField = 105,
  kFromField = 106,
  kToField = 107,
  kDeconvButton = 108,
  kStatusLine = 109,
  kCloseButton = 110,
  kCancelButton = 111,
};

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
inline constexpr const char* kTextCancelQuestion = "Are you sure you want to cancel the deconversion?";
inline constexpr const char* kStatusEnd = "End of deconversion";
inline constexpr const char* kStatusCancelled = "Cancelled";
// Refusals of damaged files and of names the run cannot build safely.
inline constexpr const char* kTextNoKeyFrame = "Deltafile holds no key frame";
inline constexpr const char* kTextDeltaBeforeKeyFrame = "Deltafile holds a delta before its key frame";
inline constexpr const char* kTextBadDeltaType = "Unknown delta type in deltafile";
inline constexpr const char* kTextBadDeltaRecord = "Delta record outside the picture";
inline constexpr const char* kTextBadNameFormat =
    "Invalid name format: it must hold one integer conversion such as %03d and at most 17 characters";
inline constexpr const char* kTextNameTooLong = "Output file name too long";

// Longest texts the run takes from the three name fields, the longest name
// format and the longest output name (each without its terminator).
inline constexpr int kDeconvNameLength = 259;
inline constexpr int kNumericFieldLength = 9;
inline constexpr std::size_t kMaxNameFormat = 17;
inline constexpr std::size_t kMaxOutputName = 259;

// The deconverter's dialog as the run sees it: the host seam plus the two
// calls that only this dialog offers.
class DeconvHost : public Host {
 public:
  // Enables or disables, together, the five fields, the Picture, Deltafile
  // and Deconv buttons and the Cancel button.
  virtual void SetRunControls(bool enable) = 0;
  // Enables or disables one control (the run switches Cancel alone).
  virtual void EnableControl(int control, bool enable) = 0;
  // Ends the dialog with the result.
  virtual void EndDialog(int result) = 0;
};

// The run parameters, read from the dialog's fields at the start of a run.
struct DeconvRunFields {
  std::string deltaFileName;
  std::string outputPrefix;
  std::string nameFormat;
  int from = 0;
  int to = 0;
};

// Picture, Deltafile and Format up to 259 characters; From and To from their
// first 9 characters, converted by DecimalFieldValue.
DeconvRunFields ReadRunFields(Host& dialog);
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

// The key frame record of one run: the 14 bytes of the BMP file header as
// the key frame chunk holds them, and the frame buffer (info header, 256
// colour entries, pixel array) to which the deltas are applied in place.
struct FrameBitmap {
  std::array<std::uint8_t, kFileHeaderSize> fileHeader{};
  Dib frame;
};

// The deconverter's run state: the file loaded last (header, version and
// delta stream, which stays reserved until the next key frame is read),
// whether a run is under way (the Cancel and Close buttons clear it), and
// the number of the next frame. Its program (the dialog, dlt unpack, a test
// or a benchmark) creates it and passes it to each call below.
struct DeconverterState {
  DeltaFileContents contents;
  bool deconverting = false;
  int frameIndex = 0;
};

// The whole run; the Deconv button calls it. 1 on success, 0 after a failure
// (which it has shown). The deconverter takes 8-bit key frames only; a
// command-line host may also take the player's depths (1, 4 and 24 bits),
// whose frames are written as BMP files of their own depth.
int RunDeconversion(DeconvHost& dialog, DeconverterState& state, KeyFrameDepths depths = KeyFrameDepths::EightBitOnly);
// The Cancel button: while a run is under way, asks whether to cancel.
void CancelDeconversion(DeconvHost& dialog, DeconverterState& state);
// The Close button and the dialog's close command: asks first while a run
// is under way; ends the dialog with 0 unless the answer is No.
void CloseDeconverter(DeconvHost& dialog, DeconverterState& state);

// Steps of the run, open for tests. LoadDeltaFile opens, checks and reads
// the delta file: the key frame goes to `bitmap`, the header and the delta
// stream (read position 0) stay in `state` until the next load.
int LoadDeltaFile(Host& dialog, DeconverterState& state, const std::string& fileName, FrameBitmap& bitmap,
                  KeyFrameDepths depths = KeyFrameDepths::EightBitOnly);
// Writes a frame as a BMP file under `name`, replacing a file of that name:
// file header, info header, the colour entries (256 for an 8-bit frame, 2^depth
// for 1 and 4 bits, none for 24) and the rows, the whole file built in memory
// and written with one checked write. 1, or 0 after showing the message of
// the part in which the file ends.
int WriteFrameBmp(Host& dialog, const FrameBitmap& bitmap, const std::string& name);
// Writes a frame as a PNG file under `name`, replacing a file of that name:
// a palette picture of the frame's exact colours (2^depth of them) for 1, 4
// and 8 bits, an RGB picture for 24 bits, built whole and written in one
// checked write. 1, or 0 after showing what failed.
int WriteFramePng(Host& dialog, const FrameBitmap& bitmap, const std::string& name);
// Whether a picture of this name is written as PNG: the name ends in ".png",
// in any case.
bool NamesPngPicture(const std::string& name);
// The frame as a PNG file when its name says so, else as a BMP file.
int WriteFramePicture(Host& dialog, const FrameBitmap& bitmap, const std::string& name);
// Applies the next frame of the delta stream to the key frame with the unit
// of the delta type and writes the frame under `name` when its terminator is
// reached. 1 when the frame was written or the stream ended before it (which
// ends the run normally), 0 after a failure it has shown.
int ApplyFrameDelta(Host& dialog, DeconverterState& state, FrameBitmap& bitmap, unsigned unit, const std::string& name);
