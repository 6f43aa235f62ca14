#include "apps/dlt/pack_observer.h"

#include <cerrno>
#include <cstdio>

#include "apps/dlt/file_messages.h"
#include "convert/conversion_run.h"
#include "convert/converter_boxes.h"

namespace {

constexpr const char* kCommand = "dlt pack";

// A message as its box, with the reader's reason, where it gave one, on a
// line of its own: "Cannot load f000.bmp: RLE24 is not read".
MessageRequest MessageWithReason(const ConversionMessage& message) {
  MessageRequest request = ConverterMessageBox(message);
  if (!message.reason.empty()) request.text += "\n" + message.reason;
  return request;
}

}  // namespace

void PackObserver::FrameWritten(std::uint16_t frames, std::int64_t bytes) {
  if (terminal_.Progress().enabled) UpdateProgress(terminal_.Progress(), frames, bytes);
}

bool PackObserver::MayOverwrite(const std::string&) {
  if (overwrite_) return true;
  refusedOverwrite_ = true;
  return false;
}

bool PackObserver::RetryAfterDiskFull() { return false; }

void PackObserver::PictureTaken(const std::string& name, std::uint16_t, std::int64_t) {
  if (taken_++ == 0) firstName_ = name;
  lastName_ = name;
}

void PackObserver::RunEnded(const ConversionEnd& end) {
  ShowHeld();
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
      terminal_.ShowMessage(MessageWithReason(message));
    }
  }
  unloaded_.clear();
  if (end.nearestColourPictures > 0) Message(NearestColoursMessage(end.nearestColourPictures));
}

void PackObserver::ShowHeld() {
  if (!held_) return;
  terminal_.ShowMessage(ConverterMessageBox(*held_));
  held_.reset();
}

void PackObserver::Message(const ConversionMessage& message) {
  // What kept a picture from becoming a frame comes just before "Cannot
  // convert NAME"; on the terminal it is that line's reason.
  if (held_ && message.trouble == ConversionTrouble::NotConverted) {
    ConversionMessage joined = message;
    joined.text += ":\n" + held_->text;
    held_.reset();
    terminal_.ShowMessage(ConverterMessageBox(joined));
    return;
  }
  ShowHeld();
  if (message.trouble == ConversionTrouble::FrameNotMade) {
    held_ = message;
    return;
  }
  if (!message.unloadedPicture.empty()) {
    unloaded_.push_back(message);
    return;
  }
  const bool output =
      message.trouble == ConversionTrouble::OutputOpen || message.trouble == ConversionTrouble::OutputWrite;
  if (!output && !(message.trouble == ConversionTrouble::KindRefusesPicture && taken_ > 0)) {
    terminal_.ShowMessage(ConverterMessageBox(message));
    return;
  }
  ClearProgress(terminal_.Progress());
  if (message.trouble == ConversionTrouble::OutputOpen) {
    SayCannotCreate(kCommand, output_, message.systemError);
  } else if (output && message.systemError != 0) {
    SayCannotWrite(kCommand, output_, message.systemError);
  } else {
    SayFileFailure(kCommand, output ? output_ : lastName_, message.text);
  }
}
