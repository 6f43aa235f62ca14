// The conversion run: loads the numbered pictures of a sequence one after
// the other, turns each into a frame buffer and hands the frames to the
// frame sink of the chosen output kind (a delta file, an FLI file). What to
// do comes in a parameter record; progress, questions, messages and the end
// go to the run's observer. The run goes one picture a step, so whoever
// drives it (the converter's dialog from its event loop, dlt pack, a test)
// stays live between pictures and can cancel: StartConversion, then
// StepConversion until it gives false, or ConvertSequence for all at once.
// Each driver creates the run object (ConverterState) and passes it down.
#pragma once

#include <string>

#include "convert/conversion_observer.h"
#include "convert/conversion_parameters.h"
#include "resio/delta_file.h"
#include "resio/picture.h"

struct ConverterState;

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

// Starts a run (the caller clears the failure flag first): checks the name
// format and the output kind, asks before an existing output is replaced,
// creates the output, and writes the file's header and the key frame from
// the first picture. True when the run goes on: call StepConversion, letting
// the user interface run between steps. False when it has ended already
// (the observer's RunEnded was called).
bool StartConversion(const ConversionParameters& parameters, ConversionObserver& observer, ConverterState& run);

// One step of a started run: loads the next picture and writes its frame.
// When the range is done or the next picture cannot be taken, writes the
// closing frame back to the key frame and ends the file; so too after a
// cancel (RequestCancel, seen after the step's frame), which fails the run
// and keeps the frames written; a failed frame deletes the output. The run's
// outputKept tells whether a file was kept. True while the run goes on; false once
// it has ended: both frame slots empty, the output closed, and RunEnded
// told the failure flag and, for a run that kept its file, the pictures
// that took nearest colours (see RemapToKeyPalette).
bool StepConversion(ConversionObserver& observer, ConverterState& run);

// The whole run at once: StartConversion, then every step. 1 when the run
// ended without a failure, else 0. While it lasts the run's framesWritten
// and bytesWritten hold the frames written and the output's length when the
// observer last heard of a picture taken.
int ConvertSequence(const ConversionParameters& parameters, ConversionObserver& observer, ConverterState& run);

// Loads the picture of the current index into the slot at the slot index and
// steps the index; 1 when the picture was loaded and converted, 0 when not
// (after showing why).
int NextFrame(ConversionObserver& observer, ConverterState& run);

// Turns a picture record into a new frame buffer in `frame`; 1, or 0 after
// showing why.
int PictureToFrame(ConversionObserver& observer, const PictureRecord& picture, Dib& frame);

// Frees the frame buffer of a slot (0 or 1) and leaves the slot empty.
void FreeFrame(ConverterState& run, int slot);

// Writes one later frame from `previous` to `next` through the run's sink,
// and counts it in framesWritten. 1, or 0 after the failure was shown (no
// sink: "Invalid delta format"), which sets the failure flag.
int WriteDeltaFrame(ConversionObserver& observer, ConverterState& run, const Dib& previous, const Dib& next);
