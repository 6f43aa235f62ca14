// The command line of dlt: usage, help and exit codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "apps/dlt/tests/dlt_test_support.h"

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
      {{"pack", "a", "b", "c"}, "too many operands"},
      {{"pack", "--type", "nibble", "a", "b"}, "--type must be byte, word, dword or fli"},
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

TEST(DltCommandLine, MissingFilesFailWithAClearMessage) {
  TempFolder folder;
  const std::string missing = folder / "missing.dlt";
  ToolRun info = RunDlt({"info", missing});
  EXPECT_EQ(info.exitCode, 1);
  EXPECT_NE(info.err.find("cannot open " + missing), std::string::npos) << info.err;
  ToolRun verify = RunDlt({"verify", missing});
  EXPECT_EQ(verify.exitCode, 1);
  EXPECT_NE(verify.err.find("cannot open"), std::string::npos) << verify.err;
  ToolRun unpack = RunDlt({"unpack", missing, folder / "f"});
  EXPECT_EQ(unpack.exitCode, 1);
  EXPECT_EQ(unpack.err, "dlt unpack: Cannot open deltafile: No such file or directory\n");
}

TEST(DltCommandLine, MessagesNameTheCommandAndTheSystemsReason) {
  TempFolder folder;
  ASSERT_EQ(PackSequence(folder, "word", 2, 8, 4, folder / "anim.dlt").exitCode, 0);
  std::filesystem::create_directory(folder / "d000.PIC");
  struct Case {
    std::vector<std::string> args;
    std::string said;  // the whole of standard error
  };
  const Case cases[] = {
      {{"pack", folder / "d", folder / "d.dlt"}, "dlt pack: Cannot load " + folder / "d000.PIC" + ": Is a directory\n"},
      {{"pack", folder / "p", folder / "no/d.dlt"}, "dlt pack: Cannot open deltafile: No such file or directory\n"},
      {{"unpack", folder / "anim.dlt", folder / "no/f"},
       "dlt unpack: Error opening output file: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    ToolRun run = RunDlt(c.args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.said);
  }
}

}  // namespace
