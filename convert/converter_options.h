// The converter's options and settings around its dialog: the option table
// filled from the command line or from section DeltaConv of KXDELTA.INI, the
// hand-over from the renderer (Go="YES"), and after the dialog the record of
// the output for the player (LastDelta), the deletion of handed-over
// pictures and the start of the player.
#pragma once

#include <array>
#include <string>

#include "resio/picture_record.h"

struct ConverterState;

// One entry of the option table: a value stands for the dialog's starting
// text, the set flag says whether the dialog takes it.
struct ConverterOption {
  const char* name;
  std::string value;
  bool set = false;
};

enum ConverterOptionIndex {
  kOptionName,        // picture prefix (field 102)
  kOptionTo,          // output name (field 104)
  kOptionFormat,      // name format (field 106)
  kOptionFirstIndex,  // first index (field 108)
  kOptionLastIndex,   // last index (field 110)
  kOptionDeltaType,   // output type + 1 (the type list)
  kOptionQuiet,       // accepted, not used
  kOptionCount
};

using ConverterOptionTable = std::array<ConverterOption, kOptionCount>;

// The option table as the program starts (the start-up creates it): FORMAT
// "%03d.PIC", FIRSTINDEX "0", LASTINDEX "1000000" and DELTATYPE "3" set, the
// others empty and unset.
ConverterOptionTable StartConverterOptions();

// Takes "NAME=value" (the name in any case, "=" right after it) into the
// option table. Gives 1 when the argument set an option, 0 when it matched
// none.
int MatchOption(ConverterOptionTable& options, const std::string& argument);

// The default output name for a picture prefix: its file part (after the
// last '/', or the whole prefix; a '\' counts as '/' for names written on
// Windows) followed by ".dlt", so the output lies in the current folder.
std::string DefaultOutputName(const std::string& picturePrefix);

// Settings of the converter in KXDELTA.INI.
inline constexpr const char* kConverterIni = "KXDELTA.INI";
inline constexpr const char* kConverterSection = "DeltaConv";
inline constexpr const char* kProductIni = "vork.ini";

// Start-up without arguments: reads LastPic, Format, LastFrame, FirstFrame
// and Go of [DeltaConv] into the option table; Go="YES" (exactly) enters
// hand-over mode of the run and is written back as "NO" at once.
void ReadHandOverSettings(ConverterOptionTable& options, ConverterState& run);

// The dialog's fields as the converter remembers them in [DeltaConv] of
// KXDELTA.INI, under keys of their own beside the renderer's hand-over keys
// (whose meaning stays): Picture, Output, NameFormat, From, To and Type (the
// type list's entry + 1, as DELTATYPE takes it).
//
// Writes the texts of the option table's NAME, TO, FORMAT, FIRSTINDEX,
// LASTINDEX and DELTATYPE under those keys.
void RememberConverterFields(const ConverterOptionTable& fields);
// Start-up without arguments and without a hand-over: when the renderer has
// left no sequence (LastPic empty), the fields remembered last take the
// place of the defaults; a key not written yet keeps its default.
void RestoreConverterFields(ConverterOptionTable& options);
// The folder the picture chooser showed a picture from last (key
// PictureFolder); empty when there is none.
std::string ReadPictureFolderSetting();
void WritePictureFolderSetting(const std::string& folder);

// Records the output name of the run, expanded to a full path, under
// LastDelta; nothing when the name is empty.
void WriteLastDelta(const ConverterState& run);

// The frame rate of FLI and FLC output, key FrameRate of [DeltaConv]
// (frames a second, "25" or "29.97"); 0, each output's own speed, when the
// key is absent or not a rate from 0.01 to 1000.
double ReadFrameRateSetting();

// Where a Targa picture's top row is, key TargaOrigin of [DeltaConv]: "Top"
// (in any case) takes the first stored row, for writers that store their
// rows top first whatever the header declares; "File", absent or anything
// else follows the header's origin bits.
TargaOrigin ReadTargaOriginSetting();

// Deletes the pictures of a hand-over (every index between FIRSTINDEX and
// LASTINDEX, named as the run names them) and empties LastPic, Format,
// FirstFrame and LastFrame. Failures are passed over.
void DeleteHandedOverPictures(const ConverterOptionTable& options, const ConverterState& run);

// Starts the player with its option -p: Base of [Paths] in vork.ini +
// "/anivue", or the folder of the running converter when Base is empty.
void LaunchPlayer();

inline constexpr const char* kInvalidOptionMessage = "Invalid command-line option";
inline constexpr const char* kDeleteQuestion = "Conversion failed.\nDo you want to delete images?";
