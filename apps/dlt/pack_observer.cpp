#include "apps/dlt/pack_observer.h"

#include "convert/converter_boxes.h"

void PackObserver::FrameWritten(std::uint16_t frames, std::int64_t bytes) {
  if (terminal_.Progress().enabled) UpdateProgress(terminal_.Progress(), frames, bytes);
}

bool PackObserver::MayOverwrite(const std::string&) {
  if (overwrite_) return true;
  refusedOverwrite_ = true;
  terminal_.ShowMessage(OverwriteQuestionBox());
  return false;
}

bool PackObserver::RetryAfterDiskFull() { return terminal_.ShowMessage(DiskFullBox()) == AnswerRetry; }

void PackObserver::RunEnded(const ConversionEnd& end) {
  if (end.nearestColourPictures > 0) Message(NearestColoursMessage(end.nearestColourPictures));
}

void PackObserver::Message(const ConversionMessage& message) { terminal_.ShowMessage(ConverterMessageBox(message)); }
