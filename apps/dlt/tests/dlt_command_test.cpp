// The command line of dlt: usage, help and exit codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "apps/dlt/tests/dlt_test_support.h"
#include "tests/file_size_limit.h"

namespace {

TEST(DltCommandLine, HelpPrintsUsageAndSucceeds) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"pack", "--help"},
                                             {"unpack", "--help"},
                                             {"info", "--help"},
                                             {"verify", "--help"},
                                             {"pack", "a", "--help", "b", "c"}}) {
    ToolRun run = RunDlt(args);
    SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : args[0]);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("usage: dlt"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_NE(RunDlt({"pack", "--help"}).out.find("--overwrite"), std::string::npos);
}

TEST(DltCommandLine, UsageErrorsExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{}, "usage: dlt"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"pack", "only-prefix"}, "missing operand"},
      {{"pack", "a", "b", "c"}, "a holds no picture number"},  // a list of pictures
      {{"pack", "--type", "nibble", "a", "b"}, "--type must be byte, word, dword, fli or flc"},
      {{"pack", "--from", "7x", "a", "b"}, "--from needs a whole number"},
      {{"pack", "--to", "9999999999", "a", "b"}, "--to needs a whole number"},
      {{"pack", "--colour", "a", "b"}, "unknown option '--colour'"},
      {{"pack", "a", "b", "--type"}, "option '--type' needs a value"},
      {{"pack", "--overwrite=yes", "a", "b"}, "takes no value"},
      {{"pack", "-x", "a", "b"}, "unknown option '-x'"},
      {{"unpack", "--from", "", "a", "b"}, "--from needs a whole number"},
      {{"info", "--json"}, "missing operand"},
      {{"verify", "a", "b"}, "too many operands"},
      {{"pack", std::string(300, 'p'), "out.dlt"}, "PREFIX is too long"},
      {{"thumbnail", "a.dlt", "out.jpg"}, "OUTPUT.png must end in .png"},
      {{"export", "a.dlt", "out.png"}, "OUTPUT.gif must end in .gif"},
  };
  for (const Case& c : cases) {
    ToolRun run = RunDlt(c.args);
    SCOPED_TRACE(c.said);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(DltCommandLine, OptionValuesTakeBothForms) {
  TempFolder folder;
  // Neither the picture nor the output exists: the run itself fails (1),
  // so the options were accepted.
  ToolRun run = RunDlt({"pack", "--type=word", "--from", "3", "--to=4", folder / "p", folder / "out.dlt"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  ToolRun dashDash = RunDlt({"pack", "--", folder / "-p", folder / "out.dlt"});
  EXPECT_EQ(dashDash.exitCode, 1) << dashDash.err;
}

TEST(DltCommandLine, EachFailureOfAnInputHasOneWordingWithTheFile) {
  TempFolder folder;
  const std::string missing = folder / "missing.dlt";
  // Files that are no animation: a GIF and a PNG picture (by ImageMagick),
  // and text too short for any header.
  const std::string gif = folder / "a.gif", png = folder / "a.png", text = folder / "a.txt";
  ASSERT_EQ(RunTool({"convert", "-size", "4x4", "xc:red", gif}).exitCode, 0);
  ASSERT_EQ(RunTool({"convert", "-size", "4x4", "xc:red", png}).exitCode, 0);
  WriteFile(text, Bytes{'h', 'i', '\n'});
  // An FLI cut inside its first frame, one cut inside its header, and a
  // delta file cut inside its key frame.
  const Bytes fli = ReadFile(std::filesystem::path(VORK_SAMPLES_DIR) / "fli" / "ANN2.FLI");
  const std::string cutFli = folder / "cut.fli", shortFli = folder / "short.fli", cutDelta = folder / "cut.dlt";
  WriteFile(cutFli, Bytes(fli.begin(), fli.begin() + 2000));
  WriteFile(shortFli, Bytes(fli.begin(), fli.begin() + 60));
  ASSERT_EQ(PackSequence(folder, "word", 2, 40, 30, folder / "anim.dlt").exitCode, 0);
  const Bytes delta = ReadFile(folder / "anim.dlt");
  // The key frame's chunk: after the FORM header, the VERS, DLTH and
  // palette chunks.
  std::size_t keyChunk = 12;
  for (int chunk = 0; chunk < 3; ++chunk) keyChunk += 8 + GetU32(delta, keyChunk + 4);
  ASSERT_EQ(std::string(delta.begin() + keyChunk, delta.begin() + keyChunk + 4), "RKEY");
  WriteFile(cutDelta, Bytes(delta.begin(), delta.begin() + static_cast<std::ptrdiff_t>(keyChunk + 100)));

  struct Case {
    std::string file;
    std::string said;  // after "dlt COMMAND: FILE: "
  };
  const Case cases[] = {
      {missing, "cannot open: No such file or directory"},
      {gif, "not a delta, FLI or FLC file"},
      {png, "not a delta, FLI or FLC file"},
      {text, "not a delta, FLI or FLC file"},
      {shortFli, "offset 0: the header is cut short (60 of its 128 bytes)"},
      {cutFli, "offset 128: frame of size " + std::to_string(GetU32(fli, 128)) +
                   " runs past the end of the file (1872 bytes left)"},
  };
  for (const char* command : {"info", "verify", "unpack", "export", "thumbnail"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command) + " " + c.file);
      std::vector<std::string> args = {command, c.file};
      if (std::string(command) == "export") args.push_back(folder / "out.gif");
      if (std::string(command) == "thumbnail") args.push_back(folder / "out.png");
      if (std::string(command) == "unpack") args.push_back(folder / "f");
      ToolRun run = RunDlt(args);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.err, "dlt " + std::string(command) + ": " + c.file + ": " + c.said + "\n");
    }
    ToolRun cut = RunDlt({command, cutDelta,
                          folder / (std::string(command) == "export"   ? "out.gif"
                                    : std::string(command) == "unpack" ? "f"
                                                                       : "out.png")});
    if (std::string(command) == "info" || std::string(command) == "verify") cut = RunDlt({command, cutDelta});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_EQ(cut.err.rfind("dlt " + std::string(command) + ": " + cutDelta + ": offset " + std::to_string(keyChunk) +
                                ": the key frame",
                            0),
              0u)
        << cut.err;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "out.gif"));
  EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
  EXPECT_FALSE(std::filesystem::exists(folder / "f000.bmp"));
}

TEST(DltCommandLine, MessagesNameTheCommandAndTheSystemsReason) {
  TempFolder folder;
  ASSERT_EQ(PackSequence(folder, "word", 2, 8, 4, folder / "anim.dlt").exitCode, 0);
  std::filesystem::create_directory(folder / "d000.PIC");
  // Pictures that the BMP reader refuses with its reason: a 24-bit picture
  // whose compression field says RLE24 (an OS/2 code), and one that says
  // JPEG data with the bit count of 0 that such files have.
  TestPicture colour = MakePicture(4, 2, 24, [](int x, int y) { return static_cast<std::uint32_t>(x * 0x40 + y); });
  Bytes rle24 = colour.BmpFile(), jpeg = colour.BmpFile();
  rle24[30] = 4;
  jpeg[28] = 0;
  jpeg[30] = 4;
  WriteFile(folder / "rle000.PIC", rle24);
  WriteFile(folder / "jpeg000.PIC", jpeg);
  // A picture that loads but makes no frame.
  WriteFile(folder / "two000.PIC", TwoBitPcxFile());
  // Outputs that lead to /dev/full, whose every write finds the disk full.
  for (const char* full : {"full.dlt", "full000.bmp", "full.gif", "full.png"})
    std::filesystem::create_symlink("/dev/full", folder / full);
  const std::string noFolder = folder / "no";
  struct Case {
    std::vector<std::string> args;
    std::string said;     // the whole of standard error
    rlim_t fileSize = 0;  // the size files may grow to, when not unlimited
  };
  const Case cases[] = {
      {{"pack", folder / "d", folder / "d.dlt"}, "dlt pack: Cannot load " + folder / "d000.PIC" + ": Is a directory\n"},
      {{"pack", folder / "rle", folder / "d.dlt"},
       "dlt pack: Cannot load " + folder / "rle000.PIC" + ": RLE24 is not read\n"},
      {{"pack", folder / "jpeg", folder / "d.dlt"},
       "dlt pack: Cannot load " + folder / "jpeg000.PIC" + ": JPEG data is not read\n"},
      {{"pack", folder / "two", folder / "d.dlt"},
       "dlt pack: Cannot convert " + folder / "two000.PIC" + ": Non supported file format\n"},
      {{"pack", folder / "p", noFolder + "/d.dlt"},
       "dlt pack: " + noFolder + "/d.dlt: cannot create: No such file or directory\n"},
      // The palette chunk of an 8-bit key frame alone is 1 KiB, the GIF's
      // colour table 768 bytes; standard error is written under the limit too.
      {{"pack", folder / "p", folder / "d.dlt"},
       "dlt pack: " + folder / "d.dlt" + ": cannot write: File too large\n",
       600},
      {{"pack", "-t", "fli", folder / "p", folder / "d.fli"},
       "dlt pack: " + folder / "p000.PIC" + ": Currently only 320x200 FLI supported\n"},
      {{"pack", "-o", folder / "p", folder / "full.dlt"},
       "dlt pack: " + folder / "full.dlt" + ": cannot write: No space left on device\n"},
      {{"unpack", folder / "anim.dlt", folder / "full"},
       "dlt unpack: " + folder / "full000.bmp" + ": cannot write: No space left on device\n"},
      {{"export", "-o", folder / "anim.dlt", folder / "full.gif"},
       "dlt export: " + folder / "full.gif" + ": cannot write: No space left on device\n"},
      {{"thumbnail", folder / "anim.dlt", folder / "full.png"},
       "dlt thumbnail: " + folder / "full.png" + ": cannot write: No space left on device\n"},
      {{"unpack", folder / "anim.dlt", noFolder + "/f"},
       "dlt unpack: " + noFolder + "/f000.bmp: cannot create: No such file or directory\n"},
      {{"export", folder / "anim.dlt", noFolder + "/a.gif"},
       "dlt export: " + noFolder + "/a.gif: cannot create: No such file or directory\n"},
      {{"export", folder / "anim.dlt", folder / "a.gif"},
       "dlt export: " + folder / "a.gif" + ": cannot write: File too large\n",
       300},
      {{"thumbnail", folder / "anim.dlt", noFolder + "/a.png"},
       "dlt thumbnail: " + noFolder + "/a.png: cannot create: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    ToolRun run;
    if (c.fileSize != 0) {
      ScopedFileSizeLimit limit(c.fileSize);
      run = RunDlt(c.args);
    } else {
      run = RunDlt(c.args);
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.said);
  }
  // A failed output is not left behind; the device stays.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  EXPECT_FALSE(std::filesystem::exists(folder / "d.dlt"));
  EXPECT_FALSE(std::filesystem::exists(folder / "d.fli"));
}

}  // namespace
