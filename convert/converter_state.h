// The converter's run state: one set for the program, as the conversion run
// (ConvertSequence) and the writers it drives share it. A plain record; the
// conversion run adds its own fields here.
#pragma once

#include <cstdint>
#include <string>

#include "resio/checked_write.h"
#include "resio/delta_file.h"
#include "resio/kxiff.h"

class Host;

// The converter's program title, the caption of all its message boxes.
inline constexpr const char* kConverterCaption = "Ruzar Ezazazeva";

// Output type 3 writes an FLI file instead of a delta file.
inline constexpr int kOutputFli = 3;

struct ConverterState {
  FilePtr output;                   // the output file, open while a run lasts
  int outputType = 0;               // 0 Byte, 1 Word, 2 DWord Delta, 3 FLI
  std::uint16_t framesWritten = 0;  // delta frames written; wraps at 65536
  bool failed = false;              // set by every reported error

  // The run parameters as the run last read them from the dialog.
  std::string picturePrefix;
  std::string outputName;
  std::string nameFormat;
  int firstIndex = 0;
  int lastIndex = 0;

  bool running = false;           // a run is going on; Cancel and Exit clear it
  bool handOver = false;          // the renderer handed the sequence over: no questions
  std::int64_t currentIndex = 0;  // number of the next picture to load
  std::int64_t savedFirst = 0;
  int step = 1;  // +1, or -1 for a reversed range
  // The two frame slots; the next picture goes into frameSlots[slotIndex]. The
  // first frame of a run is in slot 0 when the header and key frame are written.
  Dib frameSlots[2];
  int slotIndex = 0;
  // A copy of the first frame, kept for the closing delta so that it always
  // leads back to the key frame as written.
  Dib keyFrame;
  HunkState form;  // the outer form of a delta file
};

// The program's one run state.
ConverterState& ConverterRun();

// The converter's error box: `text` captioned "Ruzar Ezazazeva" with an
// error icon and an OK button, owned by `owner` (none at start-up). Sets
// the failure flag of the run state. `systemError` is the errno of a failed
// system call behind the message, 0 for none.
void ReportError(Host* owner, const std::string& text, int systemError = 0);
