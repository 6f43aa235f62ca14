// The deconversion's PNG pictures: a frame written as a PNG file when the
// name format asks for one.
#include <cerrno>
#include <vector>

#include "deconvert/deconversion.h"
#include "resio/png_writer.h"
#include "resio/whole_file_write.h"

// The length test comes first because the index below counts back from the end and would wrap for
// a shorter name. "001.Png" matches, "001.png.bak" does not.
bool NamesPngPicture(const std::string& name) {
  static constexpr char kExtension[] = ".png";
  constexpr std::size_t length = sizeof kExtension - 1;
  if (name.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    char c = name[name.size() - length + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExtension[i]) return false;
  }
  return true;
}

// Gives 1 once the whole file is written and 0 after an error box. The helper `show` returns that
// 0 itself, so each failure is one return statement.
int WriteFramePng(Host& dialog, const FrameBitmap& bitmap, const std::string& name) {
  auto show = [&](const char* text, int systemError) {
    MessageRequest request{text, kDeconverterTitle, MessageIcon::Error, MessageButtons::Ok};
    request.systemError = systemError;
    dialog.ShowMessage(request);
    return 0;
  };
  std::vector<std::uint8_t> file;
  // No system call failed here, so the box gets 0 as its system error.
  if (!EncodePng(PngPictureOfFrame(bitmap.frame), file)) return show(kTextOutOfMemory, 0);
  switch (WriteWholeFile(name, file)) {
    case WholeFileWrite::Ok: return 1;
    // errno is copied into the argument before the box is shown, so calls made for the box cannot
    // change the reported value.
    case WholeFileWrite::OpenFailed: return show(kTextErrorOpeningOutput, errno);
    case WholeFileWrite::WriteFailed: break;
  }
  return show(kTextErrorImage, errno);
}

int WriteFramePicture(Host& dialog, const FrameBitmap& bitmap, const std::string& name) {
  return NamesPngPicture(name) ? WriteFramePng(dialog, bitmap, name) : WriteFrameBmp(dialog, bitmap, name);
}
