/*
 * Runs the deconverter over delta files made in a temporary folder and checks the pictures it
 * leaves, the messages it shows and the state of its controls afterwards. A test writes the delta
 * file, builds a ScriptedDialog from the paths and field texts, may add answers or a pump
 * callback, and calls Deconvert, which gives 1 for a completed or cancelled run and 0 for a failed
 * one. Sound files come from WriteDeltaFile, damaged ones from the chunk helpers. Pictures are
 * compared byte for byte with ExpectedBmp, and at the end through outside BMP readers. Name
 * formats and number fields are also tested without a run.
 */
#include "deconvert/deconversion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "deconvert/tests/deconv_fixture.h"
#include "tests/file_bytes.h"
#include "tests/image_tools.h"
#include "tests/pipe_watchdog.h"
#include "tests/requirements.h"
#include "tests/scripted_host.h"

namespace {

// One deconverter test: an input and an output folder, frames, a dialog.
class DeconversionTest : public testing::Test {
 protected:
  // Makes the output folder but not the delta file: delta_ is just a path until a test writes to
  // it. prefix_ is the beginning of a file name, not a folder, so picture 7 becomes out/f007.PIC.
  void SetUp() override {
    fs::create_directories(folder_ / "out");
    delta_ = folder_ / "anim.DLT";
    prefix_ = folder_ / "out" / "f";
  }

  // The index k goes to MakeFrame so that the frames differ from one another. The default width of
  // 13 makes rows of 16 bytes at 8 bits a pixel, so three padding bytes a row are exercised as
  // well.
  std::vector<Dib> Frames(int count, int width = 13, int height = 7) {
    std::vector<Dib> frames;
    for (int k = 0; k < count; ++k) frames.push_back(MakeFrame(width, height, k));
    return frames;
  }

  // Spells the name a run gives with prefix_ and the default name format. It has to change
  // together with either of them; tests that set another format find their files through Outputs()
  // instead.
  fs::path Output(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.PIC", number);
    return folder_ / "out" / name;
  }

  // The comparisons with Names() and with sorted lists depend on these names coming back in
  // ascending order.
  std::vector<std::string> Outputs() const { return FileNamesIn(folder_ / "out"); }

  // temp_ has to stay declared before folder_, because members are initialised in declaration
  // order and folder_ reads temp_.path().
  TempFolder temp_;
  fs::path folder_ = temp_.path(), delta_, prefix_;
};

// Keeps the order of the numbers given, so callers list them ascending to match Outputs().
std::vector<std::string> Names(std::initializer_list<int> numbers) {
  std::vector<std::string> names;
  for (int n : numbers) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.PIC", n);
    names.push_back(name);
  }
  return names;
}

// Every delta type, over a width whose rows carry padding bytes: n frames
// give n + 1 pictures, the last equal to the first, each exactly the frame.
class EveryDeltaType : public DeconversionTest, public testing::WithParamInterface<int> {};

TEST_P(EveryDeltaType, WritesEveryFrameAndTheClosingDeltaAsBmpFiles) {
  const std::vector<Dib> frames = Frames(3);
  // The parameter is the delta type itself, 0, 1 or 2, and goes straight into the file. The
  // pictures expected below do not depend on it.
  WriteDeltaFile(delta_, frames, GetParam());
  ScriptedDialog dialog(delta_, prefix_);

  EXPECT_EQ(dialog.Deconvert(), 1);

  EXPECT_TRUE(dialog.shown.empty());
  EXPECT_EQ(Outputs(), Names({0, 1, 2, 3}));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ReadFile(Output(k)), ExpectedBmp(frames[k])) << "frame " << k;
  EXPECT_EQ(ReadFile(Output(3)), ExpectedBmp(frames[0]));
  ASSERT_FALSE(dialog.statuses.empty());
  EXPECT_EQ(dialog.statuses.back(), kStatusEnd);
  // The end text is the last status, so the entry before it is the path of the closing picture,
  // f003.PIC.
  EXPECT_EQ(dialog.statuses[dialog.statuses.size() - 2], Output(3).string());
  EXPECT_FALSE(dialog.run.deconverting);
  EXPECT_TRUE(dialog.enabled[kDeconvButton]);
  EXPECT_TRUE(dialog.enabled[kPictureField]);
  EXPECT_FALSE(dialog.enabled[kCancelButton]);
}

INSTANTIATE_TEST_SUITE_P(ByteWordDword, EveryDeltaType, testing::Values(0, 1, 2));

TEST_F(DeconversionTest, ControlsAreSwitchedForTheRun) {
  WriteDeltaFile(delta_, Frames(2), kTypeWord);
  ScriptedDialog dialog(delta_, prefix_);
  // The callback overwrites this map at each pump, leaving the state of the last one. A control
  // that was never recorded would read as false through operator[], so it is the check for an
  // enabled Cancel that proves a snapshot was taken.
  std::map<int, bool> duringRun;
  dialog.onPump = [&](ScriptedDialog& d, int) { duringRun = d.enabled; };
  dialog.Deconvert();
  EXPECT_FALSE(duringRun[kDeconvButton]);
  EXPECT_FALSE(duringRun[kFormatField]);
  EXPECT_FALSE(duringRun[kDeltafileButton]);
  EXPECT_TRUE(duringRun[kCancelButton]);
  EXPECT_FALSE(dialog.enabled[kCancelButton]);
  EXPECT_TRUE(dialog.enabled[kFormatField]);
}

TEST_F(DeconversionTest, OddByteDeltaPayloadsKeepTheirPadBytesOutOfTheStream) {
  // One more changed pixel a frame: one record of 4 + 4 + 1 bytes and the
  // terminator, an odd payload of 13 followed by a pad byte; the closing
  // delta has three such records (31 bytes).
  std::vector<Dib> frames;
  frames.push_back(MakeFrame(8, 4, 0));
  for (int k = 1; k < 4; ++k) {
    frames.push_back(MakeFrame(8, 4, 0));
    // Each frame starts as a copy of the one before, so the changes add up: frame 3 differs from
    // frame 0 at bytes 5, 10 and 15. That is why a step between neighbours needs one record, while
    // the closing delta back to frame 0 needs three, 3 * 9 + 4 = 31 bytes.
    std::copy(frames[k - 1].bmp, frames[k - 1].bmp + frames[k - 1].imageSize, frames[k].bmp);
    frames[k].bmp[k * 5] = static_cast<std::uint8_t>(250 - k);
  }
  WriteDeltaFile(delta_, frames, kTypeByte);
  const Bytes file = ReadFile(delta_);
  std::size_t paddedChunks = 0;
  // Walks the chunks: 12 bytes of form header come first, then each chunk is a 4-byte name, a
  // 4-byte length and its payload. The length already counts the pad byte, so the step is 8 plus
  // the length with no rounding. The loop condition keeps the length field inside the file before
  // it is read.
  for (std::size_t at = 12; at + 8 <= file.size(); at += 8 + GetU32(file, at + 4)) {
    // 14 is the odd payload of 13 with its pad byte and 32 is the closing one of 31 with its own,
    // so chunks of other lengths are passed over.
    if (std::equal(file.begin() + at, file.begin() + at + 4, "RDLT") && GetU32(file, at + 4) % 2 == 0 &&
        (GetU32(file, at + 4) == 14 || GetU32(file, at + 4) == 32)) {
      EXPECT_EQ(file.at(at + 8 + GetU32(file, at + 4) - 1), 0);  // the pad byte
      ++paddedChunks;
    }
  }
  // Three steps between four frames and the closing delta make four padded chunks.
  ASSERT_EQ(paddedChunks, 4u);

  ScriptedDialog dialog(delta_, prefix_);
  EXPECT_EQ(dialog.Deconvert(), 1);
  EXPECT_TRUE(dialog.shown.empty());
  // The stream holds the payloads without their pad bytes, 39 + 31 = 70. Had the pads been kept it
  // would be 74, and the decoder would meet a stray zero byte after the first terminator and read
  // the following records one byte off.
  EXPECT_EQ(dialog.run.contents.stream.fill, 3u * 13 + 31);
  ASSERT_EQ(Outputs().size(), 5u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ReadFile(Output(k)), ExpectedBmp(frames[k])) << "frame " << k;
  EXPECT_EQ(ReadFile(Output(4)), ExpectedBmp(frames[0]));
}

// The two lists run in parallel: picture number written[i] has to hold frames[frameOf[i]]. The
// test makes three frames, so an entry of frameOf has to lie between 0 and 2.
struct WindowCase {
  const char* what;
  int from, to;
  std::vector<int> written;  // output numbers
  std::vector<int> frameOf;  // the frame each of them holds
};
// ctest lists a case by its name rather than by its bytes.
void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.what; }

class FromToWindow : public DeconversionTest, public testing::WithParamInterface<WindowCase> {};

// Three frames would give four pictures, numbered From to From + 3, so a lower To has to cut the
// run short. For 5 to 6 the run writes f005.PIC with frame 0 and f006.PIC with frame 1, then stops
// and still returns 1.
TEST_P(FromToWindow, NumbersAndStopsAsAsked) {
  const WindowCase& c = GetParam();
  const std::vector<Dib> frames = Frames(3);
  WriteDeltaFile(delta_, frames, kTypeDword);
  ScriptedDialog dialog(delta_, prefix_, c.from, c.to);
  EXPECT_EQ(dialog.Deconvert(), 1);
  EXPECT_TRUE(dialog.shown.empty());
  std::vector<std::string> names;
  for (int n : c.written) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.PIC", n);
    names.push_back(name);
  }
  // Number order is not name order below zero: -2, -1, 0 give f-02, f-01, f000, while the folder
  // listing has f-01 first. Sorting brings the expected names into the listing's order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(Outputs(), names);
  for (std::size_t i = 0; i < c.written.size(); ++i) {
    EXPECT_EQ(ReadFile(Output(c.written[i])), ExpectedBmp(frames[c.frameOf[i]])) << c.written[i];
  }
  EXPECT_EQ(dialog.statuses.back(), kStatusEnd);
}

// The key frame is written whatever To says, which is why 5 to 2 still gives one picture. The
// other rows cover an ordinary cut, equal limits, and a negative From that counts up through zero.
INSTANTIATE_TEST_SUITE_P(Windows, FromToWindow,
                         testing::Values(WindowCase{"FiveToSix", 5, 6, {5, 6}, {0, 1}},
                                         WindowCase{"ToBelowFromGivesTheKeyFrameOnly", 5, 2, {5}, {0}},
                                         WindowCase{"ToEqualFrom", 7, 7, {7}, {0}},
                                         WindowCase{"NegativeFrom", -2, 0, {-2, -1, 0}, {0, 1, 2}}),
                         [](const testing::TestParamInfo<WindowCase>& info) { return info.param.what; });

// With a single frame the closing delta leads from that frame back to itself. It changes no pixel
// but still counts as a picture, hence two equal files.
TEST_F(DeconversionTest, OneFrameFileGivesTwoEqualPictures) {
  const std::vector<Dib> frames = Frames(1);
  WriteDeltaFile(delta_, frames, kTypeByte);
  ScriptedDialog dialog(delta_, prefix_);
  EXPECT_EQ(dialog.Deconvert(), 1);
  EXPECT_EQ(Outputs(), Names({0, 1}));
  EXPECT_EQ(ReadFile(Output(0)), ExpectedBmp(frames[0]));
  EXPECT_EQ(ReadFile(Output(1)), ExpectedBmp(frames[0]));
}

TEST_F(DeconversionTest, FileOfACancelledConversionEndsAtItsLastFrame) {
  const std::vector<Dib> frames = Frames(3);
  // Without the closing delta three frames give three pictures, and the last one is frame 2 rather
  // than a repeat of frame 0. The missing delta is no error: the run still returns 1.
  WriteDeltaFile(delta_, frames, kTypeWord, /*closingDelta=*/false);
  ScriptedDialog dialog(delta_, prefix_);
  EXPECT_EQ(dialog.Deconvert(), 1);
  EXPECT_EQ(Outputs(), Names({0, 1, 2}));
  EXPECT_EQ(ReadFile(Output(2)), ExpectedBmp(frames[2]));
}

TEST_F(DeconversionTest, SecondRunDecodesAgainFromTheFirstFrame) {
  const std::vector<Dib> frames = Frames(3);
  WriteDeltaFile(delta_, frames, kTypeByte);
  ScriptedDialog dialog(delta_, prefix_);
  ASSERT_EQ(dialog.Deconvert(), 1);
  // The folder is emptied between the runs so that files left by the first cannot pass for output
  // of the second. The same dialog is used again, so anything its run state kept, such as pixels
  // already moved on to the last frame, would show in picture 0.
  fs::remove_all(folder_ / "out");
  fs::create_directories(folder_ / "out");
  EXPECT_EQ(dialog.Deconvert(), 1);
  EXPECT_EQ(Outputs(), Names({0, 1, 2, 3}));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ReadFile(Output(k)), ExpectedBmp(frames[k]));
}

TEST_F(DeconversionTest, ExistingOutputIsReplacedWithoutAQuestion) {
  const std::vector<Dib> frames = Frames(1);
  WriteDeltaFile(delta_, frames, kTypeByte);
  // The old file is longer than the new picture, which takes 1078 bytes of headers and colours
  // plus 7 rows of 16, 1190 in all. If the output were opened without being cut to zero length,
  // the old tail would remain and the comparison would fail.
  WriteFile(Output(0), Bytes(5000, 0xAB));
  ScriptedDialog dialog(delta_, prefix_);
  EXPECT_EQ(dialog.Deconvert(), 1);
  EXPECT_TRUE(dialog.shown.empty());
  EXPECT_EQ(ReadFile(Output(0)), ExpectedBmp(frames[0]));
}

// What the run tells of every picture is what the disk holds: their number,
// the bytes of their files and the name of the last one, BMP and PNG alike.
TEST_F(DeconversionTest, ProgressCountsThePicturesAndTheBytesOnDisk) {
  WriteDeltaFile(delta_, Frames(3), kTypeWord);
  for (const char* format : {"%03d.PIC", "%03d.png"}) {
    // Both formats use the same folder, so it is emptied first; otherwise the byte total below
    // would include the files of the earlier format.
    fs::remove_all(folder_ / "out");
    fs::create_directories(folder_ / "out");
    ScriptedDialog dialog(delta_, prefix_);
    dialog.fields[DeconvField::Format] = format;
    ASSERT_EQ(dialog.Deconvert(), 1) << format;
    long long bytes = 0;
    for (const std::string& name : Outputs()) bytes += static_cast<long long>(fs::file_size(folder_ / "out" / name));
    ASSERT_EQ(dialog.written.size(), 4u) << format;
    for (std::size_t k = 0; k < dialog.written.size(); ++k) {
      // The counts are running totals: 1, 2, 3, 4 for three frames and the closing delta. The byte
      // figure of the last report is therefore the size of the whole output.
      EXPECT_EQ(dialog.written[k].frames, static_cast<long long>(k + 1)) << format;
    }
    EXPECT_EQ(dialog.written.back().bytes, bytes) << format;
    // The names sort by number here, so the last one listed is the picture written last.
    EXPECT_EQ(fs::path(dialog.written.back().name), folder_ / "out" / Outputs().back()) << format;
  }
}

TEST_F(DeconversionTest, DefaultFormatNamesTheSeventhFileAfterThePrefix) {
  std::string name;
  ASSERT_EQ(BuildOutputName("/anim/f", kDefaultNameFormat, 7, name), 1);
  EXPECT_EQ(name, "/anim/f007.PIC");
}

// Cancel and Close arrive through the run's pump, as a person's click would.
struct InterruptCase {
  const char* what;
  bool close;        // Close instead of Cancel
  int answer;        // to the question
  // Six when the run goes on to its end: five frames and the closing picture. Two when it stops:
  // the key frame and the frame of the pass in which the question was answered.
  int filesWritten;  // of the 6 of a 5-frame file
};
void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.what; }

class InterruptDuringRun : public DeconversionTest, public testing::WithParamInterface<InterruptCase> {};

TEST_P(InterruptDuringRun, AsksAndStopsAfterTheFrameOfThatPassOnlyOnYes) {
  const InterruptCase& c = GetParam();
  WriteDeltaFile(delta_, Frames(5), kTypeByte);
  ScriptedDialog dialog(delta_, prefix_);
  dialog.answers = {c.answer};
  dialog.onPump = [&c](ScriptedDialog& d, int pump) {
    // Acting on one pump number alone asks the question once, matching the single scripted answer.
    if (pump != 1) return;
    if (c.close) {
      // When CloseDeconverter returns true the caller ends the dialog, which this does by
      // recording 0 as the result.
      if (CloseDeconverter(d, d.run)) d.endResult = 0;
    } else {
      CancelDeconversion(d, d.run);
    }
  };
  EXPECT_EQ(dialog.Deconvert(), 1);
  ASSERT_EQ(dialog.shown.size(), 1u);
  EXPECT_EQ(dialog.shown[0].text, kTextCancelQuestion);
  EXPECT_EQ(dialog.shown[0].caption, kDeconverterTitle);
  EXPECT_EQ(dialog.shown[0].icon, MessageIcon::Question);
  EXPECT_EQ(dialog.shown[0].buttons, MessageButtons::YesNo);
  EXPECT_EQ(static_cast<int>(Outputs().size()), c.filesWritten);
  EXPECT_EQ(dialog.statuses.back(), kStatusEnd);
  // The cancelled status belongs to Cancel answered with Yes. Closing with Yes stops the run at
  // the same point but never shows that text, so the whole list is searched, not just its end.
  const bool cancelled =
      std::find(dialog.statuses.begin(), dialog.statuses.end(), kStatusCancelled) != dialog.statuses.end();
  EXPECT_EQ(cancelled, !c.close && c.answer == AnswerYes);
  // -1 means the dialog was not ended. Cancel leaves it open whatever the answer, and so does
  // Close answered with No.
  EXPECT_EQ(dialog.endResult, c.close && c.answer == AnswerYes ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(Answers, InterruptDuringRun,
                         testing::Values(InterruptCase{"CancelNo", false, AnswerNo, 6},
                                         InterruptCase{"CancelYes", false, AnswerYes, 2},
                                         InterruptCase{"CloseNo", true, AnswerNo, 6},
                                         InterruptCase{"CloseYes", true, AnswerYes, 2}),
                         [](const testing::TestParamInfo<InterruptCase>& info) { return info.param.what; });

TEST_F(DeconversionTest, CancelAndCloseWhileIdleAskNothing) {
  ScriptedDialog dialog(delta_, prefix_);
  CancelDeconversion(dialog, dialog.run);
  EXPECT_TRUE(dialog.shown.empty());
  // With no run under way there is nothing to ask about, so Close has to allow the end at once.
  if (CloseDeconverter(dialog, dialog.run)) dialog.endResult = 0;
  EXPECT_TRUE(dialog.shown.empty());
  EXPECT_EQ(dialog.endResult, 0);
}

TEST_F(DeconversionTest, TwentyFourBitKeyFrameIsRefusedAndNothingWritten) {
  std::vector<Dib> frames;
  frames.push_back(MakeFrame(5, 3, 0, 24));
  frames.push_back(MakeFrame(5, 3, 1, 24));
  // The file is well formed apart from its depth, so the refusal can come from nothing else. It
  // has to fall before the first output is created, and the controls have to be switched back as
  // after a good run.
  WriteDeltaFile(delta_, frames, kTypeByte);
  ScriptedDialog dialog(delta_, prefix_);
  EXPECT_EQ(dialog.Deconvert(), 0);
  ASSERT_EQ(dialog.shown.size(), 1u);
  EXPECT_EQ(dialog.shown[0].text, kTextOnly8Bit);
  EXPECT_EQ(dialog.shown[0].icon, MessageIcon::Error);
  EXPECT_EQ(dialog.shown[0].caption, kDeconverterTitle);
  EXPECT_TRUE(Outputs().empty());
  EXPECT_EQ(dialog.statuses.back(), kStatusEnd);
  EXPECT_TRUE(dialog.enabled[kDeconvButton]);
}

// ---------------------------------------------------------------------------
// Damaged and foreign files: hand-built with the chunk helpers.

Bytes VersionAndHeader(std::uint32_t deltaType) {
  Bytes b;
  Bytes version;
  PutText(version, "WIND");
  PutU32(version, 1);
  PutU32(version, 0);
  PutU32(version, 1);
  PutChunk(b, "RVRS", 16, version);
  Bytes header;
  PutText(header, "DBMP");
  PutU32(header, deltaType);
  header.resize(96, 0);
  PutChunk(b, "RHDR", 96, header);
  return b;
}

// The key frame chunk of a 4 x 2 frame of 8 bits: 8 pixels 0..7.
Bytes KeyFrameChunk(std::uint16_t depth = 8, const char* magic = "BM", std::uint32_t height = 2) {
  Bytes image;
  PutText(image, magic);
  // 1078 is 14 bytes of file header, 40 of info header and 256 colours of 4 bytes; 8 more are the
  // pixels. These numbers stay fixed when a caller asks for another depth or height, so such a
  // chunk contradicts itself on purpose.
  PutU32(image, 1078 + 8);
  PutU32(image, 0);
  PutU32(image, 1078);
  PutU32(image, 40);
  PutU32(image, 4);
  PutU32(image, height);
  PutU16(image, 1);
  PutU16(image, depth);
  // 30 bytes are written so far, given a magic of two letters. The zeros complete the info header
  // up to byte 54, where the colours begin.
  image.resize(54, 0);
  for (int i = 0; i < 256; ++i) PutU32(image, static_cast<std::uint32_t>(i * 0x010203));
  // Rows of 4 pixels need no padding, so pixel i lies at byte 8 + 1078 + i of the finished chunk,
  // 8 being the chunk's own name and length. Tests that patch the chunk count on this.
  for (int i = 0; i < 8; ++i) image.push_back(static_cast<std::uint8_t>(i));
  Bytes b;
  PutChunk(b, "RKEY", static_cast<std::int32_t>(image.size()), image);
  return b;
}

Bytes DeltaChunk(const Bytes& records) {
  Bytes payload = records;
  // Payloads are padded to an even length and the chunk's length includes the pad. One record with
  // a single value and a terminator is 9 + 4 = 13 bytes, stored as 14.
  if (payload.size() % 2) payload.push_back(0);
  Bytes b;
  PutChunk(b, "RDLT", static_cast<std::int32_t>(payload.size()), payload);
  return b;
}

// A zero where the next record's count would stand. An offset of zero is valid, so it is the count
// that ends the list.
Bytes Terminator() {
  Bytes b;
  PutU32(b, 0);
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) PutBytes(b, p);
  return b;
}

// filesWritten tells how far the run came before it met the damage, which is checked along with
// the message. With a null message the icon is not looked at.
struct RefusalCase {
  const char* what;
  Bytes file;
  const char* message;  // null: the run ends without a message
  MessageIcon icon;
  std::size_t filesWritten;
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.what; }

// Zero files written means the fault ends the run before the key frame is put out; this holds for
// a missing terminator and an unknown delta type too, although the key frame before them is sound.
// Bad record offsets come to light only when a delta is applied, so the pictures before it are
// already on disk.
std::vector<RefusalCase> RefusalCases() {
  // Complete up to and including the key frame, with no delta yet, so a case that appends one
  // damaged delta has that as its only fault.
  const Bytes good = Concat({FormStart(), VersionAndHeader(0), KeyFrameChunk()});
  // The frame has pixels 0 to 7. Two values at offset 7 would reach 8, one past the end; two at
  // 0xFFFFFFFF would give 1 if the sum were taken in 32 bits, and so look harmless. A single value
  // at 8 is the smallest step outside. The key frame with height 3 needs 12 bytes of rows and
  // holds 8.
  return {
      {"EmptyFile", {}, kTextErrorReading, MessageIcon::Error, 0},
      {"NotAForm", Concat({Bytes{'R', 'I', 'F', 'F'}, Bytes(40, 0)}), kTextInvalidDeltafile, MessageIcon::Error, 0},
      {"FormOfAnotherType", Concat({FormStart("FORM", "ILBM"), KeyFrameChunk()}), nullptr, MessageIcon::None, 0},
      {"ShortHeaderChunk", Concat({FormStart(), Bytes{'R', 'H', 'D', 'R', 4, 0, 0, 0, 1, 2, 3, 4}}), nullptr,
       MessageIcon::None, 0},
      {"NoKeyFrame", Concat({FormStart(), VersionAndHeader(0)}), kTextNoKeyFrame, MessageIcon::Error, 0},
      // Cut off inside the palette chunk: the key frame never comes.
      {"CutInsideThePalette",
       Concat({FormStart(), VersionAndHeader(0), Bytes{'R', 'P', 'A', 'L', 4, 4, 0, 0, 0, 1, 0, 0}}), kTextNoKeyFrame,
       MessageIcon::Error, 0},
      {"DeltaBeforeKeyFrame", Concat({FormStart(), VersionAndHeader(0), DeltaChunk(Terminator()), KeyFrameChunk()}),
       kTextDeltaBeforeKeyFrame, MessageIcon::Error, 0},
      {"KeyFrameWithoutBM", Concat({FormStart(), VersionAndHeader(0), KeyFrameChunk(8, "XY")}), kTextInvalidDeltafile,
       MessageIcon::None, 0},
      {"SixteenBitKeyFrame", Concat({FormStart(), VersionAndHeader(0), KeyFrameChunk(16)}), kTextOnly8Bit,
       MessageIcon::Error, 0},
      {"KeyFrameRowsMissing", Concat({FormStart(), VersionAndHeader(0), KeyFrameChunk(8, "BM", 3)}), kTextErrorReading,
       MessageIcon::Error, 0},
      // A delta chunk that claims more than the file holds is a short read.
      {"TruncatedFile",
       Concat({FormStart(), VersionAndHeader(0), KeyFrameChunk(), Bytes{'R', 'D', 'L', 'T', 40, 0, 0, 0}}),
       kTextDeltaReadError, MessageIcon::Error, 0},
      {"UnknownDeltaType", Concat({FormStart(), VersionAndHeader(7), KeyFrameChunk(), DeltaChunk(Terminator())}),
       kTextBadDeltaType, MessageIcon::Error, 0},
      {"DeltaWithoutTerminator", Concat({good, DeltaChunk(DeltaRecord(1, 0, {9}))}), kTextInvalidDeltafile,
       MessageIcon::Error, 0},
      // The key frame is written; the damaged record ends the run and
      // nothing outside the 8 pixels is touched.
      {"RecordPastThePixels", Concat({good, DeltaChunk(Concat({DeltaRecord(2, 7, {1, 2}), Terminator()}))}),
       kTextBadDeltaRecord, MessageIcon::Error, 1},
      {"RecordOffsetWrapsAround",
       Concat({good, DeltaChunk(Concat({DeltaRecord(2, 0xFFFFFFFF, {1, 2}), Terminator()}))}), kTextBadDeltaRecord,
       MessageIcon::Error, 1},
      {"SecondFrameDamaged",
       Concat({good, DeltaChunk(Concat({DeltaRecord(1, 3, {9}), Terminator()})),
               DeltaChunk(Concat({DeltaRecord(1, 8, {9}), Terminator()}))}),
       kTextBadDeltaRecord, MessageIcon::Error, 2},
  };
}

class DamagedFile : public DeconversionTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(DamagedFile, EndsTheRunClearly) {
  const RefusalCase& c = GetParam();
  WriteFile(delta_, c.file);
  ScriptedDialog dialog(delta_, prefix_);
  EXPECT_EQ(dialog.Deconvert(), 0);
  if (c.message) {
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, c.message);
    EXPECT_EQ(dialog.shown[0].icon, c.icon);
    EXPECT_EQ(dialog.shown[0].caption, kDeconverterTitle);
  } else {
    // The streamed text is evaluated only when the expectation fails, and then the list has an
    // entry, so indexing it here is in order.
    EXPECT_TRUE(dialog.shown.empty()) << dialog.shown[0].text;
  }
  EXPECT_EQ(Outputs().size(), c.filesWritten);
  // Every refusal, silent or not, has to finish the run: the end text is shown last and the
  // running flag is cleared.
  EXPECT_EQ(dialog.statuses.back(), kStatusEnd);
  EXPECT_FALSE(dialog.run.deconverting);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFile, testing::ValuesIn(RefusalCases()),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.what; });

TEST_F(DeconversionTest, MissingDeltaFileCannotBeOpened) {
  ScriptedDialog dialog(folder_ / "missing.DLT", prefix_);
  EXPECT_EQ(dialog.Deconvert(), 0);
  ASSERT_EQ(dialog.shown.size(), 1u);
  EXPECT_EQ(dialog.shown[0].text, kTextCannotOpen);
  EXPECT_EQ(dialog.shown[0].icon, MessageIcon::Error);
}

// A named pipe is refused as a picture's would be, without waiting for a writer.
TEST_F(DeconversionTest, ANamedPipeIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(delta_.c_str(), 0600), 0);
  // Opening a pipe for reading normally blocks until someone opens it for writing, which would
  // hang the test. The watchdog therefore has to exist before the run starts, and it must not have
  // been needed.
  PipeWatchdog watchdog(delta_.string());
  ScriptedDialog dialog(delta_, prefix_);
  EXPECT_EQ(dialog.Deconvert(), 0);
  EXPECT_FALSE(watchdog.Fired());
  ASSERT_EQ(dialog.shown.size(), 1u);
  EXPECT_EQ(dialog.shown[0].text, kTextCannotOpen);
  EXPECT_TRUE(Outputs().empty());
}

TEST_F(DeconversionTest, SecondKeyFrameReplacesTheFirst) {
  Bytes second = KeyFrameChunk();
  // 8 bytes of chunk header and 1078 of picture headers and colours lie before the first pixel.
  second[8 + 1078] = 99;  // first pixel
  WriteFile(delta_, Concat({FormStart(), VersionAndHeader(0), KeyFrameChunk(),
                            DeltaChunk(Concat({DeltaRecord(1, 1, {50}), Terminator()})), second,
                            DeltaChunk(Concat({DeltaRecord(1, 2, {60}), Terminator()}))}));
  ScriptedDialog dialog(delta_, prefix_);
  EXPECT_EQ(dialog.Deconvert(), 1);
  // Two pictures, not four: the second key frame discards the first together with the delta that
  // followed it. The 50 meant for pixel 1 appears nowhere, while 99 from the new key frame and 60
  // from its delta do.
  ASSERT_EQ(Outputs(), Names({0, 1}));
  const Bytes key = ReadFile(Output(0));
  const Bytes next = ReadFile(Output(1));
  ASSERT_EQ(key.size(), 1078u + 8);
  EXPECT_EQ(Bytes(key.begin() + 1078, key.end()), (Bytes{99, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Bytes(next.begin() + 1078, next.end()), (Bytes{99, 1, 60, 3, 4, 5, 6, 7}));
}

TEST_F(DeconversionTest, WrittenHeadersDescribeWhatTheFileHolds) {
  // A key frame whose BMP header claims other offsets and colour counts:
  // the pictures written must still be read as written.
  Bytes key = KeyFrameChunk();
  // In these indexes 8 skips the chunk header and 14 the file header; the last number is the place
  // within the info header. Only the low byte is replaced, so the offset 0x436 (1078) becomes
  // 0x440.
  key[8 + 10] = 0x40;     // pixel offset 0x440
  key[8 + 14 + 12] = 3;   // planes
  key[8 + 14 + 32] = 5;   // colours used
  key[8 + 14 + 20] = 77;  // image size
  WriteFile(delta_, Concat({FormStart(), VersionAndHeader(0), key, DeltaChunk(Terminator())}));
  ScriptedDialog dialog(delta_, prefix_);
  EXPECT_EQ(dialog.Deconvert(), 1);
  const Bytes bmp = ReadFile(Output(0));
  ASSERT_EQ(bmp.size(), 1086u);
  EXPECT_EQ(GetU32(bmp, 2), 1086u);
  EXPECT_EQ(GetU32(bmp, 10), 1078u);
  EXPECT_EQ(GetU16(bmp, 14 + 12), 1u);  // the one plane every reader expects
  // Zero in this field means the full 256 colours at 8 bits, which is what the file carries.
  EXPECT_EQ(GetU32(bmp, 14 + 32), 0u);
  // Two rows of 4 bytes, worked out from the frame instead of taken over from the 77 in the key
  // frame.
  EXPECT_EQ(GetU32(bmp, 14 + 20), 8u);
  EXPECT_EQ(GetU32(bmp, 14 + 4), 4u);  // width as read
}

TEST_F(DeconversionTest, RealPicturesAndAnimationsOfOtherFormatsAreRefused) {
  const fs::path samples = VORK_SAMPLES_DIR;
  REQUIRE_OR_SKIP(fs::is_directory(samples)) << "no samples folder at " << samples;
  std::size_t tried = 0;
  for (const auto& entry : fs::recursive_directory_iterator(samples)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    ScriptedDialog dialog(entry.path(), prefix_);
    EXPECT_EQ(dialog.Deconvert(), 0) << entry.path();
    // A foreign file may be refused with one message or end silently, but never with a series of
    // boxes.
    EXPECT_LE(dialog.shown.size(), 1u) << entry.path();
    EXPECT_TRUE(Outputs().empty()) << entry.path();
    ++tried;
  }
  // Guards against a folder that exists but holds hardly anything, where the loop would pass
  // without testing much.
  EXPECT_GT(tried, 50u);
}

// ---------------------------------------------------------------------------
// Names and fields

TEST(NameFormat, ExpandsOnlyOneIntegerConversion) {
  struct Case {
    const char* format;
    int ok;
  } cases[] = {
      {"%03d.PIC", 1},
      {"%d", 1},
      {"_%5.3i.bmp", 1},
      {"%x.BMP", 1},
      {"%-4u", 1},
      {"100%%%d", 1},
      {"%s", 0},
      {"%d%d", 0},
      {"%n", 0},
      {"%ld", 0},
      {"%*d", 0},
      {"%.*d", 0},
      {"frame.bmp", 0},
      {"%%d", 0},
      {"%", 0},
      {"%f.PIC", 0},
      {"%c", 0},
      {"%p", 0},
      {"%03d.PIC123456789", 1},
      {"%03d.PIC1234567890", 0},
      {"%300d", 0},
      {"%.300d", 0},
      {"%hd", 0},
      {"%1$d", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckNameFormat(c.format), c.ok) << c.format;
  // The explicit length of 4 keeps the zero byte and the x inside the string. Read as a C string
  // it would end after %d and look valid, so the check has to go by the full length.
  EXPECT_EQ(CheckNameFormat(std::string("%d\0x", 4)), 0);
}

TEST(NameFormat, BuildsNamesWithinTheBuffer) {
  std::string name;
  EXPECT_EQ(BuildOutputName("a%s", "%x", 255, name), 1);
  EXPECT_EQ(name, "a%sff");  // the prefix is never a pattern
  // 255 + 4 = 259 characters is the longest name that fits; one more is refused. The padded widths
  // below meet the same limit: 1 + 250 passes, 10 + 250 does not.
  EXPECT_EQ(BuildOutputName(std::string(255, 'p'), "%04d", 1, name), 1);
  EXPECT_EQ(name.size(), 259u);
  EXPECT_EQ(BuildOutputName(std::string(256, 'p'), "%04d", 1, name), 0);
  EXPECT_EQ(BuildOutputName("p", "%250d", 1, name), 1);
  EXPECT_EQ(BuildOutputName("pppppppppp", "%250d", 1, name), 0);
  EXPECT_EQ(BuildOutputName("p", "%u", -1, name), 1);
  EXPECT_EQ(name, "p4294967295");
}

TEST_F(DeconversionTest, UnsafeNamesAreRefusedBeforeAnythingIsWritten) {
  WriteDeltaFile(delta_, Frames(2), kTypeByte);
  // The long prefixes are filled up to an exact length. The subtraction is unsigned, so the
  // temporary folder's path has to stay shorter than 250 characters.
  struct Case {
    std::string prefix, format;
    int from, to;
    const char* message;
  } cases[] = {
      {prefix_.string(), "%s", 0, 5, kTextBadNameFormat},
      {prefix_.string(), "%d_%d", 0, 5, kTextBadNameFormat},
      {prefix_.string(), "%03d.PICTURE_FILES", 0, 5, kTextBadNameFormat},
      {prefix_.string() + std::string(250 - prefix_.string().size(), 'x'), "%08d.PIC", 0, 5, kTextNameTooLong},
      // Fits for From but not for the highest number the run can reach.
      {prefix_.string() + std::string(255 - prefix_.string().size(), 'x'), "%d", 0, 999999999, kTextNameTooLong},
      {prefix_.string() + std::string(250 - prefix_.string().size(), 'x'), "%u", -3, 2, kTextNameTooLong},
  };
  // The limit is 259 characters, checked before the run for both ends of the range. With a prefix
  // of 255 the number 0 fits but 999999999 gives 264. With %u the lower end is the long one: -3
  // prints as 4294967293, and 250 + 10 is one too many.
  for (const Case& c : cases) {
    ScriptedDialog dialog(delta_, c.prefix, c.from, c.to);
    dialog.fields[DeconvField::Format] = c.format;
    EXPECT_EQ(dialog.Deconvert(), 0) << c.format;
    ASSERT_EQ(dialog.shown.size(), 1u) << c.format;
    EXPECT_EQ(dialog.shown[0].text, c.message) << c.format;
    EXPECT_EQ(dialog.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(Outputs().empty()) << c.format;
    EXPECT_EQ(dialog.statuses.back(), kStatusEnd);
  }
}

TEST(RunFields, ConvertsNumbersAsTheFieldsHoldThem) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"", 0},     {"0", 0},   {"  12", 12},
               {"-5", -5},  {"+7", 7},  {"12a", 12},
               {"a12", 0},  {"- 3", 0}, {"999999999", 999999999},
               {"\t42", 42}};
  // Leading blanks and one sign are skipped and reading stops at the first character that is no
  // digit, so 12a gives 12. In "- 3" the blank after the sign already ends the number, hence 0.
  for (const Case& c : cases) EXPECT_EQ(DecimalFieldValue(c.text), c.value) << c.text;

  ScriptedDialog dialog("d.DLT", "pic");
  dialog.fields[DeconvField::From] = "1234567890";
  dialog.fields[DeconvField::Format] = std::string(300, 'f');
  const DeconvParameters fields = ReadRunFields(dialog.Fields());
  EXPECT_EQ(fields.from, 123456789);  // the first 9 characters
  // Texts are cut to what the run can take: 259 characters for a name, 9 for a number.
  EXPECT_EQ(fields.nameFormat.size(), 259u);
  EXPECT_EQ(fields.deltaFileName, "d.DLT");
  EXPECT_EQ(fields.outputPrefix, "pic");
  EXPECT_EQ(fields.to, 1000000);
}

// ---------------------------------------------------------------------------
// Output failures

TEST_F(DeconversionTest, OutputThatCannotBeCreatedEndsTheRun) {
  WriteDeltaFile(delta_, Frames(2), kTypeByte);
  // The delta file is sound, so the failure comes from the output side: the run does not create
  // missing folders.
  ScriptedDialog dialog(delta_, folder_ / "no-such-folder" / "f");
  EXPECT_EQ(dialog.Deconvert(), 0);
  ASSERT_EQ(dialog.shown.size(), 1u);
  EXPECT_EQ(dialog.shown[0].text, kTextErrorOpeningOutput);
  EXPECT_EQ(dialog.shown[0].icon, MessageIcon::Error);
}

TEST_F(DeconversionTest, FullDiskOffersRetryAndCancelGivesTheWriteFailure) {
  REQUIRE_OR_SKIP(fs::exists("/dev/full")) << "no /dev/full";
  WriteDeltaFile(delta_, Frames(2), kTypeByte);
  // "%.0d" of 0 expands to nothing, so the output is /dev/full itself.
  ScriptedDialog dialog(delta_, "/dev/ful");
  dialog.fields[DeconvField::Format] = "l%.0d";
  ScriptedHost prompt;
  // Retry writes again and fails again, which brings the second prompt; Cancel then gives up.
  // Fewer answers than prompts would leave the script short.
  prompt.answers = {AnswerRetry, AnswerCancel};
  // A host of its own keeps the disk-full prompts apart from the messages of the dialog, so the
  // two can be counted separately.
  dialog.diskFull = &prompt;
  EXPECT_EQ(dialog.Deconvert(), 0);
  ASSERT_EQ(prompt.shown.size(), 2u);
  EXPECT_EQ(prompt.shown[0].text, kDiskFullText);
  EXPECT_EQ(prompt.shown[0].buttons, MessageButtons::RetryCancel);
  ASSERT_EQ(dialog.shown.size(), 1u);
  EXPECT_EQ(dialog.shown[0].text, kTextErrorFileHeader);
  EXPECT_EQ(dialog.shown[0].icon, MessageIcon::Error);
}

// ---------------------------------------------------------------------------
// Independent readers: every picture of a run, read by netpbm and by
// ImageMagick, has exactly the frame's pixels and colours.

// The frame as top-down RGB triples, through its colour table.
Bytes ExpectedRgb(const Dib& frame) {
  const int width = DibWidth(frame), height = DibHeight(frame);
  const std::uint8_t* colours = DibColourTable(frame);
  Bytes rgb;
  // Rows are stored bottom-up, so the last stored row is the top of the picture. Stepping by
  // stride and reading just width pixels leaves the padding out, and the colour entries are blue,
  // green, red and a spare byte, hence the offsets 2, 1, 0.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t index = frame.bmp[static_cast<std::size_t>(y) * frame.stride + x];
      rgb.push_back(colours[4 * index + 2]);
      rgb.push_back(colours[4 * index + 1]);
      rgb.push_back(colours[4 * index + 0]);
    }
  }
  return rgb;
}

TEST_F(DeconversionTest, IndependentReadersSeeExactlyOurPixelsAndColours) {
  REQUIRE_OR_SKIP(FindTool("bmptopnm")) << "netpbm's bmptopnm is not installed";
  REQUIRE_OR_SKIP(FindTool("convert")) << "ImageMagick's convert is not installed";
  for (int deltaType : {0, 1, 2}) {
    // The three delta types give the same pictures, so files left from the type before would hide
    // a failure of the next.
    fs::remove_all(folder_ / "out");
    fs::create_directories(folder_ / "out");
    // An odd width, so every row carries padding bytes.
    const std::vector<Dib> frames = Frames(3, 21, 9);
    WriteDeltaFile(delta_, frames, deltaType);
    ScriptedDialog dialog(delta_, prefix_);
    ASSERT_EQ(dialog.Deconvert(), 1);
    for (int k = 0; k <= 3; ++k) {
      // Picture 3 is the closing one and equals frame 0, which 3 % 3 selects.
      const Bytes expected = ExpectedRgb(frames[k % 3]);
      const fs::path picture = Output(k);
      const std::optional<RgbPicture> decoded = DecodeWithTool("bmptopnm", picture);
      ASSERT_TRUE(decoded) << picture;
      EXPECT_EQ(decoded->width, 21);
      EXPECT_EQ(decoded->height, 9);
      EXPECT_EQ(decoded->rgb, expected) << "netpbm, type " << deltaType << ", picture " << k;
      // The BMP: prefix names the format outright because the file name ends in .PIC. The output
      // is raw 8-bit triples on standard output, directly comparable with ExpectedRgb.
      const ToolRun raw = RunTool({"convert", "BMP:" + picture.string(), "-depth", "8", "rgb:-"});
      ASSERT_EQ(raw.exitCode, 0) << picture;
      EXPECT_EQ(Bytes(raw.out.begin(), raw.out.end()), expected)
          << "ImageMagick, type " << deltaType << ", picture " << k;
    }
  }
}

}  // namespace
