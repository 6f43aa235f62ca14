// Frame presentation on its own: the diagnostics boxes of each drawing step
// and caller, the dirty rectangle limiting the blit on a palette device, and
// the true-colour display converting only what a delta changed.
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exec/qt/message_box.h"
#include "exec/qt/qt_host.h"
#include "player/delta_player.h"
#include "player/player_state.h"
#include "player/presentation.h"
#include "player/tests/delta_test_files.h"
#include "tests/message_box_recorder.h"
#include "tests/qt_test_application.h"
#include "tests/scripted_host.h"
#include "tests/temp_folder.h"

namespace {

const auto* const kQtEnvironment = AddQtTestApplication("presentation_tests");

class PresentationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateDib(frame, 12, 6, 8));
    for (int i = 0; i < 256; ++i) DibColourTable(frame)[4 * i + 1] = static_cast<std::uint8_t>(i);
    for (std::size_t i = 0; i < frame.imageSize; ++i) frame.bmp[i] = static_cast<std::uint8_t>(i);
  }
  void Open(Presentation::DisplayKind kind) {
    presentation.SetDisplayKind(kind);
    presentation.DetectDisplay(nullptr);
    presentation.BuildPalette(frame);
    ASSERT_EQ(presentation.CreateFrameBitmap(frame, Presentation::BitmapFor::Open), 1);
    ASSERT_EQ(presentation.BeginPresentation(), 1);
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const MessageBoxShown& box : boxes) captions.push_back(box.caption);
    return captions;
  }

  MessageBoxRecorder recorder;  // answers every box OK
  std::vector<MessageBoxShown>& boxes = recorder.shown;
  Dib frame;
  PlayerState player;
  Presentation presentation{player};
};

TEST_F(PresentationTest, AFailedUpdateNamesItsCallerAndEndsThePlayback) {
  struct Case {
    std::uint32_t deltaType;  // kFliDelta: an FLI/FLC frame
    Presentation::DisplayKind kind;
    std::vector<std::string> captions;
  };
  const Case cases[] = {
      {kDWordDelta, Presentation::DisplayKind::TrueColour, {"ANIVUE 3", "ANIVUE 3.1"}},
      {kWordDelta, Presentation::DisplayKind::TrueColour, {"ANIVUE 5"}},
      {kByteDelta, Presentation::DisplayKind::PaletteDevice, {"ANIVUE 7"}},
      {kFliDelta, Presentation::DisplayKind::PaletteDevice, {"ANIVUE 1"}},
  };
  Dib other;
  ASSERT_TRUE(AllocateDib(other, 13, 6, 8));  // not the size of the device bitmap
  for (const Case& c : cases) {
    boxes.clear();
    player.quitRequested = 0;
    Open(c.kind);
    int result = c.deltaType == kFliDelta ? presentation.PresentFliFrame(other, DirtyRect{0, 0, 3, 3})
                                          : presentation.PresentFrame(other, c.deltaType);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Captions(), c.captions) << c.deltaType;
    EXPECT_EQ(player.quitRequested, 1);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text.rfind("SetDIBits() failed ", 0), 0u);
    EXPECT_EQ(boxes[0].icon, MessageIcon::Error);
    EXPECT_EQ(boxes[0].owner, nullptr);
    if (boxes.size() > 1) {
      EXPECT_EQ(boxes[1].text.rfind("hTmpDC ", 0), 0u);
      EXPECT_NE(boxes[1].text.find(", biHeight 6, Dib->bmp "), std::string::npos);
    }
  }
  boxes.clear();
  EXPECT_EQ(presentation.ShowFirstFrame(other), 0);
  EXPECT_EQ(Captions(), std::vector<std::string>{"ANIVUE 9"});
  EXPECT_EQ(boxes[0].text.rfind("SetDIBitsToDevice() failed ", 0), 0u);
}

TEST_F(PresentationTest, ReloadBitmapAndMissingSurfaceFailures) {
  Open(Presentation::DisplayKind::TrueColour);
  presentation.SetLargestBitmap(QSize(8, 8));
  EXPECT_EQ(presentation.CreateFrameBitmap(frame, Presentation::BitmapFor::Reload), 0);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"ANIVUE 22", "ANIVUE 23"}));
  EXPECT_EQ(boxes[1].text.rfind("biWidth 12, biHeight 6, Dib->bmp ", 0), 0u);
  // The window keeps the picture it showed.
  EXPECT_FALSE(presentation.Picture().isNull());

  boxes.clear();
  Presentation fresh(player);
  EXPECT_EQ(fresh.BeginPresentation(), 0);
  EXPECT_EQ(Captions(), std::vector<std::string>{"ANIVUE 30"});
  EXPECT_EQ(boxes[0].text.rfind("CreateCompatibleDC() failed ", 0), 0u);
  EXPECT_EQ(player.quitRequested, 1);
}

TEST_F(PresentationTest, PaletteDeviceBlitsOnlyTheDirtyRectangle) {
  Open(Presentation::DisplayKind::PaletteDevice);
  ASSERT_EQ(presentation.ShowFirstFrame(frame), 1);
  const QImage before = presentation.Picture().copy();
  for (std::size_t i = 0; i < frame.imageSize; ++i) frame.bmp[i] = static_cast<std::uint8_t>(255 - frame.bmp[i]);

  // A frame that changed nothing blits nothing.
  ASSERT_EQ(presentation.PresentFliFrame(frame, DirtyRect{11, 5, 0, 0}), 1);
  EXPECT_EQ(presentation.Picture(), before);

  ASSERT_EQ(presentation.PresentFliFrame(frame, DirtyRect{2, 1, 4, 3}), 1);
  const QImage& after = presentation.Picture();
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 12; ++x) {
      bool inside = x >= 2 && x <= 4 && y >= 1 && y <= 3;
      const std::uint8_t index = frame.bmp[static_cast<std::size_t>(5 - y) * frame.stride + x];
      QRgb expected = inside ? qRgb(0, index, 0) : before.pixel(x, y);
      EXPECT_EQ(after.pixel(x, y), expected) << x << "," << y;
    }
  }
  // A rectangle reaching outside the frame is cut to it.
  EXPECT_EQ(presentation.PresentFliFrame(frame, DirtyRect{-5, -5, 100, 100}), 1);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PresentationTest, TrueColourShowsTheWholeFrameAndMapsNoPalette) {
  Open(Presentation::DisplayKind::TrueColour);
  EXPECT_TRUE(presentation.DirectDraw());
  EXPECT_EQ(presentation.PaletteSize(), 0);
  EXPECT_EQ(presentation.MapOwnPalette(), 0);
  ASSERT_EQ(presentation.PresentFliFrame(frame, DirtyRect{11, 5, 0, 0}), 1);
  EXPECT_EQ(presentation.Picture().pixel(3, 0), qRgb(0, frame.bmp[5 * frame.stride + 3], 0));
}

// The frame as the window should show it, pixel by pixel from the frame
// record (line 0 at the top).
QImage ExpectedPicture(const Dib& dib) {
  const int width = DibWidth(dib), height = DibHeight(dib);
  const unsigned depth = DibDepth(dib);
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = dib.bmp + static_cast<std::size_t>(height - 1 - y) * dib.stride;
    for (int x = 0; x < width; ++x) {
      if (depth == 24) {
        image.setPixel(x, y, qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
        continue;
      }
      const unsigned bit = static_cast<unsigned>(x) * depth;
      const unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
      const std::uint8_t* entry = DibColourTable(dib) + 4 * index;
      image.setPixel(x, y, qRgb(entry[2], entry[1], entry[0]));
    }
  }
  return image;
}

// A playback observer that presents each delta frame with what it changed and
// checks the picture against the whole frame.
class CheckingPlayback : public PlaybackObserver {
 public:
  CheckingPlayback(PlayerState& state, Presentation& presentation) : state_(state), presentation_(presentation) {}
  int presented = 0;
  int wrong = 0;
  int PresentFrame(std::uint32_t deltaType) override {
    if (!presentation_.PresentFrame(*state_.dib, deltaType, &state_.deltaChange)) return 0;
    ++presented;
    if (presentation_.Picture() != ExpectedPicture(*state_.dib)) ++wrong;
    return 1;
  }
  int PresentFliFrame() override { return 0; }
  int PresentFirstFrame() override { return 0; }
  int RecreateFrameBitmap() override { return 1; }

 private:
  PlayerState& state_;
  Presentation& presentation_;
};

// Each frame converts only the lines and columns its delta wrote; the
// picture must still be the whole frame after every one, for every delta
// unit and depth, odd widths and changes in the row padding included.
TEST(PresentationOfDeltas, ConvertingOnlyWhatChangedShowsEveryWholeFrame) {
  TempFolder folder;
  struct Case {
    std::uint32_t type;
    std::int32_t width, height;
    unsigned depth;
  };
  const Case cases[] = {{kByteDelta, 13, 7, 8},
                        {kWordDelta, 9, 5, 24},
                        {kDWordDelta, 21, 6, 4},
                        {kDWordDelta, 30, 4, 1},
                        {kByteDelta, 17, 9, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + ", " + std::to_string(c.width) + "x" + std::to_string(c.height) + ", " +
                 std::to_string(c.depth) + " bits");
    std::vector<Dib> frames = TestSequence(c.width, c.height, c.depth, 13, 5 + c.depth);
    // And a change from the middle of one stored row into the start of the
    // next: the columns before its start are written in the second row.
    frames.emplace_back();
    ASSERT_TRUE(AllocateDib(frames.back(), c.width, c.height, c.depth));
    std::memcpy(frames.back().bmi.get(), frames[12].bmi.get(), frames.back().blockSize);
    const std::size_t stride = frames.back().stride;
    for (std::size_t i = stride + stride / 2; i < 2 * stride + 2; ++i) frames.back().bmp[i] ^= 0xA5;
    const std::string path = (folder.path() / "deltas.dlt").string();
    WriteDeltaFile(path, frames, c.type);
    ScriptedHost host;
    PlayerState player;
    player.parameters.fileName = path;
    ASSERT_EQ(LoadAnimation(&host, player), 1);
    Presentation presentation(player);
    presentation.SetDisplayKind(Presentation::DisplayKind::TrueColour);
    presentation.DetectDisplay(nullptr);
    presentation.BuildPalette(*player.dib);
    ASSERT_EQ(presentation.CreateFrameBitmap(*player.dib, Presentation::BitmapFor::Open), 1);
    ASSERT_EQ(presentation.BeginPresentation(), 1);
    ASSERT_EQ(presentation.ShowFirstFrame(*player.dib), 1);
    CheckingPlayback playback(player, presentation);
    PlayDeltas(playback, player);
    EXPECT_EQ(playback.presented, 14);  // the deltas and the closing one
    EXPECT_EQ(playback.wrong, 0);
  }
}

}  // namespace
