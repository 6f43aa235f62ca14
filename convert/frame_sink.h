// A frame sink: one output format of the conversion run (a delta file of
// byte, word or dword units, an FLI file, ...). The run opens the output,
// makes the sink of the chosen output kind (convert/output_kinds.h) on it,
// and hands it the frames in order: the key frame, then every later frame
// with the one before it, then the end of the file, with the closing frame
// back to the key frame when the sequence was not cut short. A sink writes
// every byte through the checked write, asking the run's observer on a full
// disk, and shows each failure to the observer before it gives false; the
// run then fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "resio/delta_file.h"

class ConversionObserver;

// Where a sink writes: the output, open for reading and writing at its
// start, and the run's observer.
struct FrameSinkTarget {
  std::FILE* file = nullptr;
  ConversionObserver* observer = nullptr;
  // Frames a second, for the outputs that store a frame's time (FLI, FLC);
  // 0 keeps each output's own default.
  double framesPerSecond = 0;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;

  // Writes what the file holds before its first frame and needs no frame
  // (the delta file's outer form). False fails the run; the checked write's
  // prompt is all the user sees of it.
  virtual bool Open() { return true; }
  // Writes the file's header from the key frame (the first picture's
  // frame), then the key frame itself.
  virtual bool Start(const Dib& key) = 0;
  // Writes one later frame: the change from `previous` to `next`.
  virtual bool Add(const Dib& previous, const Dib& next) = 0;
  // Ends the file. With `last`, first writes the closing frame from it back
  // to `key` (the closing delta, the FLI ring frame); without it (a run
  // cut short) the file ends after the frames written. A failed closing
  // frame still ends the file, and gives false.
  virtual bool Finish(const Dib* last, const Dib& key) = 0;

  // The later frames written so far (the closing frame counts), as the
  // status line shows them and an FLI header stores them; wraps at 65536.
  std::uint16_t FramesWritten() const { return framesWritten_; }

 protected:
  std::uint16_t framesWritten_ = 0;
};

// Makes a sink on a target; every output kind has one.
using FrameSinkFactory = std::unique_ptr<FrameSink> (*)(const FrameSinkTarget& target);
