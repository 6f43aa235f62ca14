/*
 * Turns decoded frames, whose pixel rows are stored bottom row first, into picture_, the RGB32
 * image of the window, and asks the target widget to repaint what changed. The display kind, set
 * first, picks one of two paths: on a direct-colour display a frame is converted straight into
 * picture_, while on a palette display it becomes colour indices in deviceBitmap_, which Blit then
 * looks up in systemPalette_. The palette is built for the chosen kind, the images are made next,
 * and BeginPresentation maps the palette before frames are presented. A step that fails during
 * playback shows a diagnostics box and sets player_.quitRequested.
 */
#include "player/presentation.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "exec/fs_services.h"
#include "exec/qt/message_box.h"
#include "resio/reader_kernels.h"

namespace {

// Diagnostics texts; the number after "failed" is the last error code.
constexpr const char* kSetDibitsFailed = "SetDIBits() failed %ld";
constexpr const char* kBitBltFailed = "BitBlt() failed %ld";
constexpr const char* kSetDibitsToDeviceFailed = "SetDIBitsToDevice() failed %ld";
constexpr const char* kCreateBitmapFailed = "CreateBitmap() failed %ld";
constexpr const char* kCreateCompatibleDcFailed = "CreateCompatibleDC() failed %ld";
// Addresses are shown as plain decimal numbers, 64 bits wide here.
constexpr const char* kDwordDetails = "hTmpDC %lld, hBmp %lld, biHeight %d, Dib->bmp %lld, Dib->bmi %lld";
constexpr const char* kOpenBitmapDetails = "biWidth %d, biHeight %d, biPlanes %d, biBitCount %d, Dib->bmp %lld";
constexpr const char* kReloadBitmapDetails = "biWidth %d, biHeight %d, Dib->bmp %lld";

// The format must hold exactly one %ld, since the last error code is the only argument. Text
// beyond 127 characters is cut off.
std::string ErrorText(const char* format) {
  char text[128];
  std::snprintf(text, sizeof text, format, static_cast<long>(LastErrorCode()));
  return text;
}

long long AddressOf(const void* p) { return static_cast<long long>(reinterpret_cast<std::intptr_t>(p)); }

// Reads the 16-bit plane count, low byte first, at offset 12 of the bitmap header. The header must
// be present, as it is not tested here.
int DibPlanes(const Dib& dib) {
  const std::uint8_t* info = dib.bmi.get();
  return info[12] | info[13] << 8;
}

// Whether the frame record holds a picture that `image` can take: same size,
// rows long enough for the width, and the whole pixel array present.
bool FrameFits(const Dib& dib, const QImage& image) {
  // The pointers are tested before the size and depth are asked for, so a record without a header
  // or pixels is simply refused.
  if (!dib.bmi || !dib.bmp || image.isNull()) return false;
  std::int32_t width = DibWidth(dib);
  std::int32_t height = DibHeight(dib);
  unsigned depth = DibDepth(dib);
  if (width <= 0 || height <= 0 || width != image.width() || height != image.height()) return false;
  // These are the depths the converters below handle; 16 and 32 bits are refused here.
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24) return false;
  // Rounds up to whole bytes: 5 pixels of 4 bits are 20 bits, and (20 + 7) / 8 gives 3 bytes. The
  // 64-bit type keeps a large width from overflowing.
  std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * depth + 7) / 8;
  if (dib.stride < rowBytes) return false;
  // This bound is what lets FrameLine and the converters index the pixel array without checks of
  // their own.
  return static_cast<std::uint64_t>(dib.stride) * static_cast<std::uint64_t>(height) <= dib.imageSize;
}

// Frame line y (from the top) lies in pixel-array row height - 1 - y.
const std::uint8_t* FrameLine(const Dib& dib, int y) {
  return dib.bmp + static_cast<std::size_t>(DibHeight(dib) - 1 - y) * dib.stride;
}

// One line of a 1-, 4- or 8-bit frame through a table of its colour indices.
// `count` pixels from column `from` of the line into dst[from...].
template <typename Out>
void ConvertIndexedLine(const std::uint8_t* src, int from, int count, unsigned depth, const Out* table, Out* dst) {
  // `src` and `dst` both point at column 0 of the line, so `from` must not be added to them
  // beforehand. For 8 bits the table needs 256 entries, because the pixel value indexes it
  // unchecked.
  const int end = from + count;
  switch (depth) {
    case 8:
      for (int x = from; x < end; ++x) dst[x] = table[src[x]];
      break;
    case 4:
      for (int x = from; x < end; ++x) {
        // Two pixels share a byte, the left one in the high half: column 5 is the low half of byte
        // 2, column 4 its high half.
        std::uint8_t pair = src[x >> 1];
        dst[x] = table[(x & 1) ? (pair & 0x0F) : (pair >> 4)];
      }
      break;
    case 1:
      // The leftmost pixel is the highest bit: column 10 lies in byte 1 and is shifted down by 7 -
      // 2 = 5.
      for (int x = from; x < end; ++x) dst[x] = table[(src[x >> 3] >> (7 - (x & 7))) & 1];
      break;
    default: break;
  }
}

// The entry of the 3-3-2 cube nearest to a colour (the cube is separable,
// so each channel takes its nearest level).
int CubeIndex(int red, int green, int blue) {
  // Red and green levels are 32 apart and blue levels 64, so adding half a step rounds to the
  // nearest. The minimum holds the top: red 255 gives 271 / 32 = 8, cut to 7. The colour (255,
  // 100, 100) becomes levels 7, 3 and 2, hence index 224 + 12 + 2 = 238.
  int r = std::min(7, (red + 16) / 32);
  int g = std::min(7, (green + 16) / 32);
  int b = std::min(3, (blue + 32) / 64);
  return r * 32 + g * 4 + b;
}

// The palette entry nearest to a colour.
int NearestEntry(const std::vector<QRgb>& palette, QRgb colour) {
  // An empty palette yields 0, so callers make sure there is an entry to use. On equal distances
  // the lower index wins, and an exact match ends the search.
  int best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    long dr = qRed(palette[i]) - qRed(colour);
    long dg = qGreen(palette[i]) - qGreen(colour);
    long db = qBlue(palette[i]) - qBlue(colour);
    long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
      if (distance == 0) break;
    }
  }
  return best;
}

// Colour table entries take four bytes in the order blue, green, red, unused, hence the reversed
// indices.
QRgb ColourEntry(const Dib& dib, unsigned index) {
  const std::uint8_t* entry = DibColourTable(dib) + 4 * index;
  return qRgb(entry[2], entry[1], entry[0]);
}

}  // namespace

// Captions of the boxes Present shows, one set per kind of frame, so that a message tells which
// step failed.
struct Presentation::Labels {
  const char* update;
  const char* details;  // a second box after a failed update step, or null
  const char* blit;
};

void ShowDiagnosticsBox(const char* label, const std::string& text) {
  MessageRequest request;
  request.text = text;
  request.caption = label;
  request.icon = MessageIcon::Error;
  request.buttons = MessageButtons::Ok;
  ShowQtMessageBox(nullptr, request);
}

// A display kind that was set beforehand wins over what the screen reports.
void Presentation::DetectDisplay(const QWidget* window) {
  if (displayKind_ != DisplayKind::Detect) {
    SetPaletteDevice(displayKind_ == DisplayKind::PaletteDevice);
    return;
  }
  QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  // Only a known depth of 1 to 8 bits counts as a palette display; with no screen or a depth of 0
  // the direct-colour path is taken.
  SetPaletteDevice(screen && screen->depth() > 0 && screen->depth() <= 8);
}

// Must run before BuildPalette and CreateFrameBitmap, which choose the palette and the image
// format from these fields. The system palette starts black and gets its colours from
// MapOwnPalette.
void Presentation::SetPaletteDevice(bool paletteDevice) {
  paletteSize_ = paletteDevice ? 256 : 0;
  directDraw_ = !paletteDevice;
  systemPalette_.assign(paletteDevice ? 256 : 0, qRgb(0, 0, 0));
}

// A frame with a colour table supplies its own palette. One without gets the colour cube on a
// palette display and no palette at all on a direct-colour one.
void Presentation::BuildPalette(const Dib& dib) {
  logicalPalette_.clear();
  unsigned depth = DibDepth(dib);
  unsigned count = DibColourCount(depth);
  if (count > 0) {
    logicalPalette_.reserve(count);
    for (unsigned i = 0; i < count; ++i) logicalPalette_.push_back(ColourEntry(dib, i));
  } else if (paletteSize_ != 0) {
    logicalPalette_.reserve(256);
    // The nesting gives entry r * 32 + g * 4 + b, the number CubeIndex computes; changing one
    // means changing the other.
    for (int r = 0; r < 8; ++r)
      for (int g = 0; g < 8; ++g)
        for (int b = 0; b < 4; ++b) logicalPalette_.push_back(qRgb(r * 32, g * 32, b * 64));
  }
}

void Presentation::DeletePalette() {
  logicalPalette_.clear();
  paletteSelected_ = false;
}

// BitmapFor::Open makes both images; any other use replaces only deviceBitmap_ and keeps the
// picture already shown. Returns 1, or 0 after showing two boxes.
int Presentation::CreateFrameBitmap(const Dib& dib, BitmapFor which) {
  DeleteFrameBitmap();
  int width = DibWidth(dib);
  int height = DibHeight(dib);
  bool fits = width > 0 && height > 0 && width <= largestBitmap_.width() && height <= largestBitmap_.height();
  if (fits) {
    deviceBitmap_ = QImage(width, height, directDraw_ ? QImage::Format_RGB32 : QImage::Format_Indexed8);
    if (which == BitmapFor::Open && !deviceBitmap_.isNull()) {
      picture_ = QImage(width, height, QImage::Format_RGB32);
      // Fills the picture with the window's background, since a new QImage has undefined contents
      // until the first frame is drawn.
      QColor background = target_ ? target_->palette().window().color() : QColor(Qt::white);
      if (!picture_.isNull()) picture_.fill(background);
    }
  }
  // When the picture is kept, a frame of another size fails here, because Blit uses the same
  // coordinates in both images.
  bool made = fits && !deviceBitmap_.isNull() && !picture_.isNull() && picture_.size() == deviceBitmap_.size();
  if (made) {
    Repaint(picture_.rect());
    return 1;
  }
  deviceBitmap_ = QImage();
  char details[200];
  if (which == BitmapFor::Open) {
    // A failed opening leaves no picture, which BeginPresentation then reports; a failed reload
    // keeps the old one.
    picture_ = QImage();
    ShowDiagnosticsBox("ANIVUE 20", ErrorText(kCreateBitmapFailed));
    std::snprintf(details, sizeof details, kOpenBitmapDetails, width, height, DibPlanes(dib),
                  static_cast<int>(DibDepth(dib)), AddressOf(dib.bmp));
    ShowDiagnosticsBox("ANIVUE 21", details);
  } else {
    ShowDiagnosticsBox("ANIVUE 22", ErrorText(kCreateBitmapFailed));
    std::snprintf(details, sizeof details, kReloadBitmapDetails, width, height, AddressOf(dib.bmp));
    ShowDiagnosticsBox("ANIVUE 23", details);
  }
  return 0;
}

// The picture is left alone, so the window can go on showing the last frame.
void Presentation::DeleteFrameBitmap() { deviceBitmap_ = QImage(); }

int Presentation::BeginPresentation() {
  // The staging surface of playback is the window's picture; without it
  // there is nowhere to draw.
  if (picture_.isNull()) {
    ShowDiagnosticsBox("ANIVUE 30", ErrorText(kCreateCompatibleDcFailed));
    player_.quitRequested = 1;
    return 0;
  }
  if (HasPalette()) {
    // The mapping has to come before the first conversion, which would otherwise find the colours
    // of an earlier palette, or black, in the system palette.
    paletteSelected_ = true;
    MapOwnPalette();
  }
  return 1;
}

void Presentation::EndPresentation() { paletteSelected_ = false; }

// Copies the logical palette into the same positions of the system palette and returns how many
// entries changed. System entries beyond a shorter logical palette keep their colours. Pixels
// already in picture_ are RGB values and do not follow the change.
int Presentation::MapOwnPalette() {
  if (directDraw_ || logicalPalette_.empty()) return 0;
  int changed = 0;
  for (std::size_t i = 0; i < logicalPalette_.size() && i < systemPalette_.size(); ++i) {
    if (systemPalette_[i] != logicalPalette_[i]) {
      systemPalette_[i] = logicalPalette_[i];
      ++changed;
    }
  }
  return changed;
}

// Converts the given area, or the whole frame when `area` is null. The frame is checked even if
// the area is empty, so a mismatched record still fails.
bool Presentation::ConvertToPicture(const Dib& dib, const QRect* area) {
  if (!FrameFits(dib, picture_)) return false;
  const QRect part = area ? area->intersected(picture_.rect()) : picture_.rect();
  if (part.isEmpty()) return true;
  const int left = part.left();
  const int width = part.width();
  unsigned depth = DibDepth(dib);
  bool throughPalette = !directDraw_ && HasPalette();
  if (depth == 24) {
    // The frame's lines through the fastest form of the conversion this
    // processor runs (all of a frame's lines change in the worst case).
    const auto convertBgr = ReaderKernelsInUse().bgrToOpaqueColours;
    for (int y = part.top(); y <= part.bottom(); ++y) {
      const std::uint8_t* src = FrameLine(dib, y) + 3 * static_cast<std::size_t>(left);
      // Both pointers are moved to the left edge here, as the loops below count from 0, unlike
      // ConvertIndexedLine.
      auto* dst = reinterpret_cast<QRgb*>(picture_.scanLine(y)) + left;
      if (throughPalette) {
        for (int x = 0; x < width; ++x, src += 3) dst[x] = systemPalette_[CubeIndex(src[2], src[1], src[0])];
      } else {
        convertBgr(dst, src, static_cast<std::size_t>(width));
      }
    }
    return true;
  }
  QRgb table[256] = {};
  unsigned count = DibColourCount(depth);
  for (unsigned i = 0; i < count; ++i) {
    QRgb colour = ColourEntry(dib, i);
    // An index into the logical palette also serves the system palette because MapOwnPalette keeps
    // positions. Doing the search once per table entry spares it for each pixel.
    table[i] = throughPalette ? systemPalette_[NearestEntry(logicalPalette_, colour)] : colour;
  }
  for (int y = part.top(); y <= part.bottom(); ++y) {
    ConvertIndexedLine(FrameLine(dib, y), left, width, depth, table, reinterpret_cast<QRgb*>(picture_.scanLine(y)));
  }
  return true;
}

// Stores palette indices instead of colours, for the whole frame. A null bitmap has no indexed
// format and is refused by the first test.
bool Presentation::ConvertToDeviceBitmap(const Dib& dib) {
  if (deviceBitmap_.format() != QImage::Format_Indexed8 || !HasPalette()) return false;
  if (!FrameFits(dib, deviceBitmap_)) return false;
  int width = deviceBitmap_.width();
  int height = deviceBitmap_.height();
  unsigned depth = DibDepth(dib);
  if (depth == 24) {
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* src = FrameLine(dib, y);
      std::uint8_t* dst = deviceBitmap_.scanLine(y);
      // The cube index is used directly as a palette index, which relies on BuildPalette having
      // laid out the cube for a frame without a colour table.
      for (int x = 0; x < width; ++x, src += 3) dst[x] = static_cast<std::uint8_t>(CubeIndex(src[2], src[1], src[0]));
    }
    return true;
  }
  std::uint8_t table[256] = {};
  unsigned count = DibColourCount(depth);
  for (unsigned i = 0; i < count; ++i) {
    table[i] = static_cast<std::uint8_t>(NearestEntry(logicalPalette_, ColourEntry(dib, i)));
  }
  for (int y = 0; y < height; ++y) {
    ConvertIndexedLine(FrameLine(dib, y), 0, width, depth, table, deviceBitmap_.scanLine(y));
  }
  return true;
}

// The area must lie within both images, since nothing is clipped here; its right and bottom edges
// are included.
void Presentation::Blit(const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const std::uint8_t* src = deviceBitmap_.constScanLine(y);
    auto* dst = reinterpret_cast<QRgb*>(picture_.scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) dst[x] = systemPalette_[src[x]];
  }
}

// Only schedules a paint: the widget draws later, from the event loop.
void Presentation::Repaint(const QRect& area) {
  if (!target_ || area.isEmpty()) return;
  if (targetScaleX_ == 1 && targetScaleY_ == 1) {
    target_->update(area);
    return;
  }
  // Smooth scaling reaches a pixel beyond the changed ones.
  const QRectF scaled(area.x() * targetScaleX_, area.y() * targetScaleY_, area.width() * targetScaleX_,
                      area.height() * targetScaleY_);
  target_->update(scaled.toAlignedRect().adjusted(-2, -2, 2, 2));
}

// Draws straight into picture_ and bypasses deviceBitmap_. That is harmless to later frames,
// because ConvertToDeviceBitmap rewrites the whole bitmap each time.
int Presentation::ShowFirstFrame(const Dib& dib) {
  if (!ConvertToPicture(dib)) {
    ShowDiagnosticsBox("ANIVUE 9", ErrorText(kSetDibitsToDeviceFailed));
    player_.quitRequested = 1;
    return 0;
  }
  Repaint(picture_.rect());
  return 1;
}

// `changed` matters only on a direct-colour display and `dirtyRect` only on a palette display;
// null means the whole picture. Returns 1, also when there was nothing to draw, or 0 once a
// failure has been shown and quitting requested.
int Presentation::Present(const Dib& dib, const Labels& labels, const DirtyRect* dirtyRect, const DirtyRect* changed) {
  // On a true-colour display only what changed needs converting and
  // repainting; the window's picture already shows the rest.
  QRect changedArea;
  const bool partial = directDraw_ && changed && !picture_.isNull();
  if (partial && changed->xmax >= changed->xmin && changed->ymax >= changed->ymin) {
    // The maxima are inclusive, as are the corners of a QRect: xmin 10 and xmax 19 give 10
    // columns. An empty rectangle leaves changedArea empty, so nothing is converted or repainted.
    changedArea =
        QRect(QPoint(changed->xmin, changed->ymin), QPoint(changed->xmax, changed->ymax)).intersected(picture_.rect());
  }
  bool updated = directDraw_ ? ConvertToPicture(dib, partial ? &changedArea : nullptr) : ConvertToDeviceBitmap(dib);
  if (!updated) {
    ShowDiagnosticsBox(labels.update, ErrorText(kSetDibitsFailed));
    if (labels.details) {
      char details[240];
      std::snprintf(details, sizeof details, kDwordDetails, AddressOf(picture_.constBits()),
                    AddressOf(deviceBitmap_.constBits()), dib.bmi ? DibHeight(dib) : 0, AddressOf(dib.bmp),
                    AddressOf(dib.bmi.get()));
      ShowDiagnosticsBox(labels.details, details);
    }
    player_.quitRequested = 1;
    return 0;
  }
  if (directDraw_) {
    Repaint(partial ? changedArea : picture_.rect());
    return 1;
  }
  if (picture_.size() != deviceBitmap_.size()) {
    ShowDiagnosticsBox(labels.blit, ErrorText(kBitBltFailed));
    player_.quitRequested = 1;
    return 0;
  }
  QRect area = picture_.rect();
  if (dirtyRect) {
    // An empty rectangle means the frame changed nothing; the bitmap has been updated and the
    // picture is already right.
    if (dirtyRect->xmax < dirtyRect->xmin || dirtyRect->ymax < dirtyRect->ymin) return 1;
    area = QRect(QPoint(dirtyRect->xmin, dirtyRect->ymin), QPoint(dirtyRect->xmax, dirtyRect->ymax))
               .intersected(picture_.rect());
    if (area.isEmpty()) return 1;
  }
  Blit(area);
  Repaint(area);
  return 1;
}

// The delta type selects only the captions, and a type that is neither dword nor word gets the
// byte set. The conversion is the same for all.
int Presentation::PresentFrame(const Dib& dib, std::uint32_t deltaType, const DirtyRect* changed) {
  static const Labels kDword{"ANIVUE 3", "ANIVUE 3.1", "ANIVUE 4"};
  static const Labels kWord{"ANIVUE 5", nullptr, "ANIVUE 6"};
  static const Labels kByte{"ANIVUE 7", nullptr, "ANIVUE 8"};
  const Labels& labels = deltaType == kDWordDelta ? kDword : deltaType == kWordDelta ? kWord : kByte;
  return Present(dib, labels, nullptr, changed);
}

// Passes its rectangle as the dirty one, so it limits the copy from deviceBitmap_ to the picture,
// not the conversion before it.
int Presentation::PresentFliFrame(const Dib& dib, const DirtyRect& dirtyRect) {
  static const Labels kFli{"ANIVUE 1", nullptr, "ANIVUE 2"};
  return Present(dib, kFli, &dirtyRect);
}
