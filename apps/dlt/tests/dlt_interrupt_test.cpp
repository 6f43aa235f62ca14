// dlt as a running program. Ctrl-C during dlt pack, unpack and export: the command stops at its next
// frame, says so and fails, with the work left unfinished. Each runs over
// thousands of frames of 640 x 480 (one picture under many names), a second
// or more of work, so that the interrupt, sent once the command has taken
// it over, comes in the middle.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "apps/dlt/tests/dlt_test_support.h"

namespace {

namespace fs = std::filesystem;

// The frames packed, and those unpacked and exported (each frame costs
// those commands many times what it costs the pack).
constexpr int kFrames = 8000;
constexpr int kUnpackedFrames = 1500;

// The pictures p000.PIC to p7999.PIC, all one 640 x 480 picture.
void WriteLongSequence(const TempFolder& folder) {
  const TestPicture picture =
      MakePicture(640, 480, 8, [](int x, int y) { return static_cast<std::uint32_t>((x * 7 + y * 13) / 5); });
  const fs::path first = folder / "p000.PIC";
  WriteFile(first, picture.BmpFile());
  for (int k = 1; k < kFrames; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.PIC", k);
    fs::create_hard_link(first, folder / name);
  }
}

// Whether the process runs dlt (not the test's copy before the program
// starts) and has a handler of its own for SIGINT (bit 2 of the
// caught-signals mask).
bool CatchesInterrupt(pid_t pid) {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error || !fs::equivalent(program, DLT_BINARY, error)) return false;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
  return false;
}

// Starts dlt with the arguments, sends SIGINT once dlt catches it (when
// `interrupt` is set), and waits up to `seconds` for the end.
ToolRun RunDltFor(const std::vector<std::string>& args, bool interrupt, int seconds) {
  ToolRun run;
  run_tool_detail::CaptureFile out, err;
  std::vector<std::string> arguments = {DLT_BINARY};
  arguments.insert(arguments.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment();
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.fd, STDERR_FILENO);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return run;

  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  bool sent = false, exited = false;
  while (!exited && Clock::now() < end) {
    if (interrupt && !sent && CatchesInterrupt(pid)) sent = ::kill(pid, SIGINT) == 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    exited = done == pid;
    if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!exited) {
    ADD_FAILURE() << "dlt " << args[0] << " still ran after " << seconds << " seconds";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_EQ(sent, interrupt) << "dlt " << args[0] << " ended before it caught SIGINT";
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = out.Text();
  run.err = err.Text();
  return run;
}

ToolRun RunDltInterrupted(const std::vector<std::string>& args) { return RunDltFor(args, true, 120); }

std::size_t Count(const Bytes& bytes, const std::string& text) {
  std::size_t n = 0;
  for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), text.begin(), text.end())) != bytes.end(); ++at) ++n;
  return n;
}

TEST(DltInterrupt, PackStopsAndKeepsTheFramesWrittenSoFar) {
  TempFolder folder;
  WriteLongSequence(folder);
  const std::string packed = folder / "anim.dlt";
  ToolRun pack = RunDltInterrupted({"pack", "--quiet", "--to", std::to_string(kFrames - 1), folder / "p", packed});
  EXPECT_EQ(pack.exitCode, 1) << pack.err;
  EXPECT_NE(pack.err.find("dlt pack: interrupted"), std::string::npos) << pack.err;
  EXPECT_LT(Count(ReadFile(packed), "RDLT"), static_cast<std::size_t>(kFrames - 1));
}

TEST(DltInterrupt, UnpackAndExportStopBeforeTheLastFrame) {
  TempFolder folder;
  WriteLongSequence(folder);
  const std::string packed = folder / "anim.dlt";
  ToolRun pack = RunDlt({"pack", "--quiet", "--to", std::to_string(kUnpackedFrames - 1), folder / "p", packed});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;

  ToolRun unpack = RunDltInterrupted({"unpack", "--quiet", "--format", "%04d.png", packed, folder / "u"});
  EXPECT_EQ(unpack.exitCode, 1) << unpack.err;
  EXPECT_NE(unpack.err.find("interrupted"), std::string::npos) << unpack.err;
  EXPECT_FALSE(fs::exists(folder / "u1499.png"));

  ToolRun exported = RunDltInterrupted({"export", "--quiet", packed, folder / "a.gif"});
  EXPECT_EQ(exported.exitCode, 1) << exported.err;
  EXPECT_NE(exported.err.find("dlt export: interrupted"), std::string::npos) << exported.err;
  EXPECT_FALSE(fs::exists(folder / "a.gif"));
}

// A named pipe given as the animation is refused at once, as a picture's is,
// instead of waiting for a writer.
TEST(DltNamedPipe, EveryCommandRefusesAnAnimationThatIsNoRegularFile) {
  TempFolder folder;
  const std::string pipe = folder / "anim.dlt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::vector<std::vector<std::string>> commands = {{"info", pipe},
                                                          {"info", "--json", pipe},
                                                          {"verify", pipe},
                                                          {"unpack", "--quiet", pipe, folder / "u"},
                                                          {"export", pipe, folder / "a.gif"},
                                                          {"thumbnail", pipe, folder / "t.png"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    ToolRun run = RunDltFor(command, false, 20);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
  }
}

}  // namespace
