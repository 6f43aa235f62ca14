// The pictures of a conversion run, loaded and turned into frames ahead of
// the run: loader threads take the next pictures of the sequence while the
// run's own thread encodes and writes the frames in order. What a loader
// makes is only a record of what happened (the name, whether the picture
// loaded, its size and depth, its frame), so the run shows every message
// itself, in order, exactly as when it loads each picture on its own
// thread. The loaders share nothing with the run but the ordered queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "convert/ordered_queue.h"
#include "resio/delta_file.h"
#include "resio/picture.h"

// How a picture record became a frame buffer.
enum class FrameMaking { Made, UnsupportedDepth, NoMemory };

// Turns a picture record into a new frame buffer in `frame`, showing nothing.
FrameMaking MakeFrame(const PictureRecord& picture, Dib& frame);
// The same, but a picture whose rows were read in place for a frame
// (PictureLoadOptions::rowsForFrame) gives its block to the frame, which
// then holds the very bytes MakeFrame would have copied.
FrameMaking MakeFrameTakingRows(PictureRecord& picture, Dib& frame);

// One picture of the sequence as a loader left it.
struct LoadedPicture {
  bool named = false;   // the picture's name could be built
  std::string name;     // the name as the loader opened it ('\' as '/')
  bool loaded = false;  // the loader gave a picture record
  int systemError = 0;  // why a picture that could not be opened was not
  std::string reason;   // what the reader found wrong with a picture it refused, when it said
  int width = 0;        // the picture's size and depth, when loaded
  int height = 0;
  int depth = 0;
  FrameMaking making = FrameMaking::Made;
  Dib frame;  // the frame, when loaded and made
};

// The names of a run's pictures: prefix + format(first + position x step).
struct PictureSequence {
  std::string prefix;
  std::string format;
  std::int64_t first = 0;
  int step = 1;
  std::size_t count = 0;    // pictures from first to last, both included
  PictureLoadOptions load;  // what each picture's load is told
};

// Loads the picture at `index` and makes its frame, on whatever thread.
LoadedPicture LoadSequencePicture(const PictureSequence& sequence, std::int64_t index);

// `jobs` loader threads working through the sequence in order, at most a
// few pictures ahead of the run. Destroying it stops the loaders after the
// picture each is loading and waits for them.
class PictureLookAhead {
 public:
  PictureLookAhead(PictureSequence sequence, int jobs);
  ~PictureLookAhead();
  PictureLookAhead(const PictureLookAhead&) = delete;
  PictureLookAhead& operator=(const PictureLookAhead&) = delete;

  // The next picture of the sequence, in order; waits until it is loaded.
  // An empty record (not named) past the sequence's end.
  LoadedPicture Next();

 private:
  void Load();

  const PictureSequence sequence_;
  OrderedQueue<LoadedPicture> queue_;
  std::latch started_{1};
  std::vector<std::thread> loaders_;
};
