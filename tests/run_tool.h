// Running another program from a test: never through a shell, found along
// PATH unless named by its path, its standard input from a file (/dev/null
// unless given), its standard output and standard error captured whole.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

struct ToolRun {
  int exitCode = -1;  // -1 when it could not be started or did not exit normally
  std::string out;
  std::string err;
};

namespace run_tool_detail {

// A temporary file that the child writes and the test reads back; the name
// goes at once, the descriptor when the run is over.
struct CaptureFile {
  int fd = -1;
  CaptureFile() {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/vork-run-XXXXXX";
    fd = ::mkstemp(name.data());
    if (fd >= 0) ::unlink(name.c_str());
  }
  ~CaptureFile() {
    if (fd >= 0) ::close(fd);
  }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  std::string Text() const {
    std::string text;
    char buffer[65536];
    ssize_t got = 0;
    for (off_t at = 0; (got = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += got) text.append(buffer, got);
    return text;
  }
};

}  // namespace run_tool_detail

// The exit status of a child program of a test whose sanitizer reported a
// fault. Not 1: a report must not pass for the status 1 of a refused input
// or a "not found", which the tests expect.
inline constexpr int kSanitizerExitStatus = 86;

// This program's environment, as NAME=value entries, with the sanitizers of
// a child program set to end it with kSanitizerExitStatus.
inline std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (text.rfind("ASAN_OPTIONS=", 0) != 0 && text.rfind("UBSAN_OPTIONS=", 0) != 0) entries.push_back(text);
  }
  const std::string exitStatus = "exitcode=" + std::to_string(kSanitizerExitStatus);
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char* options = std::getenv(name);
    entries.push_back(std::string(name) + "=" + (options && *options ? std::string(options) + ":" : "") + exitStatus);
  }
  return entries;
}

// Runs arguments[0] with the arguments, in `environment` (this program's
// own unless given). Output goes to files rather than pipes, so a program
// that fills both streams cannot block on either.
inline ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& input = "/dev/null",
                       char* const* environment = environ) {
  ToolRun run;
  run_tool_detail::CaptureFile out, err;
  if (arguments.empty() || out.fd < 0 || err.fd < 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.fd, STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return run;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return run;
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = out.Text();
  run.err = err.Text();
  return run;
}

// The same in an environment of NAME=value entries, such as ChildEnvironment().
inline ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& input,
                       std::vector<std::string> environment) {
  std::vector<char*> entries;
  for (std::string& entry : environment) entries.push_back(entry.data());
  entries.push_back(nullptr);
  return RunTool(arguments, input, entries.data());
}
