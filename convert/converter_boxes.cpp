/*
 * Turns what a conversion run reports into status-line texts and message box requests, and shows
 * them through a host. The free functions only build texts and requests; the observer's methods
 * hand these to the host and reduce a box's answer to the bool the run waits for. The observer
 * keeps nothing but a reference to the host, which must outlive it.
 */
#include "convert/converter_boxes.h"

#include "convert/conversion_run.h"
#include "convert/converter_state.h"
#include "resio/checked_write.h"

namespace {

// The number of pictures put into a text of the run that has one form for
// one picture and another, with %d, for more.
std::string CountedText(const char* one, const char* many, int pictures) {
  // Only exactly 1 takes the fixed text; 3 gives "3 pictures hold colours ...", and 0 would take
  // the plural too.
  if (pictures == 1) return one;
  std::string text = many;
  const std::size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(pictures));
  return text;
}

}  // namespace

ConversionMessage NearestColoursMessage(int pictures) {
  return {CountedText(kNearestColoursOne, kNearestColours, pictures), 0, ConversionMessageKind::Information};
}

std::string NearestColoursStatus(int pictures) {
  return CountedText(kStatusEndNearestOne, kStatusEndNearest, pictures);
}

std::string PaletteMadeStatus(int colours) {
  std::string text = kStatusEndPalette;
  // The text must keep its %d: without it find gives npos and replace throws.
  text.replace(text.find("%d"), 2, std::to_string(colours));
  return text;
}

MessageRequest ConverterMessageBox(const ConversionMessage& message) {
  MessageRequest request;
  request.text = message.text;
  request.caption = kConverterCaption;
  switch (message.kind) {
    case ConversionMessageKind::Plain: request.icon = MessageIcon::None; break;
    case ConversionMessageKind::Error: request.icon = MessageIcon::Error; break;
    case ConversionMessageKind::Information: request.icon = MessageIcon::Information; break;
  }
  request.buttons = MessageButtons::Ok;
  request.systemError = message.systemError;
  return request;
}

MessageRequest OverwriteQuestionBox() {
  return {kOverwriteQuestion, kConverterCaption, MessageIcon::Question, MessageButtons::YesNo};
}

std::string PictureTakenStatus(const std::string& name, std::uint16_t frames, std::int64_t bytes) {
  return name + ": " + std::to_string(frames) + (frames == 1 ? " frame, " : " frames, ") + std::to_string(bytes) +
         (bytes == 1 ? " byte" : " bytes");
}

void ConverterBoxes::PictureTaken(const std::string& name, std::uint16_t frames, std::int64_t bytes) {
  host_.SetStatus(PictureTakenStatus(name, frames, bytes));
}

bool ConverterBoxes::MayOverwrite(const std::string&) {
  // Any answer but Yes refuses, and the run then ends as failed before it opens the output, so the
  // existing file stays as it was.
  return ShowMessageBox(&host_, OverwriteQuestionBox()) == AnswerYes;
}

bool ConverterBoxes::RetryAfterDiskFull() { return ShowMessageBox(&host_, DiskFullBox()) == AnswerRetry; }

void ConverterBoxes::Message(const ConversionMessage& message) { ShowMessageBox(&host_, ConverterMessageBox(message)); }

void ConverterBoxes::RunEnded(const ConversionEnd& end) {
  // A failed run arrives with 0 palette colours and so gets the plain end text.
  host_.SetStatus(end.paletteColours > 0 ? PaletteMadeStatus(end.paletteColours) : std::string(kStatusEnd));
  // A run that gave pictures nearest colours says so once more, on the
  // status line and in a box.
  if (end.nearestColourPictures > 0) {
    // This replaces the status set above, so a palette's colour count does not stay on the line.
    host_.SetStatus(NearestColoursStatus(end.nearestColourPictures));
    Message(NearestColoursMessage(end.nearestColourPictures));
  }
}
