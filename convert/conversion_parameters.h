// What a conversion run does: the parameter record that the converter's
// dialog fills from its fields and dlt pack from its options.
#pragma once

#include <string>

#include "convert/output_kinds.h"
#include "convert/palette_maker.h"
#include "resio/picture_record.h"

// The longest picture prefix, name format and output name the converter's
// fields hold.
inline constexpr int kConverterNameLength = 260;

// What a run does.
struct ConversionParameters {
  std::string picturePrefix;  // put in front of every picture name ("anim/walk")
  std::string nameFormat;     // the frame number's part of a name, one integer conversion ("%03d.PIC")
  int firstIndex = 0;         // the first picture's number
  int lastIndex = 0;          // the last one's; below the first the run goes downward
  std::string outputName;
  OutputKind outputKind = OutputKind::None;
  // Loader threads that load and convert the next pictures while the run
  // writes; 1 loads each picture on the run's own thread.
  int jobs = 1;
  // The observer is asked before an existing output is replaced; a
  // sequence handed over by the renderer replaces it without a question.
  bool askBeforeOverwrite = true;
  // Frames a second for the outputs that store a frame's time (FLI, FLC);
  // 0 keeps each output's own (FLI 2/70 s, FLC 70 ms).
  double framesPerSecond = 0;
  // True-colour pictures get one palette made for the whole sequence, and
  // each is remapped to it, for the outputs of palette frames (FLI, FLC)
  // always, for a delta file when this is set (dlt pack --colours 256).
  bool paletteForTrueColour = false;
  Dithering dithering = Dithering::None;
  // What every picture's load is told (KXDELTA.INI TargaOrigin, dlt pack
  // --targa-origin: where a Targa picture's top row is).
  PictureLoadOptions pictureLoad;
};
