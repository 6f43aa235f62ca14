/*
 * Keeps one status line on standard error, redrawn in place. UpdateProgress stores the newest
 * counts and draws at most once in each interval; ClearProgress wipes the line so that a message
 * can take its place, and FinishProgress leaves the final counts standing and turns the line off.
 */
#include "apps/dlt/progress_line.h"

#include <unistd.h>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

void DrawProgress(ProgressLine& line, std::chrono::steady_clock::time_point now) {
  double seconds = std::chrono::duration<double>(now - line.start).count();
  std::string text = FormatProgress(line.frames, line.bytes, seconds);
  // Carriage return, the text, then erase the rest of the old line.
  std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
  std::fflush(stderr);
  line.drawn = true;
  line.lastDraw = now;
}

}  // namespace

ProgressLine MakeProgressLine(bool quiet) {
  ProgressLine line;
  // Output sent to a file or pipe gets no escape sequences.
  line.enabled = !quiet && isatty(STDERR_FILENO) == 1;
  line.start = std::chrono::steady_clock::now();
  return line;
}

void UpdateProgress(ProgressLine& line, long long frames, long long bytes) {
  line.frames = frames;
  line.bytes = bytes;
  if (!line.enabled) return;
  auto now = std::chrono::steady_clock::now();
  if (line.drawn && now - line.lastDraw < kRedrawInterval) return;
  if (!line.drawn && now - line.start < kRedrawInterval) return;  // short runs show no line at all
  DrawProgress(line, now);
}

void ClearProgress(ProgressLine& line) {
  if (!line.drawn) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  // The next update past the first interval draws the line again without waiting.
  line.drawn = false;
}

void FinishProgress(ProgressLine& line) {
  if (!line.enabled || !line.drawn) return;
  // Ignores the interval, so the last counts are shown even if the latest update was skipped.
  DrawProgress(line, std::chrono::steady_clock::now());
  std::fputc('\n', stderr);
  std::fflush(stderr);
  line.drawn = false;
  line.enabled = false;
}

std::string FormatProgress(long long frames, long long bytes, double seconds) {
  char text[128];
  // Average since the start: 3 frames in 1.5 seconds give 2.0; zero seconds give 0.0 instead of a
  // division by zero.
  double rate = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
  std::snprintf(text, sizeof text, "%lld frame%s, %lld bytes, %.1f frames/s", frames, frames == 1 ? "" : "s", bytes,
                rate);
  return text;
}
