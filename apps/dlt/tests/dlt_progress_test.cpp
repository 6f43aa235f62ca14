// The progress line of dlt pack ends on the file as written: the frames
// after the key frame, the closing delta and the ring frame among them, and
// the file's size. The pack's observer and progress line run here as the
// command wires them, on a progress line that is drawn from the first frame
// on (as on a terminal, after the first quarter of a second), with standard
// error caught in a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "apps/dlt/pack_observer.h"
#include "apps/dlt/tests/dlt_test_support.h"
#include "convert/conversion_run.h"
#include "convert/converter_state.h"

namespace {

// Standard error goes to a file while it lives.
class CaughtStandardError {
 public:
  explicit CaughtStandardError(const std::string& file) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    std::FILE* caught = std::fopen(file.c_str(), "wb");
    dup2(fileno(caught), STDERR_FILENO);
    std::fclose(caught);
  }
  ~CaughtStandardError() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  CaughtStandardError(const CaughtStandardError&) = delete;
  CaughtStandardError& operator=(const CaughtStandardError&) = delete;

 private:
  int saved_ = -1;
};

struct LastLine {
  long long frames = -1;
  long long bytes = -1;
};

// The figures of the last drawing of the line: the text after the last
// carriage return, "N frames, B bytes, R frames/s".
LastLine LastProgress(const std::string& text) {
  LastLine last;
  const std::size_t at = text.rfind('\r');
  if (at == std::string::npos) return last;
  const std::string line = text.substr(at + 1);
  const std::size_t comma = line.find(", ");
  if (comma == std::string::npos) return last;
  std::sscanf(line.c_str(), "%lld", &last.frames);
  std::sscanf(line.c_str() + comma + 2, "%lld", &last.bytes);
  return last;
}

// The frames after the key frame, counted in the file's own chunks: the
// delta chunks of a delta file, the frame chunks after the first of an FLI
// or FLC file (whose header counts the pictures, without the ring frame).
long long FramesAfterTheKey(const Bytes& file, bool fli) {
  long long frames = 0;
  if (fli) {
    for (std::size_t at = 128; at + 6 <= file.size(); at += GetU32(file, at)) {
      if (GetU16(file, at + 4) != 0xF1FA || GetU32(file, at) < 16) return -1;
      ++frames;
    }
    return frames - 1;
  }
  for (std::size_t at = 12; at + 8 <= file.size(); at += 8 + GetU32(file, at + 4))
    if (std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                    file.begin() + static_cast<std::ptrdiff_t>(at) + 4) == "RDLT")
      ++frames;
  return frames;
}

TEST(DltPackProgress, EndsOnEveryFrameWrittenAndTheFilesSize) {
  TempFolder folder;
  constexpr int kPictures = 6;
  WriteSequence(folder, "p", kPictures, 320, 200, 8);
  for (const OutputKind kind : {OutputKind::WordDelta, OutputKind::Fli, OutputKind::Flc}) {
    const bool fli = kind == OutputKind::Fli || kind == OutputKind::Flc;
    SCOPED_TRACE(static_cast<int>(kind));
    ConversionParameters parameters;
    parameters.picturePrefix = folder / "p";
    parameters.nameFormat = "%03d.PIC";
    parameters.firstIndex = 0;
    parameters.lastIndex = kPictures - 1;
    parameters.outputName = folder / "out";
    parameters.outputKind = kind;
    parameters.jobs = 1;
    {
      CaughtStandardError caught(folder / "err");
      TerminalHost terminal("dlt pack", false);
      terminal.Progress().enabled = true;
      terminal.Progress().start -= std::chrono::seconds(1);
      PackObserver observer(terminal, parameters.outputName, true, false);
      ConverterState run;
      ASSERT_EQ(ConvertSequence(parameters, observer, run), 1);
      FinishProgress(terminal.Progress());
    }
    const Bytes file = ReadFile(parameters.outputName);
    const Bytes err = ReadFile(folder / "err");
    const LastLine last = LastProgress(std::string(err.begin(), err.end()));
    EXPECT_EQ(last.bytes, static_cast<long long>(file.size()));
    EXPECT_EQ(last.frames, FramesAfterTheKey(file, fli));
    // A picture for each frame after the key frame: the last of them
    // leads back to the first picture.
    EXPECT_EQ(last.frames, kPictures);
    if (fli) {
      EXPECT_EQ(GetU16(file, 6), kPictures);
    }
    std::filesystem::remove(parameters.outputName);
  }
}

}  // namespace
