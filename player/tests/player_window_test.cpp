// The player window on the offscreen platform: opening by argument, by -p
// and LastDelta, by the dialog and by a drop; the presented picture against
// the decoded frame on both display kinds; pause, play, Exit and close
// during playback; the speed bar; the start-up options and settings.
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exec/profile.h"
#include "exec/qt/file_dialog.h"
#include "exec/qt/message_box.h"
#include "exec/qt/qt_host.h"
#include "player/delta_player.h"
#include "player/player_startup.h"
#include "player/player_window.h"
#include "player/tests/delta_test_files.h"
#include "player/tests/fli_test_support.h"
#include "tests/ffmpeg_frames.h"
#include "tests/message_box_recorder.h"
#include "tests/qt_test_application.h"
#include "tests/requirements.h"
#include "tests/temp_folder.h"

namespace {

const auto* const kQtEnvironment = AddQtTestApplication("player_window_tests", false);

// Runs `act` on the modal widget of type T once it shows, unless `context`
// (the test's) is gone first.
template <typename T>
void WhenModalShows(QObject* context, std::function<void(T*)> act) {
  auto* timer = new QTimer(context);  // owned by the context
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    if (T* modal = qobject_cast<T*>(QApplication::activeModalWidget()); modal && modal->isVisible()) {
      timer->stop();
      act(modal);
    }
  });
  timer->start(10);
}

// Dispatches events until `done` holds or the time is up.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The frame as a viewer sees it: 1, 4, 8 bits through the colour table,
// 24 bits as stored, top line first.
QImage FrameImage(const Dib& dib) {
  int width = DibWidth(dib);
  int height = DibHeight(dib);
  unsigned depth = DibDepth(dib);
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = dib.bmp + static_cast<std::size_t>(height - 1 - y) * dib.stride;
    for (int x = 0; x < width; ++x) {
      QRgb colour;
      if (depth == 24) {
        colour = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      } else {
        unsigned bit = static_cast<unsigned>(x) * depth;
        unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
        const std::uint8_t* entry = DibColourTable(dib) + 4 * index;
        colour = qRgb(entry[2], entry[1], entry[0]);
      }
      image.setPixel(x, y, colour);
    }
  }
  return image;
}

QImage Grab(PlayerWindow& window) {
  QWidget* area = window.PictureArea();
  return area->grab(QRect(QPoint(0, 0), area->size())).toImage().convertToFormat(QImage::Format_RGB32);
}

// What the screen shows of the picture area: the window's contents as they
// were last painted and flushed to the screen, not the picture the window
// holds.
QImage OnScreen(PlayerWindow& window) {
  QWidget* area = window.PictureArea();
  QPoint at = area->mapTo(&window, QPoint(0, 0));
  QPixmap shown = window.screen()->grabWindow(window.winId(), at.x(), at.y(), area->width(), area->height());
  return shown.toImage().convertToFormat(QImage::Format_RGB32);
}

class PlayerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (folder.path() / "config").c_str());
  }
  void TearDown() override {
    window.reset();
    QCoreApplication::processEvents();
  }
  std::string WriteFile(const std::string& name, std::uint32_t type, std::int32_t width, std::int32_t height,
                        unsigned depth, std::size_t count) {
    frames = TestSequence(width, height, depth, count, 77);
    std::string path = (folder.path() / name).string();
    WriteDeltaFile(path, frames, type);
    return path;
  }
  // Makes the window as the start-up does, with the display kind chosen.
  void MakeWindow(Presentation::DisplayKind kind = Presentation::DisplayKind::TrueColour) {
    window = std::make_unique<PlayerWindow>(player);
    window->Display().SetDisplayKind(kind);
    created = window->Create();
    window->show();
  }
  bool PlaybackOver() {
    return WaitFor([this] { return !player.playing && window->FramesPresented() > 0; });
  }
  MessageBoxRecorder recorder;  // answers every box OK
  std::vector<MessageBoxShown>& boxes = recorder.shown;
  QObject context;  // ends what a test left waiting
  TempFolder folder;
  std::unique_ptr<ScopedEnv> config_;
  std::vector<Dib> frames;
  PlayerState player;  // declared before the window, which works on it
  std::unique_ptr<PlayerWindow> window;
  bool created = false;
};

TEST_F(PlayerWindowTest, FileArgumentPlaysTheGivenPassesAndShowsTheFrames) {
  std::string path = WriteFile("arg.dlt", kByteDelta, 20, 10, 8, 5);
  int exitCode = -1;
  window = StartPlayerWindow(player, {"-r2", path}, &exitCode);
  ASSERT_TRUE(window);
  EXPECT_EQ(player.parameters.passCount, 1);
  EXPECT_EQ(window->windowTitle().toStdString(), path);
  // Width 20 gives a window wide enough for its caption and controls, with
  // two buttons of half its width and the picture centred.
  EXPECT_EQ(window->width(), kMinimumWindowWidth);
  EXPECT_EQ(window->PauseButton()->width(), kMinimumWindowWidth / 2);
  EXPECT_EQ(window->PlayButton()->geometry().left(), kMinimumWindowWidth / 2);
  EXPECT_EQ(window->PictureArea()->geometry(), QRect((kMinimumWindowWidth - 20) / 2, 0, 20, 10));
  EXPECT_EQ(window->PlayButton()->text(), ">");
  EXPECT_EQ(window->PauseButton()->text(), "||");
  ASSERT_TRUE(PlaybackOver());
  // The key frame, frames 2 to 5, and the key frame again after the closing delta.
  EXPECT_EQ(window->FramesPresented(), 6);
  EXPECT_TRUE(window->OpenAction()->isEnabled());
  EXPECT_FALSE(player.dib);  // a delta file's record goes at the end
  EXPECT_EQ(Grab(*window), FrameImage(frames[0]));
  EXPECT_TRUE(boxes.empty());
  // The picture stays when the window is repainted after playback.
  window->PictureArea()->repaint();
  EXPECT_EQ(Grab(*window), FrameImage(frames[0]));
}

// A pass that ends on a record outside the picture leaves a half-decoded
// frame; the next pass starts from the key frame read again, so it shows
// the same frames as the first.
TEST_F(PlayerWindowTest, APassEndedByADamagedRecordStartsTheNextFromTheKeyFrame) {
  std::string path = WriteFile("damaged.dlt", kByteDelta, 20, 10, 8, 4);
  Bytes bytes = ::ReadFile(path);
  // Walk to the first delta chunk that holds a record and push that
  // record's offset out of the picture.
  std::size_t at = 12;
  int deltas = 0;
  while (at + 12 <= bytes.size()) {
    const bool isDelta = std::string(bytes.begin() + at, bytes.begin() + at + 4) == "RDLT";
    if (isDelta && (++deltas, GetU32(bytes, at + 8) != 0)) break;
    at += 8 + GetU32(bytes, at + 4);
  }
  ASSERT_LT(at + 16, bytes.size());
  ASSERT_GE(deltas, 1);
  for (int i = 0; i < 4; ++i) bytes[at + 12 + i] = 0xFF;
  ::WriteFile(path, bytes);

  player.parameters.fileName = path;
  player.parameters.passCount = 2;
  MakeWindow();
  ASSERT_TRUE(created);
  ASSERT_TRUE(PlaybackOver());
  // Each pass: the key frame and the frames before the damaged record.
  EXPECT_EQ(window->FramesPresented(), 2 * deltas);
  EXPECT_EQ(Grab(*window), FrameImage(frames[deltas - 1]));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PlayerWindowTest, OnePassOrNoneFromTheRepeatOption) {
  std::string path = WriteFile("r1.dlt", kWordDelta, 8, 4, 24, 3);
  for (const char* option : {"-r1", "-r0"}) {
    player = PlayerState{};
    ParsePlayerArguments(player.parameters, {option});
    EXPECT_EQ(player.parameters.passCount, 0);
    player.parameters.fileName = path;
    MakeWindow();
    ASSERT_TRUE(created);
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(window->FramesPresented(), 0) << option;
    EXPECT_FALSE(player.playing);
    EXPECT_TRUE(window->OpenAction()->isEnabled());
  }
}

TEST_F(PlayerWindowTest, MenuAndClassAreTheProgramsOwn) {
  MakeWindow();
  EXPECT_EQ(window->windowTitle(), kNoCurrentFile);
  EXPECT_EQ(window->property("vorkWindowClass").toString(), kPlayerWindowClass);
  EXPECT_EQ(window->menuBar()->objectName(), kPlayerMenuName);
  EXPECT_EQ(window->OpenAction()->text(), "&Open...");
  EXPECT_EQ(window->ExitAction()->text(), "E&xit\tAlt+F4");
  EXPECT_EQ(window->PauseButton(), nullptr);
  // Play with nothing loaded does nothing.
  window->Command(kPlayCommand);
  WaitFor([] { return false; }, 50);
  EXPECT_EQ(window->FramesPresented(), 0);
  EXPECT_TRUE(boxes.empty());
}

// The window manager offers a sizing border unless the window's size hints
// fix its size: they must, with and without a file.
TEST_F(PlayerWindowTest, TheWindowHasNoSizingBorderBeforeOrAfterAnOpen) {
  MakeWindow();
  ASSERT_EQ(window->windowTitle(), kNoCurrentFile);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto expectFixed = [this](const char* when) {
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr) << when;
    EXPECT_EQ(handle->minimumSize(), handle->maximumSize()) << when;
    EXPECT_EQ(handle->maximumSize(), handle->size()) << when;
  };
  expectFixed("no current file");
  player.parameters.fileName = WriteFile("fixed.dlt", kByteDelta, 30, 20, 8, 2);
  ASSERT_TRUE(window->OpenAnimation());
  expectFixed("file open");
}

TEST_F(PlayerWindowTest, LastDeltaWithPPlaysAtOnceAndWithoutPFillsTheDialog) {
  std::string path = WriteFile("last.dlt", kDWordDelta, 12, 6, 4, 4);
  ASSERT_TRUE(WriteProfileString(kSettingsFile, kConverterSection, "LastDelta", path));
  int exitCode = -1;
  bool dialogShown = false;
  {
    QObject noDialog;
    WhenModalShows<DeltaFileDialog>(&noDialog, [&](DeltaFileDialog* dialog) {
      dialogShown = true;
      dialog->reject();
    });
    window = StartPlayerWindow(player, {"-p", "-r2"}, &exitCode);
  }
  ASSERT_TRUE(window);
  EXPECT_FALSE(dialogShown);
  ASSERT_TRUE(PlaybackOver());
  EXPECT_EQ(window->FramesPresented(), 5);
  EXPECT_EQ(Grab(*window), FrameImage(frames[0]));
  window.reset();

  player = PlayerState{};
  std::string fieldText;
  bool okIsDefault = false;
  WhenModalShows<DeltaFileDialog>(&context, [&](DeltaFileDialog* dialog) {
    fieldText = dialog->FileField()->text().toStdString();
    okIsDefault = dialog->OkButton()->isDefault() && !dialog->BrowseButton()->isDefault();
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  });
  window = StartPlayerWindow(player, {"-r2"}, &exitCode);
  ASSERT_TRUE(window);
  EXPECT_EQ(fieldText, path);
  EXPECT_TRUE(okIsDefault);
  EXPECT_EQ(player.parameters.fileName, path);
  ASSERT_TRUE(PlaybackOver());
}

TEST_F(PlayerWindowTest, RemovedLastDeltaOpensAnEmptyDialogAndCancelEnds) {
  ASSERT_TRUE(WriteProfileString(kSettingsFile, kConverterSection, "LastDelta", (folder.path() / "gone.dlt").string()));
  std::string fieldText = "unset";
  bool browseIsDefault = false;
  WhenModalShows<DeltaFileDialog>(&context, [&](DeltaFileDialog* dialog) {
    fieldText = dialog->FileField()->text().toStdString();
    browseIsDefault = dialog->BrowseButton()->isDefault();
    EXPECT_EQ(dialog->windowTitle(), kPlayerCaption);
    EXPECT_EQ(dialog->font().family(), "MS Sans Serif");
    EXPECT_EQ(dialog->font().pointSize(), 8);
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
  });
  int exitCode = -1;
  window = StartPlayerWindow(player, {"-p"}, &exitCode);
  EXPECT_FALSE(window);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(fieldText, "");
  EXPECT_TRUE(browseIsDefault);
}

TEST_F(PlayerWindowTest, UnreadableFileAtStartEndsWithTheReadingMessage) {
  int exitCode = -1;
  window = StartPlayerWindow(player, {(folder.path() / "missing.dlt").string()}, &exitCode);
  EXPECT_FALSE(window);
  EXPECT_EQ(exitCode, 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, kCannotOpenDeltafile);
  EXPECT_EQ(boxes[1].text, kWindowCreationFailed);
  EXPECT_EQ(boxes[1].caption, kPlayerCaption);
}

TEST_F(PlayerWindowTest, OpenCommandRunsTheDialogAndPlaysTheTypedFile) {
  std::string path = WriteFile("typed.dlt", kByteDelta, 16, 8, 1, 3);
  MakeWindow();
  player.parameters.passCount = 1;
  WhenModalShows<DeltaFileDialog>(&context, [&](DeltaFileDialog* dialog) {
    EXPECT_EQ(dialog->parentWidget(), window.get());
    QTest::keyClicks(dialog->FileField(), QString::fromStdString(path));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  });
  window->OpenAction()->trigger();
  ASSERT_TRUE(PlaybackOver());
  EXPECT_EQ(window->windowTitle().toStdString(), path);
  EXPECT_EQ(window->FramesPresented(), 4);
  EXPECT_EQ(Grab(*window), FrameImage(frames[0]));
}

// Drags the files onto the window and drops them there.
void Drop(PlayerWindow& window, const std::vector<std::string>& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &drop);
}

TEST_F(PlayerWindowTest, ADroppedFilePlaysAndTwoAreRefused) {
  std::string first = WriteFile("first.dlt", kByteDelta, 10, 6, 8, 3);
  std::vector<Dib> firstFrames = std::move(frames);
  std::string second = WriteFile("second.dlt", kWordDelta, 30, 12, 24, 4);
  MakeWindow();
  player.parameters.passCount = 1;
  Drop(*window, {first});
  ASSERT_TRUE(PlaybackOver());
  EXPECT_EQ(Grab(*window), FrameImage(firstFrames[0]));

  Drop(*window, {first, second});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kOnlyOneFile);
  EXPECT_EQ(boxes[0].icon, MessageIcon::Error);
  EXPECT_EQ(boxes[0].owner, window.get());
  EXPECT_EQ(window->windowTitle().toStdString(), first);

  Drop(*window, {second});
  long before = window->FramesPresented();
  ASSERT_TRUE(WaitFor([&] { return !player.playing && window->FramesPresented() > before; }));
  EXPECT_EQ(Grab(*window), FrameImage(frames[0]));
  EXPECT_EQ(window->PictureArea()->width(), 30);
}

TEST_F(PlayerWindowTest, PausePlayAndExitDuringPlayback) {
  std::string path = WriteFile("long.dlt", kByteDelta, 16, 16, 8, 6);
  player.parameters.fileName = path;
  MakeWindow();
  ASSERT_TRUE(created);
  QPointer<QPushButton> pause = window->PauseButton();
  QTimer::singleShot(150, [&] {
    EXPECT_TRUE(player.playing);
    EXPECT_TRUE(window->OpenAction()->isEnabled());  // a file can be opened while one plays
    QTest::mouseClick(pause, Qt::LeftButton);
  });
  ASSERT_TRUE(WaitFor([&] { return window->FramesPresented() > 0 && !player.playing; }));
  EXPECT_TRUE(window->OpenAction()->isEnabled());
  EXPECT_FALSE(player.running);
  long afterPause = window->FramesPresented();

  // Play reads the key frame again and plays from the first frame.
  QTimer::singleShot(150, [&] { window->ExitAction()->trigger(); });
  QTest::mouseClick(window->PlayButton(), Qt::LeftButton);
  EXPECT_EQ(BlockOf(*player.dib), BlockOf(frames[0]));
  ASSERT_TRUE(WaitFor([&] { return window->IsDestroyed(); }));
  EXPECT_GT(window->FramesPresented(), afterPause);
  EXPECT_FALSE(player.playing);
  EXPECT_FALSE(window->isVisible());
}

// An FLC file of 16 x 16 pixels whose frames each copy in a picture of their
// own, the first with a grey palette, and the ring frame back to the first.
std::string WriteCopyFlc(const std::filesystem::path& path, int count) {
  constexpr int kSide = 16;
  Bytes flc = FliFileHeader(kFlcMagic, kSide, kSide);
  flc[6] = static_cast<std::uint8_t>(count);
  auto picture = [count](int k) {
    Bytes pixels;
    for (int i = 0; i < kSide * kSide; ++i) pixels.push_back(static_cast<std::uint8_t>(i + 60 * (k % count)));
    return FliChunk(kFliCopy, pixels);
  };
  Bytes palette = {1, 0, 0, 0};  // one packet: no entry skipped, all 256 set
  for (int i = 0; i < 256; ++i) palette.insert(palette.end(), 3, static_cast<std::uint8_t>(i));
  PutBytes(flc, FliFrame({FliChunk(kFliColor256, palette), picture(0)}));
  for (int k = 1; k <= count; ++k) PutBytes(flc, FliFrame({picture(k)}));
  ::WriteFile(path.string(), flc);
  return path.string();
}

// After a pause, one press of ">" (a click, or Space on the button) must
// bring the frames to the screen with no further input, for delta and FLC
// files. The screen is looked at from a timer inside the playback loop; a
// timer posts nothing, so only the playback itself can get the frames there.
TEST_F(PlayerWindowTest, PlayAfterPauseShowsTheFramesOnTheScreenWithoutFurtherInput) {
  for (bool flc : {false, true}) {
    SCOPED_TRACE(flc ? "FLC file, Space" : "delta file, click");
    player = PlayerState{};
    player.parameters.fileName =
        flc ? WriteCopyFlc(folder.path() / "screen.flc", 5) : WriteFile("screen.dlt", kByteDelta, 16, 16, 8, 6);
    MakeWindow();
    ASSERT_TRUE(created);
    QTimer::singleShot(100, window.get(), [this] { QTest::mouseClick(window->PauseButton(), Qt::LeftButton); });
    ASSERT_TRUE(WaitFor([&] { return window->FramesPresented() > 0 && !player.playing; }));
    WaitFor([] { return false; }, 50);

    std::set<std::string> seen;
    int looks = 0;
    QTimer look;
    look.setInterval(40);
    QObject::connect(&look, &QTimer::timeout, [&] {
      if (!player.playing) return;
      QImage shown = OnScreen(*window);
      seen.insert(std::string(reinterpret_cast<const char*>(shown.constBits()), shown.sizeInBytes()));
      if (++looks == 8) {
        look.stop();
        window->Command(kPauseCommand);
      }
    });
    look.start();
    if (flc) {
      QTest::keyClick(window->PlayButton(), Qt::Key_Space);
    } else {
      QTest::mouseClick(window->PlayButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(WaitFor([&] { return looks == 8 && !player.playing; }));
    EXPECT_GE(seen.size(), 3u) << "the screen kept showing one frame";
    window.reset();
  }
}

TEST_F(PlayerWindowTest, CloseDuringPlaybackEndsItFirst) {
  player.parameters.fileName = WriteFile("close.dlt", kDWordDelta, 8, 8, 8, 4);
  MakeWindow();
  QTimer::singleShot(100, [&] {
    EXPECT_FALSE(window->close());  // refused while the pass runs
    EXPECT_TRUE(player.quitRequested);
  });
  ASSERT_TRUE(WaitFor([&] { return window->IsDestroyed(); }));
  EXPECT_FALSE(player.playing);
  EXPECT_FALSE(player.dib);
}

TEST_F(PlayerWindowTest, SpeedBarCodesMoveThePositionAndSetTheWait) {
  player.parameters.fileName = WriteFile("speed.dlt", kByteDelta, 60, 4, 8, 2);
  player.parameters.passCount = 0;
  MakeWindow();
  QScrollBar* bar = window->SpeedBar();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 200);
  struct Step {
    int code;
    int thumb;
    int position;
  };
  const Step steps[] = {
      {kLineLeft, 0, 0},    {kLineRight, 0, 1},      {kPageRight, 0, 6},         {kPageLeft, 0, 1},
      {kPageLeft, 0, 0},    {kThumbTrack, 120, 120}, {kThumbPosition, 500, 200}, {kLineRight, 0, 200},
      {kPageRight, 0, 200}, {kLeftEnd, 0, 0},        {kRightEnd, 0, 200},        {kEndScroll, 3, 200},
  };
  for (const Step& step : steps) {
    window->SetSpeed(step.code, bar, step.thumb);
    EXPECT_EQ(bar->value(), step.position) << "code " << step.code;
    EXPECT_EQ(player.parameters.waitCount, step.position * 10 + 1) << "code " << step.code;
  }
  // A click right of the thumb moves one page.
  window->SetSpeed(kLeftEnd, bar, 0);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - bar->height() - 4, bar->height() / 2));
  EXPECT_EQ(bar->value(), 5);
  EXPECT_EQ(player.parameters.waitCount, 51);
}

TEST_F(PlayerWindowTest, WaitOptionAndWaitsBelowOneStillStop) {
  ParsePlayerArguments(player.parameters, {"-w0"});
  EXPECT_EQ(player.parameters.waitCount, 0);
  player.parameters.fileName = WriteFile("w0.dlt", kByteDelta, 8, 8, 8, 3);
  MakeWindow();
  QTimer::singleShot(100, [&] { QTest::mouseClick(window->PauseButton(), Qt::LeftButton); });
  ASSERT_TRUE(WaitFor([&] { return window->FramesPresented() > 0 && !player.playing; }));
  ParsePlayerArguments(player.parameters, {"-W25"});
  EXPECT_EQ(player.parameters.waitCount, 25);
}

TEST_F(PlayerWindowTest, PaletteDeviceShowsEightBitFramesExactlyAndTrueColourThroughTheCube) {
  player.parameters.fileName = WriteFile("pal8.dlt", kByteDelta, 16, 8, 8, 3);
  player.parameters.passCount = 1;
  MakeWindow(Presentation::DisplayKind::PaletteDevice);
  EXPECT_EQ(window->Display().PaletteSize(), 256);
  EXPECT_FALSE(window->Display().DirectDraw());
  ASSERT_TRUE(PlaybackOver());
  EXPECT_EQ(Grab(*window), FrameImage(frames[0]));
  window.reset();

  player = PlayerState{};
  player.parameters.fileName = WriteFile("pal24.dlt", kDWordDelta, 16, 8, 24, 3);
  player.parameters.passCount = 1;
  MakeWindow(Presentation::DisplayKind::PaletteDevice);
  const std::vector<QRgb>& palette = window->Display().LogicalPalette();
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_EQ(palette[0], qRgb(0, 0, 0));
  EXPECT_EQ(palette[255], qRgb(224, 224, 192));
  ASSERT_TRUE(PlaybackOver());
  QImage expected = FrameImage(frames[0]);
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      QRgb c = expected.pixel(x, y);
      int r = std::min(7, (qRed(c) + 16) / 32), g = std::min(7, (qGreen(c) + 16) / 32);
      int b = std::min(3, (qBlue(c) + 32) / 64);
      expected.setPixel(x, y, qRgb(r * 32, g * 32, b * 64));
    }
  }
  EXPECT_EQ(Grab(*window), expected);
}

TEST_F(PlayerWindowTest, PalettesFollowTheDepthAndTheDisplay) {
  struct Case {
    unsigned depth;
    Presentation::DisplayKind kind;
    std::size_t entries;
  };
  const Case cases[] = {
      {1, Presentation::DisplayKind::PaletteDevice, 2},
      {4, Presentation::DisplayKind::PaletteDevice, 16},
      {24, Presentation::DisplayKind::TrueColour, 0},
  };
  for (const Case& c : cases) {
    player = PlayerState{};
    player.parameters.fileName = WriteFile("depth.dlt", kByteDelta, 8, 2, c.depth, 2);
    player.parameters.passCount = 0;
    MakeWindow(c.kind);
    ASSERT_TRUE(created);
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(window->Display().LogicalPalette().size(), c.entries) << c.depth;
    EXPECT_EQ(window->Display().MapOwnPalette(), 0) << "already mapped";
    window.reset();
  }
}

TEST_F(PlayerWindowTest, AFrameTooLargeForTheDeviceBitmapShowsBothBoxesAndKeepsTheWindow) {
  MakeWindow();
  window->Display().SetLargestBitmap(QSize(16, 16));
  player.parameters.passCount = 1;
  std::string path = WriteFile("big.dlt", kByteDelta, 24, 20, 8, 2);
  Drop(*window, {path});
  WaitFor([] { return false; }, 50);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "ANIVUE 20");
  EXPECT_EQ(boxes[0].text.rfind("CreateBitmap() failed ", 0), 0u);
  EXPECT_EQ(boxes[0].icon, MessageIcon::Error);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[1].caption, "ANIVUE 21");
  EXPECT_EQ(boxes[1].text.rfind("biWidth 24, biHeight 20, biPlanes 1, biBitCount 8, Dib->bmp ", 0), 0u);
  EXPECT_EQ(window->FramesPresented(), 0);
  EXPECT_FALSE(window->IsDestroyed());
  EXPECT_EQ(window->width(), kMinimumWindowWidth);
}

TEST_F(PlayerWindowTest, PlayAfterAnOpenWhoseDeviceBitmapFailedStartsNothing) {
  Bytes flc = FliFileHeader(kFlcMagic, 24, 20);
  for (int i = 0; i < 2; ++i) PutBytes(flc, BlackFrame());
  std::string path = (folder.path() / "wide.flc").string();
  ::WriteFile(path, flc);
  MakeWindow();
  player.parameters.passCount = 1;
  Drop(*window, {path});
  ASSERT_TRUE(PlaybackOver());
  long shown = window->FramesPresented();

  window->Display().SetLargestBitmap(QSize(16, 16));
  Drop(*window, {path});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].caption, "ANIVUE 21");
  window->Command(kPlayCommand);
  WaitFor([] { return false; }, 50);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(window->IsDestroyed());
  EXPECT_EQ(window->FramesPresented(), shown);
}

TEST_F(PlayerWindowTest, FlicFramesInTheWindowEqualAnIndependentDecoder) {
  std::string path = SamplePath("fli/2422.flc");
  REQUIRE_OR_SKIP(std::filesystem::exists(path)) << "no sample " << path;
  REQUIRE_OR_SKIP(FfmpegAvailable()) << "ffmpeg is not installed";
  std::vector<std::vector<std::uint8_t>> reference;
  ASSERT_TRUE(DecodeWithFfmpeg(path, 320, 200, reference));
  ASSERT_GT(reference.size(), 2u);
  for (auto kind : {Presentation::DisplayKind::TrueColour, Presentation::DisplayKind::PaletteDevice}) {
    player = PlayerState{};
    player.parameters.fileName = path;
    player.parameters.passCount = 2;
    MakeWindow(kind);
    ASSERT_TRUE(created);
    // Pause on the third frame presented: frame 1, then frames 2 and 3.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (window->FramesPresented() >= 3) window->Command(kPauseCommand);
    });
    timer.start(0);
    ASSERT_TRUE(WaitFor([&] { return window->FramesPresented() > 0 && !player.playing; }));
    timer.stop();
    long shown = window->FramesPresented();
    ASSERT_GE(shown, 3);
    const std::vector<std::uint8_t>& rgb = reference[static_cast<std::size_t>(shown - 1)];
    QImage expected(rgb.data(), 320, 200, 320 * 3, QImage::Format_RGB888);
    EXPECT_EQ(Grab(*window), expected.convertToFormat(QImage::Format_RGB32));
    // The FLI/FLC record stays after a playback, and Play starts over from
    // the first frame, pixels and colours.
    ASSERT_TRUE(player.dib);
    QTimer::singleShot(50, [&] { window->Command(kPauseCommand); });
    QTest::mouseClick(window->PlayButton(), Qt::LeftButton);
    EXPECT_EQ(BlockOf(*player.dib), player.firstFrame);
    ASSERT_TRUE(WaitFor([&] { return !player.playing && window->FramesPresented() > shown; }));
    window.reset();
  }
}

// An FLC file plays at the speed its header gives (milliseconds from frame
// to frame), the speed bar adding to it; a delta file keeps the pacing.
TEST_F(PlayerWindowTest, FlicFilesPlayAtTheirOwnSpeed) {
  std::string path = WriteCopyFlc(folder.path() / "speed.flc", 4);
  Bytes flc = ::ReadFile(path);
  flc[16] = 60;  // 60 ms a frame
  ::WriteFile(path, flc);
  player.parameters.fileName = path;
  player.parameters.passCount = 1;
  QElapsedTimer clock;
  clock.start();
  MakeWindow();
  ASSERT_TRUE(created);
  ASSERT_TRUE(PlaybackOver());
  // The first frame, frames 2 to 4 and the ring frame: four waits of 60 ms.
  EXPECT_EQ(window->FramesPresented(), 5);
  EXPECT_GE(clock.elapsed(), 4 * 60);
  EXPECT_EQ(player.frameTime, 60 * 1000000);
}

// A file that cannot be read leaves the animation that was open: its
// title, its frame record and the play button.
TEST_F(PlayerWindowTest, AFailedOpenKeepsWhatWasPlaying) {
  std::string good = WriteFile("good.dlt", kByteDelta, 16, 8, 8, 4);
  std::string text = (folder.path() / "notes.txt").string();
  ::WriteFile(text, Bytes(200, 'x'));
  player.parameters.fileName = good;
  player.parameters.passCount = 1;
  MakeWindow();
  ASSERT_TRUE(PlaybackOver());
  Drop(*window, {text});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kFliIdentError);
  EXPECT_EQ(window->windowTitle().toStdString(), good);
  EXPECT_EQ(player.parameters.fileName, good);
  long before = window->FramesPresented();
  QTest::mouseClick(window->PlayButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !player.playing && window->FramesPresented() > before; }));
  EXPECT_EQ(window->FramesPresented(), before + 5);
  EXPECT_EQ(Grab(*window), FrameImage(frames[0]));
}

// A file dropped while another plays is opened and played at once; Open
// stays offered during playback.
TEST_F(PlayerWindowTest, AFileDroppedDuringPlaybackReplacesIt) {
  std::string second = WriteFile("second.dlt", kWordDelta, 30, 12, 24, 3);
  std::vector<Dib> secondFrames = std::move(frames);
  player.parameters.fileName = WriteFile("first.dlt", kByteDelta, 16, 16, 8, 6);
  MakeWindow();
  ASSERT_TRUE(WaitFor([&] { return window->FramesPresented() > 3; }));
  ASSERT_TRUE(player.playing);
  EXPECT_TRUE(window->OpenAction()->isEnabled());
  Drop(*window, {second});
  EXPECT_EQ(window->windowTitle().toStdString(), second);
  EXPECT_EQ(window->PictureArea()->width(), 30);
  player.parameters.passCount = 1;  // the new playback's one pass
  const long before = window->FramesPresented();
  ASSERT_TRUE(WaitFor([&] { return !player.playing && window->FramesPresented() > before; }));
  EXPECT_EQ(window->FramesPresented(), before + 4);
  EXPECT_EQ(Grab(*window), FrameImage(secondFrames[0]));
  EXPECT_TRUE(boxes.empty());
}

// An animation larger than the screen gets a window that fits the screen's
// free area, the picture scaled down.
TEST_F(PlayerWindowTest, ALargeAnimationIsScaledDownToTheScreen) {
  QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const int side = available.height() + 200;
  player.parameters.fileName = WriteFile("large.dlt", kByteDelta, side, side, 8, 2);
  player.parameters.passCount = 0;
  MakeWindow();
  ASSERT_TRUE(created);
  EXPECT_LE(window->frameGeometry().height(), available.height());
  EXPECT_LE(window->geometry().bottom(), available.bottom());
  QWidget* area = window->PictureArea();
  EXPECT_LT(area->height(), side);
  EXPECT_EQ(area->width(), area->height());
  EXPECT_GE(window->SpeedBar()->geometry().bottom(), area->geometry().bottom());
}

// The keys: Space pauses and plays, Right and Left step when paused, Home
// and End go to the first and last frame, + and - move the speed bar, L
// ends the looping, Ctrl+2 zooms with whole pixels, Q quits.
TEST_F(PlayerWindowTest, KeysPlayStepZoomAndQuit) {
  player.parameters.fileName = WriteFile("keys.dlt", kByteDelta, 12, 8, 8, 5);
  MakeWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return window->FramesPresented() > 2; }));
  QTest::keyClick(window.get(), Qt::Key_Space);
  ASSERT_TRUE(WaitFor([&] { return !player.playing; }));
  QTest::keyClick(window.get(), Qt::Key_Home);
  EXPECT_EQ(player.progress.frame, 1);
  EXPECT_EQ(Grab(*window), FrameImage(frames[0]));
  QTest::keyClick(window.get(), Qt::Key_Right);
  QTest::keyClick(window.get(), Qt::Key_Right);
  EXPECT_EQ(player.progress.frame, 3);
  EXPECT_EQ(Grab(*window), FrameImage(frames[2]));
  EXPECT_EQ(window->StatusLine()->text().toStdString(), "Frame 3 of 5, paused");
  QTest::keyClick(window.get(), Qt::Key_Left);
  EXPECT_EQ(Grab(*window), FrameImage(frames[1]));
  QTest::keyClick(window.get(), Qt::Key_End);
  EXPECT_EQ(player.progress.frame, 5);
  EXPECT_EQ(Grab(*window), FrameImage(frames[4]));

  QTest::keyClick(window.get(), Qt::Key_Minus);
  EXPECT_EQ(window->SpeedBar()->value(), kSpeedPage);
  QTest::keyClick(window.get(), Qt::Key_Plus);
  EXPECT_EQ(window->SpeedBar()->value(), 0);

  QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(window->PictureArea()->size(), QSize(24, 16));
  EXPECT_EQ(Grab(*window), FrameImage(frames[4]).scaled(24, 16));
  QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(window->PictureArea()->size(), QSize(12, 8));

  // Without looping, Space plays one pass from the first frame and stops.
  QTest::keyClick(window.get(), Qt::Key_L);
  EXPECT_FALSE(window->Looping());
  long before = window->FramesPresented();
  QTest::keyClick(window.get(), Qt::Key_Space);
  ASSERT_TRUE(WaitFor([&] { return !player.playing && window->FramesPresented() > before; }));
  EXPECT_EQ(window->FramesPresented(), before + 6);
  EXPECT_EQ(player.parameters.passCount, kDefaultPassCount);

  QTest::keyClick(window.get(), Qt::Key_Q);
  EXPECT_TRUE(window->IsDestroyed());
}

TEST_F(PlayerWindowTest, FullScreenAndBack) {
  player.parameters.fileName = WriteFile("full.dlt", kByteDelta, 32, 16, 8, 3);
  player.parameters.passCount = 0;
  MakeWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QSize normal = window->size();
  QTest::keyClick(window.get(), Qt::Key_F);
  ASSERT_TRUE(WaitFor([&] { return window->isFullScreen(); }, 2000));
  WaitFor([] { return false; }, 50);
  EXPECT_GT(window->PictureArea()->width(), 32);
  EXPECT_EQ(window->PictureArea()->width(), 2 * window->PictureArea()->height());
  QTest::keyClick(window.get(), Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return !window->isFullScreen(); }, 2000));
  WaitFor([] { return false; }, 50);
  EXPECT_EQ(window->size(), normal);
  EXPECT_EQ(window->PictureArea()->size(), QSize(32, 16));
}

TEST(PlayerOptions, LettersAndFilesAsTheStartUpTakesThem) {
  struct Case {
    std::vector<std::string> arguments;
    std::int32_t autoPlay, passCount, waitCount;
    std::string fileName;
  };
  const Case cases[] = {
      {{"/P"}, 1, kDefaultPassCount, 1, ""},
      {{"-P", "-x", "-r4"}, 1, 3, 1, ""},
      {{"a.dlt", "-"}, 0, kDefaultPassCount, 1, "a.dlt"},
      {{"-r"}, 0, 0, 1, ""},
      {{"-r-5", "-w-3"}, 0, 0, -3, ""},
      {{"a.dlt", "b.fli"}, 0, kDefaultPassCount, 1, "b.fli"},
      {{"/tmp/some/anim.dlt", "-w 7"}, 0, kDefaultPassCount, 7, "/tmp/some/anim.dlt"},
  };
  for (const Case& c : cases) {
    PlayerState player;
    ParsePlayerArguments(player.parameters, c.arguments);
    EXPECT_EQ(player.parameters.autoPlay, c.autoPlay) << c.arguments[0];
    EXPECT_EQ(player.parameters.passCount, c.passCount) << c.arguments[0];
    EXPECT_EQ(player.parameters.waitCount, c.waitCount) << c.arguments[0];
    EXPECT_EQ(player.parameters.fileName, c.fileName) << c.arguments[0];
  }
}

// Enter is the default button's ("&Browse", or "&Ok" once a file is named)
// whichever button has the focus.
TEST(PlayerDialog, EnterPressesTheDefaultButtonWhereverTheFocusIs) {
  TempFolder folder;
  ScopedEnv config("XDG_CONFIG_HOME", (folder.path() / "config").c_str());
  PlayerState player;
  int browsed = 0;
  ScopedOpenFileAnswerer answer([&](const OpenFileRequest&) -> std::optional<OpenFileResult> {
    ++browsed;
    return std::nullopt;
  });
  {
    DeltaFileDialog dialog(player);
    dialog.show();
    for (QPushButton* focused : {dialog.OkButton(), dialog.CancelButton()}) {
      QTest::keyClick(focused, Qt::Key_Return);
      EXPECT_EQ(dialog.result(), QDialog::Rejected) << focused->text().toStdString();
    }
    EXPECT_EQ(browsed, 2);
  }
  player.parameters.fileName = "/anims/walk.dlt";
  DeltaFileDialog dialog(player);
  dialog.show();
  int result = -1;
  QObject::connect(&dialog, &QDialog::finished, [&result](int r) { result = r; });
  QTest::keyClick(dialog.CancelButton(), Qt::Key_Return);
  EXPECT_EQ(result, QDialog::Accepted);
}

TEST(PlayerChooser, StoresTheFilterAndTheFolderOfTheChosenFile) {
  TempFolder folder;
  ScopedEnv config("XDG_CONFIG_HOME", (folder.path() / "config").c_str());
  PlayerState player;
  player.chooser = PlayerSettings{};
  ReadPlayerSettings(player);
  EXPECT_EQ(player.chooser.curDir, ".");

  std::vector<OpenFileRequest> requests;
  std::string chosen = "/srv/anims/walk.flc";
  int filterChosen = 3;  // "FLIC files", the third filter shown
  ScopedOpenFileAnswerer answer([&](const OpenFileRequest& request) -> std::optional<OpenFileResult> {
    requests.push_back(request);
    return OpenFileResult{chosen, filterChosen};
  });
  DeltaFileDialog dialog(player);
  ASSERT_TRUE(ChooseDeltaFile(&dialog));
  EXPECT_EQ(dialog.FileField()->text().toStdString(), chosen);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, kChooserTitle);
  std::vector<std::string> shown;
  for (const FileFilter& filter : requests[0].filters) shown.push_back(QtNameFilter(filter));
  EXPECT_EQ(shown, (std::vector<std::string>{"All animations (*.dlt *.fli *.flc)", "Delta files (*.DLT)",
                                             "FLIC files (*.FLI *.FLC)", "Other files (*.*)"}));
  // Without a stored filter the chooser starts with all animations.
  EXPECT_EQ(requests[0].initialFilter, 1);
  EXPECT_EQ(requests[0].initialFolder, ".");
  // FileType keeps the meaning it has in existing files: 2 is the FLIC files.
  EXPECT_EQ(GetProfileString(kSettingsFile, kPlayerSection, "FileType", "", 10), "2");
  EXPECT_EQ(GetProfileString(kSettingsFile, kPlayerSection, "CurrentDir", "", 260), "/srv/anims");

  // The next start begins with that filter and folder; a file in the root
  // folder keeps the root.
  player.chooser = PlayerSettings{};
  ReadPlayerSettings(player);
  chosen = "/x.dlt";
  filterChosen = 1;
  ASSERT_TRUE(ChooseDeltaFile(&dialog));
  EXPECT_EQ(requests[1].initialFilter, 3);
  EXPECT_EQ(requests[1].initialFolder, "/srv/anims");
  EXPECT_EQ(GetProfileString(kSettingsFile, kPlayerSection, "CurrentDir", "", 260), "/");
  EXPECT_EQ(GetProfileString(kSettingsFile, kPlayerSection, "FileType", "", 10), "4");
}

TEST(PlayerChooser, StoredFileTypesKeepTheirFilters) {
  TempFolder folder;
  ScopedEnv config("XDG_CONFIG_HOME", (folder.path() / "config").c_str());
  // A KXDELTA.INI written before the "All animations" filter came, and
  // values that name no filter.
  const struct {
    const char* stored;
    const char* filterShown;
  } cases[] = {
      {"1", "Delta files"},    {"2", "FLIC files"},     {"3", "Other files"},    {"4", "All animations"},
      {"0", "All animations"}, {"9", "All animations"}, {"x", "All animations"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteProfileString(kSettingsFile, kPlayerSection, "FileType", c.stored));
    PlayerState player;
    ReadPlayerSettings(player);
    std::string shown;
    ScopedOpenFileAnswerer answer([&](const OpenFileRequest& request) -> std::optional<OpenFileResult> {
      const int index = request.initialFilter >= 1 && request.initialFilter <= static_cast<int>(request.filters.size())
                            ? request.initialFilter
                            : 1;
      shown = request.filters[static_cast<std::size_t>(index) - 1].description;
      return std::nullopt;
    });
    DeltaFileDialog dialog(player);
    EXPECT_FALSE(ChooseDeltaFile(&dialog));
    EXPECT_EQ(shown, c.filterShown) << "FileType=" << c.stored;
  }
}

}  // namespace
