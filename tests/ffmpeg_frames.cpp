#include "tests/ffmpeg_frames.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace {

// Runs ffmpeg with `args`, collecting its standard output; standard error
// goes to a temporary file. Gives ffmpeg's exit status, or -1.
int RunFfmpeg(const std::vector<std::string>& args, std::vector<std::uint8_t>& out, std::string* errors) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  char errName[] = "/tmp/vork-ffmpeg-XXXXXX";
  const int errFd = ::mkstemp(errName);
  if (errFd < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    ::close(errFd);
    ::unlink(errName);
    return -1;
  }
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (errors) {
    errors->clear();
    ::lseek(errFd, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(errFd, buffer, sizeof buffer)) > 0) errors->append(reinterpret_cast<char*>(buffer), n);
  }
  ::close(errFd);
  ::unlink(errName);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool FfmpegAvailable() {
  std::vector<std::uint8_t> out;
  return RunFfmpeg({"ffmpeg", "-version"}, out, nullptr) == 0 && !out.empty();
}

bool DecodeWithFfmpeg(const std::string& path, int width, int height,
                      std::vector<std::vector<std::uint8_t>>& frames, std::string* errors) {
  frames.clear();
  std::vector<std::uint8_t> out;
  const int status = RunFfmpeg({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "rawvideo", "-pix_fmt",
                                "rgb24", "-fps_mode", "passthrough", "-"},
                               out, errors);
  if (status != 0) return false;
  const std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  if (frameBytes == 0) return false;
  for (std::size_t at = 0; at + frameBytes <= out.size(); at += frameBytes)
    frames.emplace_back(out.begin() + static_cast<std::ptrdiff_t>(at),
                        out.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
  return true;
}

bool DecodeWithFfmpegToNull(const std::string& path) {
  std::vector<std::uint8_t> out;
  return RunFfmpeg({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "null", "-"}, out, nullptr) == 0;
}
