// Test helper: decodes an animation with Debian's ffmpeg, as an independent
// reader, into 24-bit RGB frames. ffmpeg is started directly (no shell).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Whether an ffmpeg program can be started; tests that need it skip otherwise.
bool FfmpegAvailable();

// Decodes every frame of `path`, in file order and without dropping or
// repeating any, as red, green, blue bytes a pixel, top row first, and splits
// the output into frames of width x height pixels. Gives false when ffmpeg
// cannot be started or ends with an error; `errors` then holds what it said.
bool DecodeWithFfmpeg(const std::string& path, int width, int height, std::vector<std::vector<std::uint8_t>>& frames,
                      std::string* errors = nullptr);

// Decodes every frame of `path` and throws the frames away (ffmpeg's null
// output), the way its decoding speed is measured. Gives false when ffmpeg
// cannot be started or ends with an error.
bool DecodeWithFfmpegToNull(const std::string& path);
