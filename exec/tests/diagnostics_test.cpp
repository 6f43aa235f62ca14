/*
 * Checks the report box and the memory block functions. Reports go through a fake focus-window
 * provider whose hosts append each request to a vector, so a test sets the report place, calls
 * ShowReport and reads text and caption from the vector the box landed in. The fixture installs a
 * provider without a focus window before each test and takes it out afterwards, because the
 * provider is a setting shared by the whole process.
 */
#include "exec/diagnostics.h"

#include <gtest/gtest.h>

#include <vector>

#include "exec/memory.h"

namespace {

// A host that records the boxes it is asked to show.
class RecordingHost : public Host {
 public:
  explicit RecordingHost(std::vector<MessageRequest>* log) : log_(log) {}
  int ShowMessage(const MessageRequest& request) override {
    log_->push_back(request);
    return AnswerOk;
  }
  void SetStatus(const std::string&) override {}

 private:
  // Not owned. The vector has to outlive the host, as FixedFocus makes a new host for each call
  // and the test reads the vector later.
  std::vector<MessageRequest>* log_;
};

// A focus window of the given class whose boxes go to `log`, or none when
// log is null; the boxes no window owns go to `ownerless`.
class FixedFocus : public FocusWindowProvider {
 public:
  FixedFocus(std::string className, std::vector<MessageRequest>* log, Host& ownerless)
      : className_(std::move(className)), log_(log), ownerless_(ownerless) {}
  FocusWindowInfo FocusWindow() override {
    FocusWindowInfo info;
    // With a null log the host stays empty, which tells the caller that no window has the focus.
    if (log_) {
      info.className = className_;
      info.host = std::make_unique<RecordingHost>(log_);
    }
    return info;
  }
  Host& OwnerlessHost() override { return ownerless_; }

 private:
  std::string className_;
  std::vector<MessageRequest>* log_;
  Host& ownerless_;
};

class Report : public ::testing::Test {
 protected:
  void SetUp() override { SetFocusWindowProvider(&noFocus); }
  void TearDown() override { SetFocusWindowProvider(nullptr); }
  std::vector<MessageRequest> ownerlessBoxes;
  std::vector<MessageRequest> ownedBoxes;
  RecordingHost ownerless{&ownerlessBoxes};
  // Declared after `ownerless`, to which it keeps a reference.
  FixedFocus noFocus{"", nullptr, ownerless};
};

TEST_F(Report, WithoutFocusWindowIsCaptionedWithTheProductAndHasNoOwner) {
  SetReportPlace("exec/NTALLOC", 152);
  EXPECT_EQ(ShowReport("Memory free failed"), 0);
  ASSERT_EQ(ownerlessBoxes.size(), 1u);
  EXPECT_EQ(ownerlessBoxes[0].text, "exec/NTALLOC (152): Memory free failed");
  EXPECT_EQ(ownerlessBoxes[0].caption, "Vork 3D");
  EXPECT_EQ(ownerlessBoxes[0].icon, MessageIcon::Information);
  EXPECT_EQ(ownerlessBoxes[0].buttons, MessageButtons::Ok);

  // A provider that finds no focus window gives the same.
  FixedFocus none("", nullptr, ownerless);
  SetFocusWindowProvider(&none);
  ShowReport("again");
  ASSERT_EQ(ownerlessBoxes.size(), 2u);
  EXPECT_EQ(ownerlessBoxes[1].caption, "Vork 3D");
}

TEST_F(Report, IsOwnedByTheFocusWindowAndCaptionedWithItsClassCut) {
  FixedFocus focus("AnivueClassWithAVeryLongNameIndeed", &ownedBoxes, ownerless);
  SetFocusWindowProvider(&focus);
  SetReportPlace("resio/LOADBMP", 7);
  ShowReport("code %d in %s", 2058, "a.bmp");
  EXPECT_TRUE(ownerlessBoxes.empty());
  ASSERT_EQ(ownedBoxes.size(), 1u);
  // The class name has 34 characters; the caption keeps the first 29.
  EXPECT_EQ(ownedBoxes[0].caption, "AnivueClassWithAVeryLongNameI");
  EXPECT_EQ(ownedBoxes[0].caption.size(), 29u);
  EXPECT_EQ(ownedBoxes[0].text, "resio/LOADBMP (7): code 2058 in a.bmp");
}

TEST_F(Report, CutsTheMessageAndTheText) {
  SetReportPlace("m", 1);
  ShowReport("%s", std::string(150, 'x').c_str());
  ASSERT_EQ(ownerlessBoxes.size(), 1u);
  // The message alone is cut from 150 to 99 characters; the place in front of it does not use up
  // that room.
  EXPECT_EQ(ownerlessBoxes[0].text, "m (1): " + std::string(99, 'x'));

  // Module of 127 characters plus a 99-character message pass 179.
  std::string module(140, 'M');
  SetReportPlace(module.c_str(), 123456);
  EXPECT_EQ(CurrentReportPlace().module, std::string(127, 'M'));
  ShowReport("%s", std::string(120, 'y').c_str());
  ASSERT_EQ(ownerlessBoxes.size(), 2u);
  std::string full = std::string(127, 'M') + " (123456): " + std::string(99, 'y');
  // 127 + 11 + 99 = 237 characters are cut to 179: the whole module, the line number part and 41
  // of the y's.
  EXPECT_EQ(ownerlessBoxes[1].text, full.substr(0, 179));
}

TEST_F(Report, CutKeepsWholeCharacters) {
  SetReportPlace("m", 1);
  // 98 ASCII characters and a two-byte character at bytes 99-100.
  ShowReport("%s\xC3\xA9z", std::string(98, 'a').c_str());
  ASSERT_EQ(ownerlessBoxes.size(), 1u);
  // A cut at 99 bytes would split the two-byte character, so both its bytes go and 98 remain.
  EXPECT_EQ(ownerlessBoxes[0].text, "m (1): " + std::string(98, 'a'));
}

TEST_F(Report, PlaceStartsEmptyAndIsOverwritten) {
  SetReportPlace(nullptr, 0);
  ShowReport("x");
  SetReportPlace("exec/NTALLOC", 152);
  SetReportPlace("resio/KXIFF", 9);
  ShowReport("y");
  ASSERT_EQ(ownerlessBoxes.size(), 2u);
  EXPECT_EQ(ownerlessBoxes[0].text, " (0): x");
  EXPECT_EQ(ownerlessBoxes[1].text, "resio/KXIFF (9): y");
}

TEST_F(Report, WithoutAnyHostReturnsZero) {
  SetFocusWindowProvider(nullptr);
  EXPECT_EQ(ShowReport("nobody sees this"), 0);
}

TEST(Memory, BlocksAreZeroFilledAndDistinct) {
  unsigned char* a = static_cast<unsigned char*>(MemAlloc(4096));
  void* b = MemAlloc(0);
  ASSERT_NE(a, nullptr);
  // A request for zero bytes still gives a pointer of its own, not null.
  ASSERT_NE(b, nullptr);
  EXPECT_NE(static_cast<void*>(a), b);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(a[i], 0) << i;
  MemFree(a);
  MemFree(b);
  MemFree(nullptr);
}

}  // namespace
