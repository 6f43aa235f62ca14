// The conversion run as the converter's dialog shows it: every message a
// box captioned "Ruzar Ezazazeva", the two questions as Yes/No and
// Retry/Cancel boxes, and the progress and the end on the status line
// ("NAME: 22 frames, 108326 bytes", "End of delta conversion"). The dialog's window is
// the host that shows them; tests and benchmarks use the same observer over
// a scripted or quiet host.
#pragma once

#include <string>

#include "convert/conversion_observer.h"
#include "exec/host.h"

// The box a message of the run is shown in.
MessageRequest ConverterMessageBox(const ConversionMessage& message);
// The overwrite question as a box (the disk-full prompt's is DiskFullBox).
MessageRequest OverwriteQuestionBox();
// The notice at the end of a run whose later pictures took nearest colours
// (ConversionEnd::nearestColourPictures), and the status line's text then.
ConversionMessage NearestColoursMessage(int pictures);
std::string NearestColoursStatus(int pictures);
// The status line at the end of a run that made a palette for true-colour
// pictures (ConversionEnd::paletteColours).
inline constexpr const char* kStatusEndPalette = "End of delta conversion: a palette of %d colours was made";
std::string PaletteMadeStatus(int colours);
// The status line when a picture is taken: its name, the frames written and
// the output's length so far, each with its unit.
std::string PictureTakenStatus(const std::string& name, std::uint16_t frames, std::int64_t bytes);

class ConverterBoxes final : public ConversionObserver {
 public:
  explicit ConverterBoxes(Host& host) : host_(host) {}

  void PictureTaken(const std::string& name, std::uint16_t frames, std::int64_t bytes) override;
  void FrameWritten(std::uint16_t, std::int64_t) override {}
  bool MayOverwrite(const std::string& name) override;
  bool RetryAfterDiskFull() override;
  void Message(const ConversionMessage& message) override;
  void RunEnded(const ConversionEnd& end) override;

 private:
  Host& host_;
};
