// The converter's run: one object the program (the dialog's start-up, dlt
// pack, a test or a benchmark) creates and passes down to the conversion run
// (ConvertSequence) and the frame writer it drives. A plain record; the
// encoders and the FLI writer see only the stream they write to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "convert/picture_look_ahead.h"
#include "resio/checked_write.h"
#include "resio/delta_file.h"
#include "resio/kxiff.h"
#include "resio/output_block.h"

class Host;

// The converter's program title, the caption of all its message boxes.
inline constexpr const char* kConverterCaption = "Ruzar Ezazazeva";

struct ConverterState {
  FilePtr output;                   // the output file, open while a run lasts
  int outputType = 0;               // a DeltaType as the dialog gave it: kFliDelta writes an FLI file
  std::uint16_t framesWritten = 0;  // delta frames written; wraps at 65536
  std::int64_t bytesWritten = 0;    // the output's length when the status line last named a picture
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
  // Later pictures whose colours the first picture's palette lacked, given
  // its nearest colours; the run says so at its end.
  int nearestColourPictures = 0;
  // Loader threads that load and convert the next pictures while the run
  // writes (dlt pack --jobs); 1 loads each picture on the run's own thread.
  // The look-ahead lives while a run with more than one job lasts.
  int jobs = 1;
  std::unique_ptr<PictureLookAhead> lookAhead;
  // The block each delta chunk is built in, kept from frame to frame so
  // its memory is taken once.
  OutputBlock chunk;
};

// The cancel request (the dialog's Cancel and Exit, an interrupt of dlt
// pack): the run stops before its next frame, keeps what it has written and
// fails.
void RequestCancel(ConverterState& run);

// The converter's error box: `text` captioned "Ruzar Ezazazeva" with an
// error icon and an OK button, owned by `owner` (none at start-up).
// `systemError` is the errno of a failed system call behind the message, 0
// for none.
void ShowConverterError(Host* owner, const std::string& text, int systemError = 0);
// ShowConverterError, and sets the failure flag of the run.
void ReportError(ConverterState& run, Host* owner, const std::string& text, int systemError = 0);
