/*
 * Turns 8-bit frame buffers into a flic, one encoded frame per write. Start writes a provisional
 * header and the key frame, each Add appends the change between two pictures, and Finish closes
 * the ring and rewrites the header in place. The facts for that header gather in facts_ along the
 * way, while length_ tracks where the next frame begins.
 */
#include "convert/flc_sink.h"

#include <cerrno>
#include <cstdio>

#include "convert/conversion_messages.h"
#include "convert/conversion_observer.h"
#include "convert/flc_chunks.h"
#include "resio/checked_write.h"
#include "resio/limits.h"

namespace {

class FlcSink final : public FrameSink {
 public:
  explicit FlcSink(const FrameSinkTarget& target) : file_(target.file), observer_(*target.observer) {
    facts_.speedMs = target.framesPerSecond > 0 ? FlcSpeedForRate(target.framesPerSecond) : kFlcDefaultSpeedMs;
  }

  bool Start(const Dib& key) override {
    if (DibDepth(key) != 8 || !key.bmp) {
      ReportTo(observer_, kErrorFlcDepth, 0, ConversionTrouble::KindRefusesPicture);
      return false;
    }
    facts_.width = static_cast<std::uint16_t>(DibWidth(key));
    facts_.height = static_cast<std::uint16_t>(DibHeight(key));
    facts_.firstFrameOffset = kFliHeaderSize;
    // The header is written again at the end, with the sizes.
    errno = 0;
    if (!Write(EncodeFlcHeader(facts_).data(), kFliHeaderSize)) {
      ReportWriteFailure(observer_, kErrorFileWrite, errno);
      return false;
    }
    return WriteFrame(EncodeFlcFirstFrame(FrameRows(key), FramePalette(key)));
  }

  bool Add(const Dib& previous, const Dib& next) override {
    // The coder reads both pictures at one size, so each must match the key frame's.
    if (DibWidth(next) != facts_.width || DibHeight(next) != facts_.height || DibDepth(next) != 8 ||
        DibWidth(previous) != facts_.width || DibHeight(previous) != facts_.height || DibDepth(previous) != 8) {
      ReportTo(observer_, kErrorFrameSizeDiffers);
      return false;
    }
    // Taken before the write, while length_ is still the start of this frame.
    if (framesWritten_ == 0) facts_.secondFrameOffset = static_cast<std::uint32_t>(length_);
    ++framesWritten_;
    return WriteFrame(EncodeFlcFrame(FrameRows(previous), FramePalette(previous), FrameRows(next), FramePalette(next)));
  }

  bool Finish(const Dib* last, const Dib& key) override {
    // A failed ring frame does not stop the header rewrite; it only makes the result false.
    const bool ring = !last || Add(*last, key);
    // The header counts the pictures: the frames written less the ring frame.
    facts_.frames = static_cast<std::uint16_t>(last ? framesWritten_ : framesWritten_ + 1);
    // With no later frame, the offset is the end of the file.
    if (facts_.secondFrameOffset == 0) facts_.secondFrameOffset = static_cast<std::uint32_t>(length_);
    facts_.fileSize = length_ > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(length_);
    errno = 0;
    bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && Write(EncodeFlcHeader(facts_).data(), kFliHeaderSize);
    // Saved because the seek below may change errno.
    const int error = errno;
    std::fseek(file_, 0, SEEK_END);
    if (!ok) {
      ReportWriteFailure(observer_, kErrorFileWrite, error);
      return false;
    }
    return ring;
  }

 private:
  bool Write(const void* data, std::size_t size) {
    return size == 0 || CheckedWrite(data, size, 1, file_, &observer_) == 1;
  }

  bool WriteFrame(const std::vector<std::uint8_t>& frame) {
    errno = 0;
    if (!Write(frame.data(), frame.size())) {
      ReportWriteFailure(observer_, kErrorDeltafileWrite, errno);
      return false;
    }
    length_ += frame.size();
    return true;
  }

  std::FILE* file_;
  ConversionObserver& observer_;
  FlcFileFacts facts_;
  // Starts past the header, whose writes bypass WriteFrame and are not counted.
  std::uint64_t length_ = kFliHeaderSize;
};

}  // namespace

std::unique_ptr<FrameSink> MakeFlcSink(const FrameSinkTarget& target) { return std::make_unique<FlcSink>(target); }
