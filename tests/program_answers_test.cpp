// --help and --version of every program, answered on the terminal before
// any window could start (no display is set for these runs), and dlt's
// shell completion.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/run_tool.h"

namespace {

struct Program {
  const char* name;
  const char* path;
};
const Program kPrograms[] = {
    {"deltaconv", DELTACONV_PROGRAM},
    {"unseq", UNSEQ_PROGRAM},
    {"anivue", ANIVUE_PROGRAM},
    {"dlt", DLT_PROGRAM},
};

// Every line of a text at most 80 columns.
void ExpectNarrow(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(ProgramAnswers, HelpAndVersionGoToTheTerminalAndSucceed) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    // No display: a program that started its window would fail here.
    const std::vector<std::string> environment = {"QT_QPA_PLATFORM=none-such"};
    ToolRun help = RunTool({program.path, "--help"}, "/dev/null", environment);
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + program.name, 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    ExpectNarrow(help.out);
    ToolRun version = RunTool({program.path, "--version"}, "/dev/null", environment);
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, std::string(program.name) + " (vork-delta) " + VORK_VERSION + "\n");
  }
}

TEST(ProgramAnswers, EveryDltCommandHasNarrowHelpWithOneLineAnOption) {
  for (const char* command : {"pack", "unpack", "info", "verify", "export", "thumbnail"}) {
    SCOPED_TRACE(command);
    ToolRun help = RunTool({DLT_PROGRAM, "help", command});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, RunTool({DLT_PROGRAM, command, "--help"}).out);
    EXPECT_EQ(help.out.rfind(std::string("usage: dlt ") + command + " ", 0), 0u) << help.out;
    ExpectNarrow(help.out);
    // Each option's line says what it does after its name.
    std::istringstream lines(help.out.substr(help.out.find("\nOptions:\n")));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    int options = 0;
    for (; std::getline(lines, line); ++options) {
      EXPECT_NE(line.find("--"), std::string::npos) << line;
      EXPECT_GT(line.size(), line.find_first_not_of(' ', line.find("  ", line.find("--")))) << line;
    }
    EXPECT_GE(options, 1);
  }
}

// What the completion offers after the words typed so far (the last one
// the word being completed).
std::string Complete(const std::vector<std::string>& words) {
  std::string array;
  for (const std::string& word : words) array += " '" + word + "'";
  const std::string script = "source '" COMPLETION_SCRIPT
                             "'\n"
                             "COMP_WORDS=(" +
                             array + ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
                             "\n_vork_dlt\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  return RunTool({"bash", "-c", script}).out;
}

TEST(ProgramAnswers, CompletionOffersCommandsAndEachCommandsOptions) {
  EXPECT_EQ(Complete({DLT_PROGRAM, "pa"}), "pack\n");
  EXPECT_EQ(Complete({DLT_PROGRAM, "help", "th"}), "thumbnail\n");
  EXPECT_EQ(Complete({DLT_PROGRAM, "pack", "--ov"}), "--overwrite\n");
  EXPECT_EQ(Complete({DLT_PROGRAM, "thumbnail", "--s"}), "--size\n");
  EXPECT_EQ(Complete({DLT_PROGRAM, "pack", "--type", "dw"}), "dword\n");
}

}  // namespace
