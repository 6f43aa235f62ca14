// Test helpers for the deconverter: frames with a known palette and
// pattern (written into delta files by tests/delta_test_file.h), a scripted
// dialog host, and the BMP files the run must write.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "convert/converter_state.h"
#include "convert/delta_encoder.h"
#include "deconvert/deconversion.h"
#include "deconvert/deconverter_commands.h"
#include "deconvert/deconverter_controls.h"
#include "resio/checked_write.h"
#include "resio/delta_file.h"
#include "resio/kxiff.h"
#include "tests/delta_test_file.h"
#include "tests/file_bytes.h"
#include "tests/temp_folder.h"

namespace fs = std::filesystem;

// Delta types as the header chunk stores them.
constexpr int kTypeByte = 0;
constexpr int kTypeWord = 1;
constexpr int kTypeDword = 2;

// An 8-bit frame whose palette maps index i to a colour no other index has,
// and whose pixels (padding bytes included, as the converter leaves them 0)
// follow a pattern of the frame number.
inline Dib MakeFrame(int width, int height, int number, unsigned depth = 8) {
  Dib dib;
  EXPECT_TRUE(AllocateDib(dib, width, height, depth));
  std::uint8_t* colours = DibColourTable(dib);
  for (unsigned i = 0; i < DibColourCount(depth); ++i) {
    colours[4 * i + 0] = static_cast<std::uint8_t>(255 - i);    // blue
    colours[4 * i + 1] = static_cast<std::uint8_t>(i * 7 + 3);  // green
    colours[4 * i + 2] = static_cast<std::uint8_t>(i);          // red
  }
  const std::size_t rowBytes = depth == 24 ? static_cast<std::size_t>(width) * 3 : static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < rowBytes; ++x) {
      // Most pixels stay, a band moves with the frame number.
      std::uint8_t value = static_cast<std::uint8_t>((x + 3 * y) % 200);
      const bool inBand = (x + static_cast<std::size_t>(y)) % 5 == static_cast<std::size_t>(number) % 5;
      if (number > 0 && inBand) value = static_cast<std::uint8_t>(200 + number * 11 + x % 3);
      dib.bmp[static_cast<std::size_t>(y) * dib.stride + x] = value;
    }
  }
  return dib;
}

// The BMP file the deconverter must write for a frame: file header, info
// header, 256 colour entries, the rows as the frame buffer holds them.
inline Bytes ExpectedBmp(const Dib& frame) {
  Bytes b = {'B', 'M'};
  PutU32(b, static_cast<std::uint32_t>(1078 + frame.imageSize));
  PutU16(b, 0);
  PutU16(b, 0);
  PutU32(b, 1078);
  b.insert(b.end(), frame.bmi.get(), frame.bmi.get() + frame.blockSize);
  return b;
}

// The dialog as a test drives it: the five fields, message boxes
// answered from a script and kept, every status text, the enabled state of
// the controls, and a hook that runs between the steps of the run (where a
// person's Cancel or Close would arrive). It switches the controls and the
// status line on the run's calls as the dialog does.
class ScriptedDialog : public DeconvObserver, public DeconverterWindow {
 public:
  std::map<DeconvField, std::string> fields;
  std::deque<int> answers;  // given in turn; AnswerOk once they run out
  std::vector<MessageRequest> shown;
  std::vector<std::string> statuses;
  std::map<int, bool> enabled;
  std::function<void(ScriptedDialog&, int pump)> onPump;
  int pumps = 0;
  int endResult = -1;
  std::vector<DeconvProgress> written;  // as the run told of each picture
  Host* diskFull = nullptr;
  DeconverterState run;  // the run this dialog drives

  ScriptedDialog(const fs::path& deltaFile, const fs::path& prefix, int from = 0, int to = 1000000) {
    fields[DeconvField::Deltafile] = deltaFile.string();
    fields[DeconvField::Picture] = prefix.string();
    fields[DeconvField::Format] = kDefaultNameFormat;
    fields[DeconvField::From] = std::to_string(from);
    fields[DeconvField::To] = std::to_string(to);
  }

  // The fields as the dialog hands them to ReadRunFields.
  DeconvFieldReader Fields() {
    return [this](DeconvField field, int maxLength) {
      return fields[field].substr(0, static_cast<std::size_t>(maxLength));
    };
  }

  // Deconv: the run with the fields' parameters, step after step, the hook
  // between the steps. The run's result.
  int Deconvert() {
    if (DeconversionUnderWay(run)) return 0;
    const DeconvParameters parameters = ReadRunFields(Fields());
    SetRunControls(false);
    enabled[kCancelButton] = true;
    StartDeconversion(run, parameters);
    while (DeconversionStep(*this, run)) {
      ++pumps;
      if (onPump) onPump(*this, pumps);
    }
    return run.result;
  }

  void FrameBegun(const std::string& name) override { statuses.push_back(name); }
  void FrameWritten(const DeconvProgress& progress) override {
    if (progress.frames == 1) statuses.push_back("");
    written.push_back(progress);
  }
  // The disk-full question goes to `diskFull` when a test gives one.
  bool RetryAfterDiskFull() override {
    return (diskFull ? diskFull->ShowMessage(DiskFullBox()) : Ask(DiskFullBox())) == AnswerRetry;
  }
  void Message(const DeconvMessage& message) override { Ask(DeconverterMessageBox(message)); }
  void RunEnded(int) override {
    statuses.push_back(kStatusEnd);
    SetRunControls(true);
    enabled[kCancelButton] = false;
  }

  int Ask(const MessageRequest& request) override {
    shown.push_back(request);
    if (answers.empty()) return AnswerOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowStatus(const std::string& text) override { statuses.push_back(text); }

  void SetRunControls(bool enable) {
    for (int control : {kPictureField, kDeltafileField, kFormatField, kFromField, kToField, kPictureButton,
                        kDeltafileButton, kDeconvButton, kCancelButton}) {
      enabled[control] = enable;
    }
  }
};

// The names of the files in a folder, sorted.
inline std::vector<std::string> FileNamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
