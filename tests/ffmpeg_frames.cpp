/*
 * Runs ffmpeg through RunTool and judges it by its exit code; decoded pixels arrive on standard
 * output without headers, so frames are told apart by their size alone.
 */
#include "tests/ffmpeg_frames.h"

#include "tests/run_tool.h"

bool FfmpegAvailable() {
  const ToolRun run = RunTool({"ffmpeg", "-version"});
  return run.exitCode == 0 && !run.out.empty();
}

bool DecodeWithFfmpeg(const std::string& path, int width, int height, std::vector<std::vector<std::uint8_t>>& frames,
                      std::string* errors) {
  frames.clear();
  const ToolRun run = RunTool({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24",
                               "-fps_mode", "passthrough", "-"});
  if (errors) *errors = run.err;
  if (run.exitCode != 0) return false;
  const std::string& out = run.out;
  const std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  // A frame size of zero would keep the loop below from ever advancing.
  if (frameBytes == 0) return false;
  // Only whole frames are kept: at 2 x 2 pixels a frame is 12 bytes, so 30 bytes give two frames.
  for (std::size_t at = 0; at + frameBytes <= out.size(); at += frameBytes)
    frames.emplace_back(out.begin() + static_cast<std::ptrdiff_t>(at),
                        out.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
  return true;
}

bool DecodeWithFfmpegToNull(const std::string& path) {
  return RunTool({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "null", "-"}).exitCode == 0;
}
