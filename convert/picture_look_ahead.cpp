#include "convert/picture_look_ahead.h"

#include <cstring>
#include <utility>

#include "convert/picture_names.h"
#include "exec/failure_notes.h"
#include "resio/picture_rows.h"

namespace {

bool IsFrameDepth(int depth) { return depth == 1 || depth == 4 || depth == 8 || depth == 24; }

void CopyColourTable(const PictureRecord& picture, Dib& frame) {
  const unsigned colours = DibColourCount(static_cast<unsigned>(picture.depth));
  std::uint8_t* table = DibColourTable(frame);
  for (unsigned i = 0; i < colours && i < picture.paletteCount && picture.palette; ++i) {
    table[4 * i] = picture.palette[i].blue;
    table[4 * i + 1] = picture.palette[i].green;
    table[4 * i + 2] = picture.palette[i].red;
    table[4 * i + 3] = 0;
  }
}

// The frame takes over the block of rows its reader read in place for it
// (PictureLoadOptions::rowsForFrame). The rows are as the file stored them:
// the bits past each row's last pixel are cleared, as the row fetch leaves
// them, so the frame is the same either way. False when the picture holds
// no such rows, or they do not fit the frame the picture makes.
bool TakeFrameRows(PictureRecord& picture, Dib& frame) {
  const unsigned depth = static_cast<unsigned>(picture.depth);
  if (!picture.pixels || picture.frameRoom == 0 || picture.frameRoom != DibHeaderBytes(depth) || picture.rowsTopFirst ||
      picture.bitmap.rowBytes != DibStride(static_cast<std::uint64_t>(picture.width), depth))
    return false;
  const std::size_t stride = picture.bitmap.rowBytes;
  const std::size_t usedBits = static_cast<std::size_t>(picture.width) * depth;
  const std::size_t used = (usedBits + 7) / 8;
  const unsigned spare = static_cast<unsigned>(used * 8 - usedBits);
  if (used < stride || spare) {
    for (int y = 0; y < picture.height; ++y) {
      std::uint8_t* row = picture.pixels + static_cast<std::size_t>(y) * stride;
      if (spare) row[used - 1] &= static_cast<std::uint8_t>(0xFFu << spare);
      std::memset(row + used, 0, stride - used);
    }
  }
  std::uint8_t* block = picture.pixels - picture.frameRoom;
  if (!AdoptDibBlock(frame, block, picture.width, picture.height, depth)) return false;
  picture.pixels = nullptr;
  picture.frameRoom = 0;
  CopyColourTable(picture, frame);
  return true;
}

}  // namespace

FrameMaking MakeFrame(const PictureRecord& picture, Dib& frame) {
  const int depth = picture.depth;
  if (!IsFrameDepth(depth)) return FrameMaking::UnsupportedDepth;
  FreeDib(frame);
  // Every row is fetched whole into the frame, so only the rest of each row
  // is cleared.
  if (!AllocateDibForRows(frame, picture.width, picture.height, static_cast<unsigned>(depth), RowLayoutBytes(picture)))
    return FrameMaking::NoMemory;
  CopyColourTable(picture, frame);

  // The frame's rows hold the row fetch's layout for depths 1, 4, 8 and 24.
  const int height = picture.height;
  for (int y = 0; y < height; ++y)
    FetchRow(frame.bmp + static_cast<std::size_t>(height - 1 - y) * frame.stride, picture, y);
  return FrameMaking::Made;
}

FrameMaking MakeFrameTakingRows(PictureRecord& picture, Dib& frame) {
  if (IsFrameDepth(picture.depth) && TakeFrameRows(picture, frame)) return FrameMaking::Made;
  return MakeFrame(picture, frame);
}

LoadedPicture LoadSequencePicture(const PictureSequence& sequence, std::int64_t index) {
  LoadedPicture result;
  if (!BuildPictureName(sequence.prefix, sequence.format, static_cast<int>(index), result.name)) return result;
  result.named = true;
  // The loader takes a writable name and turns Windows separators into '/'.
  std::vector<char> buffer(result.name.begin(), result.name.end());
  buffer.push_back('\0');
  PictureLoad status{};
  PictureLoadOptions options = sequence.load;
  options.rowsForFrame = true;
  PictureHandle picture(LoadPicture(buffer.data(), status, options));
  result.name = buffer.data();
  if (!picture) {
    // A picture that could not be opened was noted, on this thread, with
    // the system's reason.
    if (status == PictureLoad::NoFile) result.systemError = LatestFailurePosition().systemError;
    if (status == PictureLoad::Failed) result.reason = LatestFailurePosition().detail;
    return result;
  }
  result.loaded = true;
  result.width = picture->width;
  result.height = picture->height;
  result.depth = picture->depth;
  result.making = MakeFrameTakingRows(*picture, result.frame);
  return result;
}

namespace {

// Pictures on the way beyond one for each loader: enough that a loader
// never waits while the run takes the next.
constexpr std::size_t kSpareSlots = 2;

}  // namespace

PictureLookAhead::PictureLookAhead(PictureSequence sequence, int jobs)
    : sequence_(std::move(sequence)),
      queue_(static_cast<std::size_t>(jobs > 0 ? jobs : 1) + kSpareSlots, sequence_.count) {
  for (int i = 0; i < (jobs > 0 ? jobs : 1); ++i)
    loaders_.emplace_back([this] {
      started_.wait();
      Load();
    });
  started_.count_down();
}

PictureLookAhead::~PictureLookAhead() {
  queue_.Close();
  for (std::thread& loader : loaders_) loader.join();
}

LoadedPicture PictureLookAhead::Next() {
  std::optional<LoadedPicture> picture = queue_.Take();
  return picture ? std::move(*picture) : LoadedPicture{};
}

void PictureLookAhead::Load() {
  std::size_t position = 0;
  while (queue_.Claim(position)) {
    const std::int64_t index = sequence_.first + static_cast<std::int64_t>(position) * sequence_.step;
    queue_.Put(position, LoadSequencePicture(sequence_, index));
  }
}
