// FLI output of the conversion run.
#include "convert/fli_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/conversion_observer.h"
#include "convert/flc_chunks.h"
#include "exec/memory.h"
#include "resio/byte_writer.h"
#include "resio/checked_write.h"
#include "resio/output_block.h"

namespace {

// Writes `length` bytes; a zero length writes nothing and succeeds.
bool WriteBytes(const void* data, std::size_t length, std::FILE* stream, DiskFullPrompt& prompt) {
  if (length == 0) return true;
  return CheckedWrite(data, length, 1, stream, &prompt) == 1;
}

// Picture row y (0 = top) of a frame buffer, which stores the bottom row first.
const std::uint8_t* PictureRow(const Dib& dib, int y) {
  return dib.bmp + static_cast<std::size_t>(DibHeight(dib) - 1 - y) * dib.stride;
}

// Whether a frame buffer is a 320 x 200 frame of 8 bits a pixel, the only
// frame the writer reads rows of.
bool IsFliFrame(const Dib& dib) {
  return dib.bmi && dib.bmp && DibWidth(dib) == kFliWidth && DibHeight(dib) == kFliHeight && DibDepth(dib) == 8 &&
         dib.stride >= static_cast<std::uint32_t>(kFliWidth) && dib.imageSize >= std::size_t{kFliHeight} * dib.stride;
}

void FillHeader(std::uint8_t* header, std::uint32_t fileSize, std::uint16_t frames, std::uint16_t speed) {
  std::memset(header, 0, kFliHeaderSize);
  StoreU32LE(header + 0, fileSize);
  StoreU16LE(header + 4, kFliMagic);
  StoreU16LE(header + 6, frames);
  StoreU16LE(header + 8, kFliWidth);
  StoreU16LE(header + 10, kFliHeight);
  StoreU16LE(header + 12, 8);
  StoreU16LE(header + 14, kFliFlags);
  StoreU16LE(header + 16, speed);
}

void WriteFrameHeader(std::uint8_t* at, std::uint32_t frameSize, std::uint16_t chunks) {
  std::memset(at, 0, 16);
  StoreU32LE(at, frameSize);
  StoreU16LE(at + 4, kFliFrameType);
  StoreU16LE(at + 6, chunks);
}

void WriteChunkHeader(std::uint8_t* at, std::uint32_t chunkSize, std::uint16_t type) {
  StoreU32LE(at, chunkSize);
  StoreU16LE(at + 4, type);
}

// Empties the work block and fills it with all rows of the frame, top row
// first, 320 bytes each: the uncompressed form.
void FillUncompressed(FliWork& work, const Dib& dib) {
  work.length = 0;
  for (int y = 0; y < kFliHeight; ++y) {
    std::memcpy(work.block.get() + work.length, PictureRow(dib, y), kFliWidth);
    work.length += kFliWidth;
  }
}

// Room one row's packets can take at most: the count byte and, per 127
// bytes of row, a packet header, plus the row's bytes and two skip packets.
std::size_t RowRoom(std::size_t rowLength) { return 1 + 2 * (rowLength / 127 + 3) + rowLength + 4; }

// Appends run packets of `value` for `count` bytes, 127 at most a packet.
void PutRuns(std::uint8_t* block, std::size_t& length, std::uint8_t& packets, std::size_t count, std::uint8_t value) {
  while (count > 0) {
    const std::size_t n = count > 127 ? 127 : count;
    block[length++] = static_cast<std::uint8_t>(n);
    block[length++] = value;
    ++packets;
    count -= n;
  }
}

}  // namespace

void FliWork::Release::operator()(std::uint8_t* block) const { MemFree(block); }

bool MakeFliWork(FliWork& work) {
  work.block.reset(static_cast<std::uint8_t*>(MemAlloc(kFliWorkSize)));
  work.length = 0;
  return work.block != nullptr;
}

int EncodeBrunRow(FliWork& work, std::span<const std::uint8_t> row) {
  const std::size_t w = row.size();
  if (!work.block || work.length + RowRoom(w) > kFliWorkSize) return 0;
  std::uint8_t* block = work.block.get();
  std::size_t& length = work.length;
  const std::size_t countAt = length++;
  std::uint8_t packets = 0;

  // Leading run: nine or more bytes equal to the first are run packets.
  std::size_t start = 0;
  if (w > 0) {
    std::size_t lead = 1;
    while (lead < w && row[lead] == row[0]) ++lead;
    if (lead >= 9) {
      PutRuns(block, length, packets, lead, row[0]);
      start = lead;
    }
  }
  // Trailing run of bytes equal to the last one, not reaching back past the
  // start of the remainder; two or more of them are written as a run.
  std::size_t literalEnd = w;
  std::size_t trailing = 0;
  if (start < w) {
    std::size_t t = w - 1;
    while (t > start && row[t - 1] == row[w - 1]) --t;
    if (w - t >= 2) {
      trailing = w - t;
      literalEnd = t;
    }
  }
  // Literal packets of the bytes in between, 127 at most a packet.
  for (std::size_t at = start; at < literalEnd;) {
    const std::size_t n = literalEnd - at > 127 ? 127 : literalEnd - at;
    block[length++] = static_cast<std::uint8_t>(-static_cast<int>(n));
    std::memcpy(block + length, row.data() + at, n);
    length += n;
    ++packets;
    at += n;
  }
  if (trailing > 0) PutRuns(block, length, packets, trailing, row[w - 1]);

  block[countAt] = packets;
  return length < kFliDataLimit ? 1 : 0;
}

int EncodeLcRow(FliWork& work, std::span<const std::uint8_t> previous, std::span<const std::uint8_t> next) {
  const std::size_t w = next.size() < previous.size() ? next.size() : previous.size();
  if (!work.block || work.length + RowRoom(w) > kFliWorkSize) return 0;
  std::uint8_t* block = work.block.get();
  std::size_t& length = work.length;
  const std::size_t countAt = length++;
  std::uint8_t packets = 0;

  std::size_t skip = 0;
  while (skip < w && previous[skip] == next[skip]) ++skip;
  const std::size_t spanStart = skip;
  while (skip > 255) {
    block[length++] = 255;
    block[length++] = 0;
    ++packets;
    skip -= 255;
  }
  if (skip > 0) {
    block[length++] = static_cast<std::uint8_t>(skip);
    block[length++] = 0;
    ++packets;
  }
  if (spanStart < w) {
    std::size_t last = w - 1;
    while (last > spanStart && previous[last] == next[last]) --last;
    // The span from the first to the last changed byte, unchanged bytes
    // inside it copied like changed ones.
    for (std::size_t at = spanStart; at <= last;) {
      const std::size_t n = last + 1 - at > 127 ? 127 : last + 1 - at;
      block[length++] = 0;
      block[length++] = static_cast<std::uint8_t>(n);
      std::memcpy(block + length, next.data() + at, n);
      length += n;
      ++packets;
      at += n;
    }
  }
  block[countAt] = packets;
  return length < kFliDataLimit ? 1 : 0;
}

int WriteFliHeader(ConversionObserver& observer, std::FILE* out, const Dib& first, std::uint16_t speed) {
  if (!first.bmi || DibWidth(first) != kFliWidth || DibHeight(first) != kFliHeight) {
    ReportTo(observer, kErrorFliSize, 0, ConversionTrouble::KindRefusesPicture);
    return 0;
  }
  if (DibDepth(first) != 8) {
    ReportTo(observer, kErrorFliDepth, 0, ConversionTrouble::KindRefusesPicture);
    return 0;
  }
  std::uint8_t header[kFliHeaderSize];
  FillHeader(header, 0, 0, speed);
  errno = 0;
  if (!WriteBytes(header, sizeof header, out, observer)) {
    ReportWriteFailure(observer, kErrorFileWrite, errno);
    return 0;
  }
  return 1;
}

int WriteFliFirstFrame(ConversionObserver& observer, std::FILE* out, const Dib& first) {
  if (!IsFliFrame(first)) {
    ReportTo(observer, kErrorFrameSizeDiffers);
    return 0;
  }
  FliWork work;
  if (!MakeFliWork(work)) {
    ReportTo(observer, kErrorFliOutOfMemory3);
    return 0;
  }
  std::uint16_t dataType = kFliByteRun;
  for (int y = 0; y < kFliHeight; ++y) {
    if (!EncodeBrunRow(work, std::span<const std::uint8_t>(PictureRow(first, y), kFliWidth))) {
      dataType = kFliCopy;
      FillUncompressed(work, first);
      break;
    }
  }

  // The whole frame in one checked write: frame header, the colour chunk
  // with its one packet (skip 0, count 0 for 256 colours) and the 256
  // colours of 6 bits, then the data chunk.
  OutputBlock frame;
  frame.bytes.reserve(kFliFirstFrameOverhead + work.length);
  std::uint8_t headers[16 + 6 + 4];
  WriteFrameHeader(headers, static_cast<std::uint32_t>(kFliFirstFrameOverhead + work.length), 2);
  WriteChunkHeader(headers + 16, kFliColourChunkSize, kFliColor64);
  const std::uint8_t packet[4] = {1, 0, 0, 0};
  std::memcpy(headers + 22, packet, sizeof packet);
  PutBytes(frame, headers, sizeof headers);
  const std::uint8_t* table = DibColourTable(first);
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* entry = table + 4 * i;  // blue, green, red, 0
    const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(entry[2] >> 2), static_cast<std::uint8_t>(entry[1] >> 2),
                                 static_cast<std::uint8_t>(entry[0] >> 2)};
    PutBytes(frame, rgb, sizeof rgb);
  }
  std::uint8_t dataHeader[6];
  WriteChunkHeader(dataHeader, static_cast<std::uint32_t>(work.length + 6), dataType);
  PutBytes(frame, dataHeader, sizeof dataHeader);
  PutBytes(frame, work.block.get(), work.length);
  errno = 0;
  if (!WriteBlock(frame, out, &observer)) {
    ReportWriteFailure(observer, kErrorDeltafileWrite, errno);
    return 0;
  }
  return 1;
}

int WriteFliDeltaFrame(ConversionObserver& observer, std::FILE* out, const Dib& previous, const Dib& next) {
  // Rows are read from both frames only when both are whole FLI frames.
  if (!IsFliFrame(previous) || !IsFliFrame(next)) {
    ReportTo(observer, kErrorFrameSizeDiffers);
    return 0;
  }
  FliWork work;
  if (!MakeFliWork(work)) {
    ReportTo(observer, kErrorFliOutOfMemory5);
    return 0;
  }
  auto rowDiffers = [&](int y) { return std::memcmp(PictureRow(previous, y), PictureRow(next, y), next.stride) != 0; };
  int firstLine = 0;
  while (firstLine < kFliHeight && !rowDiffers(firstLine)) ++firstLine;
  int lastLine = kFliHeight - 1;
  while (lastLine > firstLine && !rowDiffers(lastLine)) --lastLine;

  std::uint16_t skipLines = 0;
  std::uint16_t lineCount = 0;
  if (firstLine < kFliHeight) {
    skipLines = static_cast<std::uint16_t>(firstLine);
    lineCount = static_cast<std::uint16_t>(lastLine - firstLine + 1);
  }
  // An unchanged frame skips 0 lines rather than the whole height: common
  // FLIC readers refuse a chunk whose skipped lines reach the bottom of the
  // picture, and 0 lines of 0 means "nothing changed" to every reader.

  std::uint16_t chunkType = kFliDeltaFli;
  for (int y = firstLine; y < firstLine + lineCount; ++y) {
    if (!EncodeLcRow(work, std::span<const std::uint8_t>(PictureRow(previous, y), kFliWidth),
                     std::span<const std::uint8_t>(PictureRow(next, y), kFliWidth))) {
      chunkType = kFliCopy;
      FillUncompressed(work, next);
      break;
    }
  }
  const std::size_t chunkSize = chunkType == kFliDeltaFli ? 6 + 4 + work.length : 6 + work.length;

  std::uint8_t headers[16 + 6 + 4];
  WriteFrameHeader(headers, static_cast<std::uint32_t>(16 + chunkSize), 1);
  WriteChunkHeader(headers + 16, static_cast<std::uint32_t>(chunkSize), chunkType);
  StoreU16LE(headers + 22, skipLines);
  StoreU16LE(headers + 24, lineCount);
  const std::size_t headerLength = chunkType == kFliDeltaFli ? sizeof headers : 16 + 6;
  // The whole frame in one checked write; a file that ends inside the
  // headers shows the headers' message, one that ends later the data's.
  OutputBlock frame;
  frame.bytes.reserve(headerLength + work.length);
  BeginPart(frame);
  PutBytes(frame, headers, headerLength);
  BeginPart(frame);
  PutBytes(frame, work.block.get(), work.length);
  std::size_t failedPart = 0;
  errno = 0;
  if (!WriteBlock(frame, out, failedPart, &observer)) {
    ReportWriteFailure(observer, failedPart == 0 ? kErrorDeltafileWrite : kErrorDeltaData, errno);
    return 0;
  }
  return 1;
}

int FinishFli(ConversionObserver& observer, std::FILE* out, std::uint16_t framesWritten, std::uint16_t speed) {
  long end = -1;
  errno = 0;
  if (out && std::fseek(out, 0, SEEK_END) == 0) end = std::ftell(out);
  bool ok = end >= 0 && std::fseek(out, 0, SEEK_SET) == 0;
  if (ok) {
    std::uint8_t header[kFliHeaderSize];
    FillHeader(header, static_cast<std::uint32_t>(end), framesWritten, speed);
    ok = WriteBytes(header, sizeof header, out, observer);
    const int error = errno;
    std::fseek(out, 0, SEEK_END);
    errno = error;
  }
  if (!ok) {
    ReportWriteFailure(observer, kErrorFileWrite, errno);
    return 0;
  }
  return 1;
}

namespace {

// The FLI writer as the run's sink: the header and the first frame, a frame
// a later picture, the ring frame back to the first, and the header again
// with the file's size and frame count.
class FliSink final : public FrameSink {
 public:
  explicit FliSink(const FrameSinkTarget& target)
      : file_(target.file),
        observer_(*target.observer),
        speed_(target.framesPerSecond > 0 ? FliSpeedForRate(target.framesPerSecond) : kFliSpeed) {}

  bool Start(const Dib& key) override {
    return WriteFliHeader(observer_, file_, key, speed_) && WriteFliFirstFrame(observer_, file_, key);
  }

  bool Add(const Dib& previous, const Dib& next) override {
    // An FLI frame has no chunk of its own; it counts whatever the writer gave.
    ++framesWritten_;
    return WriteFliDeltaFrame(observer_, file_, previous, next) == 1;
  }

  bool Finish(const Dib* last, const Dib& key) override {
    const bool ring = !last || Add(*last, key);
    return FinishFli(observer_, file_, framesWritten_, speed_) && ring;
  }

 private:
  std::FILE* file_;
  ConversionObserver& observer_;
  std::uint16_t speed_;
};

}  // namespace

std::unique_ptr<FrameSink> MakeFliSink(const FrameSinkTarget& target) { return std::make_unique<FliSink>(target); }
