#include "convert/delta_sink.h"

#include <cerrno>

#include "convert/conversion_messages.h"
#include "convert/conversion_observer.h"
#include "convert/delta_encoder.h"
#include "resio/kxiff.h"
#include "resio/output_block.h"

namespace {

class DeltaFileSink final : public FrameSink {
 public:
  DeltaFileSink(const FrameSinkTarget& target, DeltaType type)
      : file_(target.file), observer_(*target.observer), type_(type) {}

  bool Open() override {
    errno = 0;
    if (BeginForm(form_, file_, kIdForm, &observer_) == 1) return true;
    ReportWriteFailure(observer_, kErrorFileWrite, errno);
    return false;
  }

  bool Start(const Dib& key) override {
    // A failed write leaves the system's reason in errno, which the
    // terminal shows after the text; it is cleared before each group of
    // chunks.
    errno = 0;
    if (!Written(WriteVersionChunk(file_, &observer_), kErrorVersionChunk, kErrorFileWrite)) return false;
    if (!Written(WriteHeaderChunk(file_, static_cast<std::uint32_t>(type_), key, &observer_), kErrorVersionChunk,
                 kErrorFileWrite)) {
      return false;
    }
    if (!Written(WritePaletteChunk(file_, key, &observer_), kErrorPaletteChunk, kErrorPaletteData)) return false;
    errno = 0;
    return Written(WriteKeyFrameChunk(file_, key, &observer_), kErrorFirstFrameChunk, kErrorFileWrite);
  }

  bool Add(const Dib& previous, const Dib& next) override {
    if (!WriteDeltaChunk(observer_, file_, DeltaUnitSize(type_), previous, next, chunk_)) return false;
    ++framesWritten_;
    return true;
  }

  bool Finish(const Dib* last, const Dib& key) override {
    const bool closed = !last || Add(*last, key);
    errno = 0;
    if (!EndForm(form_, file_, &observer_)) {
      ReportWriteFailure(observer_, kErrorFileWrite, errno);
      return false;
    }
    return closed;
  }

 private:
  // Maps a chunk writer's result to its message; true when it succeeded.
  bool Written(ChunkWrite result, const char* openFailed, const char* dataFailed) {
    const int error = errno;
    switch (result) {
      case ChunkWrite::Ok: return true;
      case ChunkWrite::OpenFailed: ReportWriteFailure(observer_, openFailed, error); return false;
      case ChunkWrite::DataFailed:
      case ChunkWrite::CloseFailed: ReportWriteFailure(observer_, dataFailed, error); return false;
    }
    return false;
  }

  std::FILE* file_;
  ConversionObserver& observer_;
  DeltaType type_;
  HunkState form_{};
  // The block each delta chunk is built in, kept from frame to frame so its
  // memory is taken once.
  OutputBlock chunk_;
};

}  // namespace

std::unique_ptr<FrameSink> MakeDeltaFileSink(const FrameSinkTarget& target, DeltaType type) {
  return std::make_unique<DeltaFileSink>(target, type);
}
std::unique_ptr<FrameSink> MakeByteDeltaSink(const FrameSinkTarget& target) {
  return MakeDeltaFileSink(target, kByteDelta);
}
std::unique_ptr<FrameSink> MakeWordDeltaSink(const FrameSinkTarget& target) {
  return MakeDeltaFileSink(target, kWordDelta);
}
std::unique_ptr<FrameSink> MakeDWordDeltaSink(const FrameSinkTarget& target) {
  return MakeDeltaFileSink(target, kDWordDelta);
}
