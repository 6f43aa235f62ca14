// The conversion run of dlt pack on the terminal: its messages become lines
// on standard error through the terminal host, worded from the converter's
// own boxes, and its frames feed the progress line. A failure of the output
// file, or one that only the first picture can cause, names that file in
// the one wording of every command (apps/dlt/file_messages.h); the
// questions are answered by the user's options without a line, since the
// command's own line says what the refusal means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/dlt/terminal_host.h"
#include "convert/conversion_observer.h"

class PackObserver final : public ConversionObserver {
 public:
  // `output`: the file written; `overwrite`: the user's --overwrite, the
  // Yes to the overwrite question; `quiet`: --quiet, which leaves out the
  // line on where the sequence ended.
  PackObserver(TerminalHost& terminal, std::string output, bool overwrite, bool quiet)
      : terminal_(terminal), output_(std::move(output)), overwrite_(overwrite), quiet_(quiet) {}

  void PictureTaken(const std::string& name, std::uint16_t, std::int64_t) override;
  void FrameWritten(std::uint16_t frames, std::int64_t bytes) override;
  bool MayOverwrite(const std::string& name) override;
  // A terminal has no one to make room: Cancel, and the failed write's line
  // says what happened.
  bool RetryAfterDiskFull() override;
  // A picture that could not be loaded waits for the end of the run: after
  // the first picture it only ends the sequence.
  void Message(const ConversionMessage& message) override;
  // Says where the sequence ended (a picture that is not there) or why a
  // picture ended it, and when later pictures took nearest colours.
  void RunEnded(const ConversionEnd& end) override;

  // Whether the run ended because the output existed and --overwrite was not given.
  bool RefusedOverwrite() const { return refusedOverwrite_; }

 private:
  TerminalHost& terminal_;
  std::string output_;
  bool overwrite_;
  bool quiet_;
  bool refusedOverwrite_ = false;
  // The pictures taken: the run names the first once more for its closing
  // frame.
  std::string firstName_, lastName_;
  int taken_ = 0;
  std::vector<ConversionMessage> unloaded_;
  // Why a picture's frame could not be made, held for the "Cannot convert"
  // line that follows it.
  std::optional<ConversionMessage> held_;
  void ShowHeld();
};
