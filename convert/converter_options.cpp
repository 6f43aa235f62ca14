#include "convert/converter_options.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "convert/converter_state.h"
#include "convert/picture_names.h"
#include "exec/fs_services.h"
#include "exec/host.h"
#include "exec/profile.h"
#include "exec/qt/program_start.h"

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads one key of [DeltaConv]; `length` is the longest value taken.
std::string ReadConverterKey(const char* key, const char* defaultValue, std::size_t length) {
  return GetProfileString(kConverterIni, kConverterSection, key, defaultValue, length + 1);
}

// The longest picture prefix and name format taken from the settings: what
// the dialog's fields hold, so a long prefix written by the renderer is not
// cut into the name of other files.
constexpr std::size_t kSettingsNameLength = 260;
constexpr std::size_t kSettingsNumberLength = 20;
constexpr std::size_t kGoLength = 10;
constexpr std::size_t kBaseLength = 255;

}  // namespace

ConverterOptionTable StartConverterOptions() {
  return {{
      {"NAME", "", false},
      {"TO", "", false},
      {"FORMAT", "%03d.PIC", true},
      {"FIRSTINDEX", "0", true},
      {"LASTINDEX", "1000000", true},
      {"DELTATYPE", "3", true},
      {"QUIET", "", false},
  }};
}

int MatchOption(ConverterOptionTable& options, const std::string& argument) {
  for (ConverterOption& option : options) {
    const std::string name = option.name;
    if (argument.size() <= name.size() || argument[name.size()] != '=') continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = UpperAscii(argument[i]) == name[i];
    if (!same) continue;
    option.value = argument.substr(name.size() + 1);
    option.set = true;
    return 1;
  }
  return 0;
}

std::string DefaultOutputName(const std::string& picturePrefix) {
  const std::size_t separator = picturePrefix.find_last_of("/\\");
  const std::string filePart = separator == std::string::npos ? picturePrefix : picturePrefix.substr(separator + 1);
  return filePart + ".dlt";
}

void ReadHandOverSettings(ConverterOptionTable& options, ConverterState& run) {
  const std::string lastPic = ReadConverterKey("LastPic", "", kSettingsNameLength);
  if (!lastPic.empty()) {
    options[kOptionName].value = lastPic;
    options[kOptionName].set = true;
    options[kOptionTo].value = DefaultOutputName(lastPic);
    options[kOptionTo].set = true;
  }
  const std::string format = ReadConverterKey("Format", "", kSettingsNameLength);
  if (!format.empty()) options[kOptionFormat].value = format;
  const std::string lastFrame = ReadConverterKey("LastFrame", "", kSettingsNumberLength);
  if (!lastFrame.empty()) options[kOptionLastIndex].value = lastFrame;
  const std::string firstFrame = ReadConverterKey("FirstFrame", "0", kSettingsNumberLength);
  if (!firstFrame.empty()) options[kOptionFirstIndex].value = firstFrame;
  if (ReadConverterKey("Go", "NO", kGoLength) == "YES") {
    run.handOver = true;
    WriteProfileString(kConverterIni, kConverterSection, "Go", "NO");
  }
}

namespace {

// The remembered fields: the option, its key, and the longest value taken.
struct RememberedField {
  ConverterOptionIndex option;
  const char* key;
  std::size_t length;
};
constexpr RememberedField kRememberedFields[] = {
    {kOptionName, "Picture", kSettingsNameLength},      {kOptionTo, "Output", kSettingsNameLength},
    {kOptionFormat, "NameFormat", kSettingsNameLength}, {kOptionFirstIndex, "From", kSettingsNumberLength},
    {kOptionLastIndex, "To", kSettingsNumberLength},    {kOptionDeltaType, "Type", kSettingsNumberLength},
};

}  // namespace

void RememberConverterFields(const ConverterOptionTable& fields) {
  for (const RememberedField& field : kRememberedFields) {
    WriteProfileString(kConverterIni, kConverterSection, field.key, fields[field.option].value);
  }
}

void RestoreConverterFields(ConverterOptionTable& options) {
  if (options[kOptionName].set) return;  // the renderer's sequence waits
  // A value of the remembered set is taken even when empty (a field left
  // empty); a key never written leaves the default.
  constexpr const char* kUnwritten = "\x01";
  for (const RememberedField& field : kRememberedFields) {
    const std::string value = ReadConverterKey(field.key, kUnwritten, field.length);
    if (value == kUnwritten) continue;
    options[field.option].value = value;
    options[field.option].set = !value.empty() || options[field.option].set;
  }
}

std::string ReadPictureFolderSetting() { return ReadConverterKey("PictureFolder", "", kSettingsNameLength); }

void WritePictureFolderSetting(const std::string& folder) {
  WriteProfileString(kConverterIni, kConverterSection, "PictureFolder", folder);
}

void WriteLastDelta(const ConverterState& run) {
  const std::string& name = run.parameters.outputName;
  if (name.empty()) return;
  const std::optional<std::string> full = FullPath(name);
  WriteProfileString(kConverterIni, kConverterSection, "LastDelta", full ? *full : name);
}

void DeleteHandedOverPictures(const ConverterOptionTable& options, const ConverterState& run) {
  std::int64_t first = ReadDecimal(options[kOptionFirstIndex].value);
  std::int64_t last = ReadDecimal(options[kOptionLastIndex].value);
  if (first > last) std::swap(first, last);
  std::string name;
  for (std::int64_t index = first; index <= last; ++index) {
    // Names are built exactly as the run built them; a format the run
    // refused names no picture, so nothing is deleted.
    if (!BuildPictureName(run.parameters.picturePrefix, run.parameters.nameFormat, static_cast<int>(index), name))
      break;
    // The run's loader opened the name with every '\' turned into '/'
    // (settings written on Windows); the deletion takes the same file.
    name = BackslashesToSlashes(std::move(name));
    std::error_code error;
    if (std::filesystem::is_directory(name, error)) continue;
    std::filesystem::remove(name, error);
  }
  for (const char* key : {"LastPic", "Format", "FirstFrame", "LastFrame"}) {
    WriteProfileString(kConverterIni, kConverterSection, key, "");
  }
}

void LaunchPlayer() {
  std::string base = BackslashesToSlashes(GetProfileString(kProductIni, "Paths", "Base", "", kBaseLength + 1));
  if (base.empty()) base = QCoreApplication::applicationDirPath().toStdString();
  StartProgram(base + "/anivue", {"-p"});
}

double ReadFrameRateSetting() {
  const std::string text = ReadConverterKey("FrameRate", "", kSettingsNumberLength);
  if (text.empty()) return 0;
  char* end = nullptr;
  const double rate = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(rate >= 0.01 && rate <= 1000)) return 0;
  return rate;
}

TargaOrigin ReadTargaOriginSetting() {
  std::string text = ReadConverterKey("TargaOrigin", "File", kSettingsNumberLength);
  for (char& c : text) c = UpperAscii(c);
  return text == "TOP" ? TargaOrigin::Top : TargaOrigin::File;
}
