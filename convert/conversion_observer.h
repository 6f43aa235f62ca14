// The conversion run's observer: the one small interface through which a
// run reaches whoever drives it (the converter's dialog, dlt pack, a test or
// a benchmark). The run tells it of its progress, asks it its two questions
// (may an existing output be replaced, shall a write on a full disk be
// tried again), hands it every message and says when it ended. The dialog
// shows boxes and its status line (ConverterBoxes), a terminal prints lines.
#pragma once

#include <cstdint>
#include <string>

#include "resio/checked_write.h"

// How a message of the run is shown: a plain box ("Cannot load ..."), an
// error ("Cannot open deltafile"; every error fails the run), or a notice
// ("... took the nearest colours of that palette").
enum class ConversionMessageKind { Plain, Error, Information };

// What a message tells of, for an observer that words it its own way (a
// terminal names the output file, or gives why a picture made no frame as
// the reason of the "Cannot convert" message that follows): the output
// could not be created, a write to it failed, the output kind refuses the
// first picture, a picture could not be made into a frame, a picture is not
// converted for that; or none of these.
enum class ConversionTrouble { Other, OutputOpen, OutputWrite, KindRefusesPicture, FrameNotMade, NotConverted };

struct ConversionMessage {
  std::string text;
  // The errno of the system call whose failure the message reports, 0 when
  // the failure was none of the system's.
  int systemError = 0;
  ConversionMessageKind kind = ConversionMessageKind::Error;
  // The picture that could not be loaded, for "Cannot load ..."; empty for
  // every other message.
  std::string unloadedPicture = {};
  // What the picture's reader found wrong with it ("RLE24 is not read"),
  // when it said: not part of the text, which a box shows as it is; a
  // terminal gives it after the text.
  std::string reason = {};
  ConversionTrouble trouble = ConversionTrouble::Other;
};

struct ConversionEnd {
  bool failed = false;
  // Later pictures whose colours the first picture's palette lacked, given
  // its nearest colours; counted only by a run that kept its file.
  int nearestColourPictures = 0;
  // The colours of the palette made for true-colour pictures; 0 for none.
  int paletteColours = 0;
};

class ConversionObserver : public DiskFullPrompt {
 public:
  // The run took picture `name` for its next frame; `frames` delta frames
  // and `bytes` bytes of output are written so far.
  virtual void PictureTaken(const std::string& name, std::uint16_t frames, std::int64_t bytes) = 0;
  // A frame went to the output: the key frame (frames 0) or a later one.
  virtual void FrameWritten(std::uint16_t frames, std::int64_t bytes) = 0;
  // The output `name` exists: true replaces it, false ends the run.
  virtual bool MayOverwrite(const std::string& name) = 0;
  virtual void Message(const ConversionMessage& message) = 0;
  // The run is over: the output is closed (or removed) and the frames freed.
  virtual void RunEnded(const ConversionEnd& end) = 0;

 protected:
  ~ConversionObserver() = default;
};

// An error of the run: an error message to the observer.
inline void ReportTo(ConversionObserver& observer, const std::string& text, int systemError = 0,
                     ConversionTrouble trouble = ConversionTrouble::Other) {
  observer.Message({text, systemError, ConversionMessageKind::Error, {}, {}, trouble});
}
// A failed write of the output, as an error message to the observer.
inline void ReportWriteFailure(ConversionObserver& observer, const std::string& text, int systemError = 0) {
  ReportTo(observer, text, systemError, ConversionTrouble::OutputWrite);
}
