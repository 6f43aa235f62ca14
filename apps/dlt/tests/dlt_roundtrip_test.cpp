// pack and unpack through the dlt command line: round trips bit for bit,
// the overwrite rule, failed runs, ranges, and info --json against the file.
#include <gtest/gtest.h>

#include <filesystem>

#include "apps/dlt/tests/dlt_test_support.h"

namespace {

std::string Numbered(const TempFolder& folder, const std::string& base, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "%03d.PIC", number);
  return folder / (base + name);
}

// The name dlt unpack gives a picture by default.
std::string Unpacked(const TempFolder& folder, const std::string& base, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "%03d.bmp", number);
  return folder / (base + name);
}

TEST(DltRoundTrip, EveryDeltaTypeAndDepthComesBackBitForBit) {
  for (const char* type : {"byte", "word", "dword"}) {
    for (int depth : {1, 4, 8, 24}) {
      SCOPED_TRACE(std::string(type) + " " + std::to_string(depth) + " bits");
      TempFolder folder;
      // An odd width leaves padding at the end of every row.
      const std::vector<Bytes> pictures = WriteSequence(folder, "p", 4, 13, 5, depth);
      const std::string packed = folder / "anim.dlt";

      ToolRun pack = RunDlt({"pack", "--type", type, folder / "p", packed});
      ASSERT_EQ(pack.exitCode, 0) << pack.err;
      // The sequence ends at the first missing picture, as in the converter,
      // and that is no error.
      EXPECT_EQ(pack.err, "dlt pack: 4 pictures packed; the sequence ends before " + Numbered(folder, "p", 4) +
                              ", which is not there\n");

      ToolRun verify = RunDlt({"verify", packed});
      EXPECT_EQ(verify.exitCode, 0) << verify.err;

      // The pictures packed come back, and no more: the closing delta's
      // picture is the first one again.
      ToolRun unpack = RunDlt({"unpack", "--quiet", packed, folder / "u"});
      ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
      for (int k = 0; k < 4; ++k) EXPECT_EQ(ReadFile(Unpacked(folder, "u", k)), pictures[k]) << "picture " << k;
      EXPECT_FALSE(std::filesystem::exists(Unpacked(folder, "u", 4)));
      // --closing writes it too, as the deconverter does.
      ToolRun closing = RunDlt({"unpack", "--quiet", "--closing", packed, folder / "c"});
      ASSERT_EQ(closing.exitCode, 0) << closing.err;
      EXPECT_EQ(ReadFile(Unpacked(folder, "c", 4)), pictures[0]);
      EXPECT_FALSE(std::filesystem::exists(Unpacked(folder, "c", 5)));
    }
  }
}

TEST(DltRoundTrip, FliPackUnpacksIntoEightBitPicturesAndTheRingFrameOnRequest) {
  TempFolder folder;
  const std::vector<Bytes> pictures = WriteSequence(folder, "p", 3, 320, 200, 8);
  const std::string fli = folder / "anim.fli";
  ToolRun pack = RunDlt({"pack", "--type", "fli", folder / "p", fli});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  ToolRun verify = RunDlt({"verify", fli});
  EXPECT_EQ(verify.exitCode, 0) << verify.err;

  ToolRun unpack = RunDlt({"unpack", fli, folder / "u"});
  ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
  // Colour table and pixels as the pictures hold them (the headers of a
  // frame decoded from an FLI file state the image size).
  auto colourAndPixels = [](const Bytes& bmp) { return Bytes(bmp.begin() + 54, bmp.end()); };
  for (int k = 0; k < 3; ++k) {
    Bytes frame = ReadFile(Unpacked(folder, "u", k));
    ASSERT_EQ(frame.size(), pictures[k].size()) << "frame " << k;
    EXPECT_EQ(GetU16(frame, 28), 8);
    EXPECT_EQ(colourAndPixels(frame), colourAndPixels(pictures[k])) << "frame " << k;
  }
  EXPECT_FALSE(std::filesystem::exists(Unpacked(folder, "u", 3)));
  ASSERT_EQ(RunDlt({"unpack", "--closing", fli, folder / "r"}).exitCode, 0);
  EXPECT_EQ(colourAndPixels(ReadFile(Unpacked(folder, "r", 3))), colourAndPixels(pictures[0]));
  EXPECT_FALSE(std::filesystem::exists(Unpacked(folder, "r", 4)));
  // A range of frames, named from --from.
  ASSERT_EQ(RunDlt({"unpack", "--frames", "1-2", "--from", "7", fli, folder / "s"}).exitCode, 0);
  EXPECT_EQ(colourAndPixels(ReadFile(Unpacked(folder, "s", 7))), colourAndPixels(pictures[1]));
  EXPECT_EQ(colourAndPixels(ReadFile(Unpacked(folder, "s", 8))), colourAndPixels(pictures[2]));
  EXPECT_FALSE(std::filesystem::exists(Unpacked(folder, "s", 6)));
  EXPECT_FALSE(std::filesystem::exists(Unpacked(folder, "s", 9)));
}

// Loader threads change nothing of the file or of what is said: the same
// bytes, the same end at a missing picture, whatever --jobs says.
TEST(DltRoundTrip, JobsGiveTheSameFileAndTheSameMessages) {
  TempFolder folder;
  WriteSequence(folder, "p", 12, 13, 5, 24);
  std::filesystem::remove(Numbered(folder, "p", 7));
  ToolRun alone = RunDlt({"pack", "--jobs", "1", folder / "p", folder / "alone.dlt"});
  ASSERT_EQ(alone.exitCode, 0) << alone.err;
  for (const char* jobs : {"3", ""}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    const std::string output = folder / "ahead.dlt";
    std::vector<std::string> args = {"pack", "--overwrite", folder / "p", output};
    if (*jobs) args.insert(args.begin() + 1, {"--jobs", jobs});
    ToolRun ahead = RunDlt(args);
    EXPECT_EQ(ahead.exitCode, 0);
    EXPECT_EQ(ahead.err, alone.err);
    EXPECT_EQ(ReadFile(output), ReadFile(folder / "alone.dlt"));
  }
  TempFolder fliFolder;
  WriteSequence(fliFolder, "p", 4, 320, 200, 8);
  ToolRun fliAlone = RunDlt({"pack", "--type", "fli", "--jobs", "1", fliFolder / "p", fliFolder / "alone.fli"});
  ToolRun fliAhead = RunDlt({"pack", "--type", "fli", "--jobs", "4", fliFolder / "p", fliFolder / "ahead.fli"});
  ASSERT_EQ(fliAlone.exitCode, 0) << fliAlone.err;
  EXPECT_EQ(fliAhead.err, fliAlone.err);
  EXPECT_EQ(ReadFile(fliFolder / "ahead.fli"), ReadFile(fliFolder / "alone.fli"));

  ToolRun none = RunDlt({"pack", "--jobs", "0", folder / "p", folder / "none.dlt"});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.err.find("--jobs needs a whole number from 1 to 256, not '0'"), std::string::npos) << none.err;
}

TEST(DltRoundTrip, AnExistingOutputIsReplacedOnlyWithOverwrite) {
  TempFolder folder;
  WriteSequence(folder, "p", 2, 8, 4, 8);
  const std::string output = folder / "anim.dlt";
  const Bytes before = {'k', 'e', 'e', 'p'};
  WriteFile(output, before);

  ToolRun refused = RunDlt({"pack", folder / "p", output});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "dlt pack: " + output + " exists; use --overwrite to replace it\n");
  EXPECT_EQ(ReadFile(output), before);

  ToolRun replaced = RunDlt({"pack", "--overwrite", folder / "p", output});
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(replaced.err.find("Overwrite"), std::string::npos) << replaced.err;
  EXPECT_EQ(RunDlt({"verify", output}).exitCode, 0);
}

TEST(DltRoundTrip, AFailedPackLeavesNoOutput) {
  TempFolder folder;
  // No first picture.
  ToolRun none = RunDlt({"pack", folder / "p", folder / "none.dlt"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err, "dlt pack: Cannot load " + Numbered(folder, "p", 0) + ": No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "none.dlt"));

  // A later picture of another size ends the sequence there, as in the
  // converter: the file keeps the frames before it, closing delta included,
  // and the run fails.
  WriteSequence(folder, "p", 2, 8, 4, 8);
  WriteFile(Numbered(folder, "p", 2), MakePicture(9, 4, 8, [](int x, int) { return x; }).BmpFile());
  ToolRun other = RunDlt({"pack", folder / "p", folder / "other.dlt"});
  EXPECT_EQ(other.exitCode, 1) << other.err;
  EXPECT_NE(other.err.find("dlt pack: Cannot convert " + Numbered(folder, "p", 2) +
                           ": its size or depth differs from the first picture (9x4, 8 bits per pixel instead of "
                           "8x4, 8 bits per pixel)\n"),
            std::string::npos)
      << other.err;
  EXPECT_EQ(RunDlt({"verify", folder / "other.dlt"}).exitCode, 0);

  // A name format asking for a string is never expanded.
  ToolRun format = RunDlt({"pack", "--format", "%s.PIC", folder / "p", folder / "format.dlt"});
  EXPECT_EQ(format.exitCode, 1);
  EXPECT_EQ(format.err,
            "dlt pack: Invalid name format \"%s.PIC\": It must hold exactly one number conversion, such as %03d\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "format.dlt"));
}

TEST(DltRoundTrip, RangesRunDownwardAndStopAtTo) {
  TempFolder folder;
  const std::vector<Bytes> pictures = WriteSequence(folder, "p", 3, 8, 4, 8);
  const std::string packed = folder / "down.dlt";
  ToolRun pack = RunDlt({"pack", "--type", "byte", "--from", "2", "--to", "0", folder / "p", packed});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_EQ(pack.err, "");  // every picture of the range was there

  ToolRun unpack = RunDlt({"unpack", "--from", "10", "--to", "11", packed, folder / "u"});
  ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
  EXPECT_EQ(ReadFile(Unpacked(folder, "u", 10)), pictures[2]);
  EXPECT_EQ(ReadFile(Unpacked(folder, "u", 11)), pictures[1]);
  EXPECT_FALSE(std::filesystem::exists(Unpacked(folder, "u", 12)));

  // --frames takes frames out as the file holds them (from 0), and names
  // them from --from; --to still stops the numbers.
  struct Case {
    std::vector<std::string> options;
    std::vector<int> pictures;  // which picture each name from 20 on holds (frame f is picture 2 - f)
  };
  const Case cases[] = {
      {{"--frames", "1-2"}, {1, 0}},
      {{"--frames", "1"}, {1}},
      {{"--frames", "2-"}, {0}},
      {{"--frames", "0-5"}, {2, 1, 0}},
      {{"--frames", "1-", "--to", "20"}, {1}},
      {{"--frames", "3-", "--closing"}, {2}},  // the closing delta's picture
  };
  int run = 0;
  for (const Case& c : cases) {
    const std::string base = "r" + std::to_string(run++);
    SCOPED_TRACE(base);
    std::vector<std::string> args = {"unpack", "--quiet", "--from", "20"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {packed, folder / base});
    ToolRun taken = RunDlt(args);
    ASSERT_EQ(taken.exitCode, 0) << taken.err;
    for (std::size_t k = 0; k < c.pictures.size(); ++k)
      EXPECT_EQ(ReadFile(Unpacked(folder, base, 20 + static_cast<int>(k))), pictures[c.pictures[k]]) << k;
    EXPECT_FALSE(std::filesystem::exists(Unpacked(folder, base, 20 + static_cast<int>(c.pictures.size()))));
    EXPECT_FALSE(std::filesystem::exists(Unpacked(folder, base, 19)));
  }
  EXPECT_EQ(RunDlt({"unpack", "--frames", "3-1", packed, folder / "x"}).exitCode, 2);

  ToolRun badFormat = RunDlt({"unpack", "--format", "%d%d", packed, folder / "v"});
  EXPECT_EQ(badFormat.exitCode, 1);
  EXPECT_NE(badFormat.err.find("dlt unpack: Invalid name format: it must hold"), std::string::npos) << badFormat.err;
}

TEST(DltInfo, JsonParsesAndMatchesTheFile) {
  TempFolder folder;
  const std::string packed = folder / "anim.dlt";
  ASSERT_EQ(PackSequence(folder, "byte", 3, 13, 5, packed).exitCode, 0);
  const Bytes file = ReadFile(packed);

  ToolRun info = RunDlt({"info", "--json", packed});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  JsonValue json;
  ASSERT_TRUE(ParseJson(info.out, json)) << info.out;
  EXPECT_EQ(json["format"].text, "delta");
  EXPECT_EQ(json["fileSize"].number, file.size());
  EXPECT_EQ(json["formSize"].number, GetU32(file, 4));

  // Every chunk where the file has it, back to back to the end.
  const std::vector<std::string> ids = {"RVRS", "RHDR", "RPAL", "RKEY", "RDLT", "RDLT", "RDLT"};
  const std::vector<JsonValue>& chunks = json["chunks"].items;
  ASSERT_EQ(chunks.size(), ids.size());
  std::size_t offset = 12, records = 0, largest = 0, largestOffset = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i]["id"].text, ids[i]);
    EXPECT_EQ(chunks[i]["offset"].number, offset);
    EXPECT_EQ(std::string(file.begin() + offset, file.begin() + offset + 4), ids[i]);
    const std::size_t size = GetU32(file, offset + 4);
    EXPECT_EQ(chunks[i]["size"].number, size);
    if (ids[i] == "RDLT") {
      for (std::size_t at = offset + 8; GetU32(file, at) != 0; at += 8 + GetU32(file, at)) ++records;  // byte units
      if (size > largest) largest = size, largestOffset = offset;
    }
    offset += 8 + size;
  }
  EXPECT_EQ(offset, file.size());
  EXPECT_EQ(json["keyFrame"]["width"].number, 13);
  EXPECT_EQ(json["keyFrame"]["height"].number, 5);
  EXPECT_EQ(json["keyFrame"]["depth"].number, 8);
  EXPECT_EQ(json["keyFrame"]["colours"].number, 256);
  EXPECT_EQ(json["deltaType"].number, 1);  // as DELTATYPE=1 and --type byte
  EXPECT_EQ(json["deltaTypeName"].text, "Byte Delta");
  EXPECT_EQ(json["frames"].number, 3);
  EXPECT_EQ(json["records"].number, records);
  EXPECT_EQ(json["largestDeltaChunk"]["size"].number, largest);
  EXPECT_EQ(json["largestDeltaChunk"]["offset"].number, largestOffset);

  ToolRun text = RunDlt({"info", packed});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("key frame: 13 x 5, 8 bits per pixel, 256 colours"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("delta type: 1 (Byte Delta)"), std::string::npos) << text.out;
}

TEST(DltInfo, JsonKeepsAFileNameWithAQuoteAndAControlCharacter) {
  TempFolder folder;
  const std::string packed = folder /
                             "a\"b\x1f"
                             "c.dlt";
  ASSERT_EQ(PackSequence(folder, "byte", 2, 5, 3, packed).exitCode, 0);
  ToolRun info = RunDlt({"info", "--json", packed});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  JsonValue json;
  ASSERT_TRUE(ParseJson(info.out, json)) << info.out;
  EXPECT_EQ(json["file"].text, packed);
}

TEST(DltInfo, FliHeaderAndFrameList) {
  TempFolder folder;
  const std::string fli = folder / "anim.fli";
  ASSERT_EQ(PackSequence(folder, "fli", 3, 320, 200, fli).exitCode, 0);
  const Bytes file = ReadFile(fli);
  ToolRun info = RunDlt({"info", "--json", fli});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  JsonValue json;
  ASSERT_TRUE(ParseJson(info.out, json)) << info.out;
  EXPECT_EQ(json["format"].text, "fli");
  EXPECT_EQ(json["magic"].number, 0xAF11);
  EXPECT_EQ(json["size"].number, GetU32(file, 0));
  EXPECT_EQ(json["frames"].number, GetU16(file, 6));
  EXPECT_EQ(json["width"].number, 320);
  EXPECT_EQ(json["height"].number, 200);
  EXPECT_EQ(json["depth"].number, 8);
  EXPECT_EQ(json["speed"].number, GetU16(file, 16));
  // Three frames and the ring frame, back to back after the header.
  const std::vector<JsonValue>& frames = json["frameList"].items;
  ASSERT_EQ(frames.size(), 4u);
  std::size_t offset = 128;
  for (const JsonValue& frame : frames) {
    EXPECT_EQ(frame["offset"].number, offset);
    EXPECT_EQ(frame["size"].number, GetU32(file, offset));
    EXPECT_EQ(frame["type"].number, 0xF1FA);
    offset += GetU32(file, offset);
  }
  EXPECT_EQ(offset, file.size());

  // Cut inside its second frame: the frames up to the cut are listed, and
  // the command fails naming the file and where the frame that runs past
  // the end starts.
  Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(128 + GetU32(file, 128) + 40));
  const std::string cutName = folder / "cut.fli";
  WriteFile(cutName, cut);
  ToolRun cutInfo = RunDlt({"info", cutName});
  EXPECT_EQ(cutInfo.exitCode, 1);
  EXPECT_NE(cutInfo.out.find("frame list: 2"), std::string::npos) << cutInfo.out;
  EXPECT_EQ(cutInfo.err.rfind("dlt info: " + cutName + ": offset " + std::to_string(128 + GetU32(file, 128)) + ": ", 0),
            0u)
      << cutInfo.err;
}

}  // namespace
