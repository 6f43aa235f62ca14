// The converter's run: one object the program (the dialog's start-up, dlt
// pack, a test or a benchmark) creates and passes down to the conversion run
// (StartConversion, StepConversion) and the frame sink it drives. A plain
// record; the sinks see only the stream they write to and the observer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "convert/conversion_observer.h"
#include "convert/conversion_parameters.h"
#include "convert/frame_sink.h"
#include "convert/palette_maker.h"
#include "convert/picture_look_ahead.h"
#include "resio/checked_write.h"
#include "resio/delta_file.h"

class Host;

// The converter's program title, the caption of all its message boxes.
inline constexpr const char* kConverterCaption = "Ruzar Ezazazeva";

struct ConverterState {
  // The parameters of the run going on, or of the last one.
  ConversionParameters parameters;
  FilePtr output;                   // the output file, open while a run lasts
  std::unique_ptr<FrameSink> sink;  // the output kind's sink on it
  std::uint16_t framesWritten = 0;  // delta frames written; wraps at 65536
  std::int64_t bytesWritten = 0;    // the output's length when a picture was last taken
  bool failed = false;              // set by every reported error
  // Set when the last run ended with its output kept (its end, a picture
  // missing in the middle, a cancel, a failed closing frame): only then is
  // there a file to play.
  bool outputKept = false;

  bool running = false;           // a run is going on; Cancel and Exit clear it
  bool handOver = false;          // the renderer handed the sequence over: no questions
  std::int64_t currentIndex = 0;  // number of the next picture to load
  std::int64_t savedFirst = 0;
  int step = 1;  // +1, or -1 for a reversed range
  // The two frame slots; the next picture goes into frameSlots[slotIndex]. The
  // first frame of a run is in slot 0 when the header and key frame are written.
  Dib frameSlots[2];
  int slotIndex = 0;
  // A copy of the first frame, kept for the closing frame so that it always
  // leads back to the key frame as written.
  Dib keyFrame;
  // Later pictures whose colours the first picture's palette lacked, given
  // its nearest colours; the run says so at its end.
  int nearestColourPictures = 0;
  // The palette made for a sequence of true-colour pictures, while the run
  // lasts, and the picture before as loaded (for dithering).
  std::unique_ptr<SequenceRemapper> remapper;
  Dib previousPicture;
  int paletteColours = 0;  // the colours of the palette made, for the end
  // The loaders of a run with more than one job, while it lasts.
  std::unique_ptr<PictureLookAhead> lookAhead;
};

// The cancel request (the dialog's Cancel and Exit, an interrupt of dlt
// pack): the run stops before its next frame, keeps what it has written and
// fails.
void RequestCancel(ConverterState& run);

// The converter's error box: `text` captioned "Ruzar Ezazazeva" with an
// error icon and an OK button, owned by `owner`. `systemError` is the errno
// of a failed system call behind the message, 0 for none.
void ShowConverterError(Host* owner, const std::string& text, int systemError = 0);
// ShowConverterError, and sets the failure flag of the run.
void ReportError(ConverterState& run, Host* owner, const std::string& text, int systemError = 0);
// An error of the run to its observer, which sets the failure flag.
void ReportError(ConverterState& run, ConversionObserver& observer, const std::string& text, int systemError = 0,
                 ConversionTrouble trouble = ConversionTrouble::Other);
