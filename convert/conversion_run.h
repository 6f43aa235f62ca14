// The conversion run: loads the numbered pictures of a sequence one after
// the other, turns each into a frame buffer and writes a delta file (version,
// header, palette and key frame chunks, one delta chunk a later frame and a
// closing delta back to the first) or an FLI file. It reads its parameters,
// writes its status line, shows its messages and keeps the user interface
// alive between frames through the host seam, so the converter's dialog, a
// command-line tool and the tests drive the same run. Each of them creates
// the run object (ConverterState) and passes it down.
#pragma once

#include "resio/delta_file.h"
#include "resio/picture.h"

class Host;
struct ConverterState;

// Control numbers of the converter's dialog, through which the run reads its
// parameters (Host::ReadField). The type list reads as the selected
// position in decimal ("0" to "3"), or "-1" when nothing is selected.
enum ConverterControl {
  kControlPictureButton = 101,
  kControlPictureField = 102,
  kControlDeltaButton = 103,
  kControlOutputField = 104,
  kControlFormatField = 106,
  kControlFirstField = 108,
  kControlLastField = 110,
  kControlTypeList = 112,
  kControlStatusLine = 114,
  kControlConvertButton = 115,
  kControlCancelButton = 116,
  kControlPlayButton = 118,
};

// How many characters the run reads of each text field (the fields' limit)
// and of the number fields.
inline constexpr int kConverterNameLength = 260;
inline constexpr int kNumberReadLength = 9;

// Texts of the run.
inline constexpr const char* kOverwriteQuestion = "Output file exists.\nOverwrite";
inline constexpr const char* kErrorOpenDeltafile = "Cannot open deltafile";
inline constexpr const char* kCannotLoadFormat = "Cannot load ";        // + picture name
inline constexpr const char* kCannotConvertFormat = "Cannot convert ";  // + picture name
inline constexpr const char* kErrorUnsupportedDepth = "Non supported file format";
inline constexpr const char* kErrorNoFrameMemory = "Out of memory 2";
inline constexpr const char* kStatusEnd = "End of delta conversion";
// The end of a run in which later pictures held colours that the first
// picture's palette lacks (%d: how many): the status line, then an
// information box.
inline constexpr const char* kStatusEndNearestOne = "End of delta conversion: nearest colours in 1 picture";
inline constexpr const char* kStatusEndNearest = "End of delta conversion: nearest colours in %d pictures";
inline constexpr const char* kNearestColoursOne =
    "1 picture holds colours that the first picture's palette lacks.\n"
    "Those pixels took the nearest colours of that palette.";
inline constexpr const char* kNearestColours =
    "%d pictures hold colours that the first picture's palette lacks.\n"
    "Those pixels took the nearest colours of that palette.";

// Reads the run parameters from the dialog into the run: picture prefix
// (102), output name (104), name format (106), first (108) and last (110)
// index as decimal numbers, and the output type (112).
void ReadConverterFields(Host* dialog, ConverterState& run);

// The whole run, as the dialog's Convert command starts it (the command
// clears the failure flag first and disables the dialog's inputs around
// it). Ends with both frame slots empty and the status line reading "End of
// delta conversion". Gives 1 when the run ended without a failure, else 0.
// Later 1, 4 and 8-bit pictures take the first picture's palette (see
// RemapToKeyPalette); when one needed nearest colours, the status line says
// so at the end instead, followed by a box with the number of such pictures.
// While it lasts, the status line names each picture loaded with the
// frames written and the output's length so far ("NAME: FRAMES BYTES"),
// and the run's framesWritten and bytesWritten hold the same figures.
int ConvertSequence(Host* dialog, ConverterState& run);

// Loads the picture of the current index into the slot at the slot index and
// steps the index; 1 when the picture was loaded and converted, 0 when not
// (after showing why).
int NextFrame(Host* dialog, ConverterState& run);

// Turns a picture record into a new frame buffer in `frame`; 1, or 0 after
// showing why.
int PictureToFrame(Host* dialog, const PictureRecord& picture, Dib& frame);

// Frees the frame buffer of a slot (0 or 1) and leaves the slot empty.
void FreeFrame(ConverterState& run, int slot);

// The chunks before the first delta, from the first frame in slot 0: the
// version, header and palette chunks (or the FLI header), then the key
// frame (or the first FLI frame). 1, or 0 after reporting, which fails the
// run.
int WriteHeaderChunks(Host* dialog, ConverterState& run);
int WriteKeyFrame(Host* dialog, ConverterState& run);
