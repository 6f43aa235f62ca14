// The animated GIF of a delta, FLI or FLC file, for dlt export: every frame
// keeps its exact colours (the first frame's colours are the file's colour
// table, and a frame whose colours differ from them carries its own), and
// each frame after the first stores only the rectangle in which a shown
// colour changed, drawn over what the frames before it left.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "apps/dlt/animation_frames.h"

// A GIF delay (1/100 s) from milliseconds, rounded to the nearest hundredth.
std::uint16_t GifDelay(unsigned milliseconds);

enum class GifExport {
  Written,
  Stopped,        // `frameDone` asked to stop
  FrameFailed,    // a frame could not be decoded (after a line on standard error)
  NoMemory,       // `storedFrame` had no memory for a frame
  EncoderFailed,  // giflib failed, or the frames do not fit a GIF
};

// Builds the GIF of `animation` (opened by OpenAnimation, at most 65535
// pixels a side) from its current frame on into `file`: every frame shown
// `delay` hundredths, with the loop extension of BeginGif's `loop`.
// `storedFrame` gives the frame of 1, 4 or 8 bits the GIF stores for the
// frame decoded last (animation.frame itself, or a 24-bit frame in a
// palette), or null when there is no memory for it. After each frame,
// `frameDone` is told the frames and the GIF's bytes so far, and gives false
// to stop.
GifExport BuildGif(const std::string& command, const std::string& name, AnimationFrames& animation, std::uint16_t delay,
                   int loop, const std::function<const Dib*()>& storedFrame,
                   const std::function<bool(long long frames, long long bytes)>& frameDone,
                   std::vector<std::uint8_t>& file);
