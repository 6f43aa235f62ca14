#include "apps/dlt/pack_observer.h"

#include <cerrno>
#include <cstdio>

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

void PackObserver::PictureTaken(const std::string& name, std::uint16_t, std::int64_t) {
  if (taken_++ == 0) firstName_ = name;
  lastName_ = name;
}

void PackObserver::RunEnded(const ConversionEnd& end) {
  // A picture that cannot be loaded after the first ends the sequence as
  // its end does; only a picture that is not there is that end, told in
  // one line; one that is there but unreadable says why it ended it.
  for (const ConversionMessage& message : unloaded_) {
    if (!end.failed && message.systemError == ENOENT) {
      const int pictures = taken_ - (taken_ > 1 && lastName_ == firstName_ ? 1 : 0);
      if (!quiet_)
        std::fprintf(stderr, "dlt pack: %d picture%s packed; the sequence ends before %s, which is not there\n",
                     pictures, pictures == 1 ? "" : "s", message.unloadedPicture.c_str());
    } else {
      terminal_.ShowMessage(ConverterMessageBox(message));
    }
  }
  unloaded_.clear();
  if (end.nearestColourPictures > 0) Message(NearestColoursMessage(end.nearestColourPictures));
}

void PackObserver::Message(const ConversionMessage& message) {
  if (!message.unloadedPicture.empty()) {
    unloaded_.push_back(message);
    return;
  }
  terminal_.ShowMessage(ConverterMessageBox(message));
}
