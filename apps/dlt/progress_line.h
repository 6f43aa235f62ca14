// The progress line of a long run: frame count, bytes written and frames per
// second on standard error, redrawn in place at most four times a second.
// It is drawn only when standard error is a terminal and the user did not
// ask for quiet, so scripts and logs never see it.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

struct ProgressLine {
  bool enabled = false;
  bool drawn = false;  // a line is on the screen and the cursor stands at its end
  long long frames = 0;
  long long bytes = 0;
  std::chrono::steady_clock::time_point start{};
  std::chrono::steady_clock::time_point lastDraw{};
};

// Enabled when standard error is a terminal and quiet is not asked for.
ProgressLine MakeProgressLine(bool quiet);
// Records the figures and redraws when the last drawing is old enough.
void UpdateProgress(ProgressLine& line, long long frames, long long bytes);
// Removes the line from the screen, so that a message can take its place.
void ClearProgress(ProgressLine& line);
// Draws the final figures once more and ends the line.
void FinishProgress(ProgressLine& line);
// The text of the line, e.g. "12 frames, 34567 bytes, 8.5 frames/s".
std::string FormatProgress(long long frames, long long bytes, double seconds);
