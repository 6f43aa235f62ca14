// Frame presentation: puts the player's frame record on the screen. The
// device bitmap is a QImage of the frame; what the window shows is a second
// image of the frame's size (the window's picture), painted 1:1 at the top
// left of the picture area and kept until the next open, so that the window
// shows the last presented frame whenever it is repainted.
//
// Two display kinds, fixed once per window:
// - today's true-colour displays (directDraw set, paletteSize 0): every
//   frame is converted straight into the window's picture;
// - a palette device (paletteSize 256): colours go through the logical
//   palette (the frame's colour table, or a 3-3-2 colour cube for 24-bit
//   frames); each frame is converted into the device bitmap as palette
//   indices and then blitted into the window's picture, for FLI/FLC frames
//   only the dirty rectangle. This path is chosen with SetPaletteDevice.
//
// Every drawing failure shows a diagnostics box captioned "ANIVUE n" (error
// icon, no owner) that names the drawing step.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRgb>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "player/player_state.h"

class Presentation {
 public:
  // Presents the frames of `player`'s playback; a failure sets its
  // quitRequested.
  explicit Presentation(PlayerState& player) : player_(player) {}

  // The display kind: asked from the screen (a palette device has 8 bits or
  // fewer a pixel), or chosen.
  enum class DisplayKind { Detect, TrueColour, PaletteDevice };
  void SetDisplayKind(DisplayKind kind) { displayKind_ = kind; }
  // Fixes paletteSize and directDraw for the window, once at its creation.
  void DetectDisplay(const QWidget* window);
  int PaletteSize() const { return paletteSize_; }
  bool DirectDraw() const { return directDraw_; }

  // The largest device bitmap the display makes; a larger frame fails
  // CreateFrameBitmap. The default is the raster painter's coordinate range.
  void SetLargestBitmap(QSize size) { largestBitmap_ = size; }

  // The widget that paints Picture(); presenting schedules its repaint.
  void SetTarget(QWidget* target) { target_ = target; }
  // How much larger the target shows the picture, across and down (1 when
  // it paints it 1:1), so that a repaint covers the changed part there.
  void SetTargetScale(double across, double down) {
    targetScaleX_ = across;
    targetScaleY_ = down;
  }

  // Builds the logical palette for the frame: its colour table (1, 4 and 8
  // bits), or for 24 bits the 3-3-2 cube on a palette device and no palette
  // otherwise.
  void BuildPalette(const Dib& dib);
  void DeletePalette();
  bool HasPalette() const { return !logicalPalette_.empty(); }
  const std::vector<QRgb>& LogicalPalette() const { return logicalPalette_; }

  // Which caller makes the device bitmap: the open ("ANIVUE 20"/"21", which
  // also makes the window's picture anew) or the key frame reload ("ANIVUE
  // 22"/"23", the window's picture stays).
  enum class BitmapFor { Open, Reload };
  // Deletes the device bitmap and makes one of the frame's size; 1, or 0
  // after the two diagnostics boxes.
  int CreateFrameBitmap(const Dib& dib, BitmapFor which);
  void DeleteFrameBitmap();

  // Playback start and end: selects and maps the palette. 1 or 0 ("ANIVUE
  // 30", quitRequested set).
  int BeginPresentation();
  void EndPresentation();

  // Copies the whole frame into the window's picture ("ANIVUE 9").
  int ShowFirstFrame(const Dib& dib);
  // A delta file's frame; deltaType picks the labels (3/3.1/4 double-word,
  // 5/6 word, 7/8 byte deltas). When `changed` is given, it holds every
  // pixel that changed since the frame presented last (a delta file keeps
  // its colours), and on a true-colour display only those are converted
  // and repainted.
  int PresentFrame(const Dib& dib, std::uint32_t deltaType, const DirtyRect* changed = nullptr);
  // An FLI/FLC frame ("ANIVUE 1"/"2"); the blit covers dirtyRect only.
  int PresentFliFrame(const Dib& dib, const DirtyRect& dirtyRect);

  // Maps the logical palette into the display's palette; gives the number
  // of entries that changed.
  int MapOwnPalette();

  // What the window shows: null before the first open.
  const QImage& Picture() const { return picture_; }
  const QImage& DeviceBitmap() const { return deviceBitmap_; }
  // The display's palette on a palette device, as last mapped.
  const std::vector<QRgb>& SystemPalette() const { return systemPalette_; }

 private:
  struct Labels;
  int Present(const Dib& dib, const Labels& labels, const DirtyRect* dirtyRect, const DirtyRect* changed = nullptr);
  // Converts the whole frame, or only `area` of it (frame lines and pixel
  // columns, inside the picture).
  bool ConvertToPicture(const Dib& dib, const QRect* area = nullptr);
  bool ConvertToDeviceBitmap(const Dib& dib);
  void Blit(const QRect& area);
  void Repaint(const QRect& area);

  void SetPaletteDevice(bool paletteDevice);

  PlayerState& player_;
  DisplayKind displayKind_ = DisplayKind::Detect;
  int paletteSize_ = 0;
  bool directDraw_ = true;
  QSize largestBitmap_{32767, 32767};
  QPointer<QWidget> target_;
  double targetScaleX_ = 1;
  double targetScaleY_ = 1;
  std::vector<QRgb> logicalPalette_;
  std::vector<QRgb> systemPalette_;
  bool paletteSelected_ = false;
  QImage deviceBitmap_;
  QImage picture_;
};

// The text and caption of a diagnostics box, as shown.
void ShowDiagnosticsBox(const char* label, const std::string& text);
