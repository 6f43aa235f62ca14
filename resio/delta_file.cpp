#include "resio/delta_file.h"

#include <sys/types.h>
#include <algorithm>
#include <cstring>
#include <new>

#include "exec/memory.h"
#include "resio/byte_reader.h"
#include "resio/byte_writer.h"
#include "resio/checked_write.h"
#include "resio/output_block.h"

namespace {

bool IsFrameDepth(unsigned depth) { return depth == 1 || depth == 4 || depth == 8 || depth == 24; }

// Reads from a file, but never more than the bytes that belong to the
// current chunk: a claim past them fails like a short read.
struct BoundedFileReader {
  std::FILE* file;
  std::uint64_t remaining;

  bool Read(void* out, std::uint64_t count) {
    if (count > remaining) return false;
    if (count == 0) return true;
    if (std::fread(out, static_cast<std::size_t>(count), 1, file) != 1) return false;
    remaining -= count;
    return true;
  }
};

// The length of the file; the stream's position is kept.
bool FileLength(std::FILE* file, off_t& length) {
  const off_t now = ftello(file);
  if (now < 0 || fseeko(file, 0, SEEK_END) != 0) return false;
  length = ftello(file);
  return fseeko(file, now, SEEK_SET) == 0 && length >= now;
}

// A chunk built whole and written with one checked write: the header as
// one part, the payload as the next.
ChunkWrite WriteBlockChunk(std::FILE* stream, OutputBlock& block, std::size_t hunkStart, DiskFullPrompt* prompt) {
  if (!EndBlockHunk(block, hunkStart)) return ChunkWrite::CloseFailed;
  std::size_t failedPart = 0;
  if (WriteBlock(block, stream, failedPart, prompt)) return ChunkWrite::Ok;
  return failedPart == 0 ? ChunkWrite::OpenFailed : ChunkWrite::DataFailed;
}

ChunkWrite WriteSimpleChunk(std::FILE* stream, std::uint32_t id, const std::uint8_t* payload, std::size_t size,
                            DiskFullPrompt* prompt) {
  OutputBlock block;
  const std::size_t start = BeginBlockHunk(block, id);
  PutBytes(block, payload, size);
  return WriteBlockChunk(stream, block, start, prompt);
}

}  // namespace

unsigned DeltaUnitSize(std::uint32_t deltaType) {
  switch (deltaType) {
    case kByteDelta: return 1;
    case kWordDelta: return 2;
    case kDWordDelta: return 4;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Frame buffer

std::uint64_t DibStride(std::uint64_t width, unsigned depth) { return (width * depth + 31) / 32 * 4; }

unsigned DibColourCount(unsigned depth) { return depth <= 8 && IsFrameDepth(depth) ? 1u << depth : 0; }

namespace {

// The frame buffer's size fields for a width, height and depth; false when
// AllocateDib refuses them.
bool DibSizes(std::int32_t width, std::int32_t height, unsigned depth, std::uint64_t& stride, std::uint64_t& image,
              std::uint64_t& block) {
  if (!IsFrameDepth(depth) || width < 0 || height < 0) return false;
  stride = DibStride(static_cast<std::uint64_t>(width), depth);
  // Each factor is below 2^32 here, so the product cannot wrap.
  image = stride * static_cast<std::uint64_t>(height);
  block = DibHeaderBytes(depth) + image;
  return stride <= kMaxDibBlock && block <= kMaxDibBlock;
}

// Fills in the info header of a block whose header and colour table are zero.
void SetDibFields(Dib& dib, std::int32_t width, std::int32_t height, unsigned depth, std::uint64_t stride,
                  std::uint64_t image, std::uint64_t block) {
  std::uint8_t* info = dib.bmi.get();
  dib.bmp = info + DibHeaderBytes(depth);
  StoreU32LE(info, kInfoHeaderSize);
  StoreU32LE(info + 4, static_cast<std::uint32_t>(width));
  StoreU32LE(info + 8, static_cast<std::uint32_t>(height));
  StoreU16LE(info + 12, 1);
  StoreU16LE(info + 14, depth);
  dib.stride = static_cast<std::uint32_t>(stride);
  dib.imageSize = static_cast<std::size_t>(image);
  dib.blockSize = static_cast<std::size_t>(block);
}

// The frame buffer's block, all zero or, for `rowBytes` below the full
// stride, zero but for the first `rowBytes` of each row.
bool BuildDib(Dib& dib, std::int32_t width, std::int32_t height, unsigned depth, bool zeroRows, std::size_t rowBytes) {
  FreeDib(dib);
  std::uint64_t stride = 0, image = 0, block = 0;
  if (!DibSizes(width, height, depth, stride, image, block) || rowBytes > stride) return false;
  // A large block gets the advice for huge pages from the memory module
  // before it is touched.
  dib.bmi.reset(static_cast<std::uint8_t*>(zeroRows ? MemAlloc(static_cast<std::size_t>(block))
                                                    : MemAllocUnfilled(static_cast<std::size_t>(block))));
  if (!dib.bmi) return false;
  std::uint8_t* info = dib.bmi.get();
  const std::size_t headerBytes = DibHeaderBytes(depth);
  if (!zeroRows) {
    std::memset(info, 0, headerBytes);
    const std::size_t rest = static_cast<std::size_t>(stride) - rowBytes;
    if (rest > 0) {
      for (std::uint64_t row = 0; row < static_cast<std::uint64_t>(height); ++row)
        std::memset(info + headerBytes + row * stride + rowBytes, 0, rest);
    }
  }
  SetDibFields(dib, width, height, depth, stride, image, block);
  return true;
}

}  // namespace

bool AllocateDib(Dib& dib, std::int32_t width, std::int32_t height, unsigned depth) {
  return BuildDib(dib, width, height, depth, true, 0);
}

bool AllocateDibForRows(Dib& dib, std::int32_t width, std::int32_t height, unsigned depth, std::size_t rowBytes) {
  return BuildDib(dib, width, height, depth, false, rowBytes);
}

std::size_t DibHeaderBytes(unsigned depth) { return kInfoHeaderSize + 4 * std::size_t{DibColourCount(depth)}; }

void DibBlockFreer::operator()(std::uint8_t* block) const { MemFree(block); }

bool AdoptDibBlock(Dib& dib, std::uint8_t*& block, std::int32_t width, std::int32_t height, unsigned depth) {
  FreeDib(dib);
  std::uint64_t stride = 0, image = 0, size = 0;
  if (!block || !DibSizes(width, height, depth, stride, image, size)) return false;
  std::memset(block, 0, DibHeaderBytes(depth));
  dib.bmi.reset(block);
  block = nullptr;
  SetDibFields(dib, width, height, depth, stride, image, size);
  return true;
}

void FreeDib(Dib& dib) {
  dib.bmi.reset();
  dib.bmp = nullptr;
  dib.stride = 0;
  dib.imageSize = 0;
  dib.blockSize = 0;
}

std::int32_t DibWidth(const Dib& dib) { return static_cast<std::int32_t>(LoadU32LE(dib.bmi.get() + 4)); }
std::int32_t DibHeight(const Dib& dib) { return static_cast<std::int32_t>(LoadU32LE(dib.bmi.get() + 8)); }
unsigned DibDepth(const Dib& dib) { return LoadU16LE(dib.bmi.get() + 14); }
std::uint8_t* DibColourTable(const Dib& dib) { return dib.bmi.get() + kInfoHeaderSize; }

// ---------------------------------------------------------------------------
// Writing the fixed chunks

ChunkWrite WriteVersionChunk(std::FILE* stream, DiskFullPrompt* prompt) {
  std::uint8_t payload[kVersionChunkSize];
  std::memcpy(payload, "WIND", 4);
  StoreU32LE(payload + 4, 1);
  StoreU32LE(payload + 8, 0);
  StoreU32LE(payload + 12, 1);
  return WriteSimpleChunk(stream, kIdRvrs, payload, sizeof payload, prompt);
}

ChunkWrite WriteHeaderChunk(std::FILE* stream, std::uint32_t deltaType, const Dib& first, DiskFullPrompt* prompt) {
  std::uint8_t payload[kHeaderChunkSize] = {};
  std::memcpy(payload, "DBMP", 4);
  StoreU32LE(payload + 4, deltaType);
  StoreU16LE(payload + 8, static_cast<std::uint32_t>(DibWidth(first)));
  StoreU16LE(payload + 10, static_cast<std::uint32_t>(DibHeight(first)));
  StoreU16LE(payload + 12, 1);
  // The field says 8 whatever the frames' depth; readers take the depth
  // from the key frame's info header.
  StoreU16LE(payload + 14, 8);
  return WriteSimpleChunk(stream, kIdRhdr, payload, sizeof payload, prompt);
}

ChunkWrite WritePaletteChunk(std::FILE* stream, const Dib& first, DiskFullPrompt* prompt) {
  OutputBlock block;
  const std::size_t start = BeginBlockHunk(block, kIdRpal);
  PutU32LE(block, 256);
  // The key frame's colour table, zero entries after it: nothing reads
  // them, and zero keeps the file free of stray memory.
  std::uint8_t entries[256 * 4] = {};
  std::memcpy(entries, DibColourTable(first), 4 * DibColourCount(DibDepth(first)));
  PutBytes(block, entries, sizeof entries);
  return WriteBlockChunk(stream, block, start, prompt);
}

ChunkWrite WriteKeyFrameChunk(std::FILE* stream, const Dib& first, DiskFullPrompt* prompt) {
  const std::size_t colourBytes = 4 * static_cast<std::size_t>(DibColourCount(DibDepth(first)));
  const std::size_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + colourBytes;
  OutputBlock block;
  block.bytes.reserve(8 + pixelOffset + first.imageSize + 1);
  const std::size_t start = BeginBlockHunk(block, kIdRkey);
  std::uint8_t fileHeader[kFileHeaderSize] = {'B', 'M'};
  StoreU32LE(fileHeader + 2, static_cast<std::uint32_t>(pixelOffset + first.imageSize));
  StoreU32LE(fileHeader + 10, static_cast<std::uint32_t>(pixelOffset));
  PutBytes(block, fileHeader, sizeof fileHeader);
  // Info header, colour table and pixel array lie one after the other in
  // the frame buffer's block, as the image stores them.
  PutBytes(block, first.bmi.get(), kInfoHeaderSize + colourBytes);
  PutBytes(block, first.bmp, first.imageSize);
  return WriteBlockChunk(stream, block, start, prompt);
}

// ---------------------------------------------------------------------------
// Reading

bool ReadVersionChunk(std::FILE* stream, DeltaVersion& version) {
  return std::fread(version.raw.data(), version.raw.size(), 1, stream) == 1;
}

bool ReadHeaderChunk(std::FILE* stream, DeltaHeader& header) {
  if (std::fread(header.raw.data(), header.raw.size(), 1, stream) != 1) return false;
  header.deltaType = LoadU32LE(header.raw.data() + 4);
  return true;
}

KeyFrameRead ReadKeyFrameImage(std::FILE* stream, std::uint64_t available, KeyFrameDepths depths, Dib& dib,
                               std::array<std::uint8_t, kFileHeaderSize>* fileHeader) {
  FreeDib(dib);
  BoundedFileReader in{stream, available};
  std::uint8_t bmpHeader[kFileHeaderSize];
  if (!in.Read(bmpHeader, sizeof bmpHeader)) return KeyFrameRead::ReadFailed;
  if (bmpHeader[0] != 'B' || bmpHeader[1] != 'M') return KeyFrameRead::NotBitmap;
  std::uint8_t info[kInfoHeaderSize];
  if (!in.Read(info, sizeof info)) return KeyFrameRead::ReadFailed;
  const unsigned depth = LoadU16LE(info + 14);
  const bool taken = depths == KeyFrameDepths::EightBitOnly ? depth == 8 : IsFrameDepth(depth);
  if (!taken) return KeyFrameRead::BadDepth;

  // Size, compression and colours-used are taken as they are: the layout
  // follows from width, height and depth alone.
  const auto width = static_cast<std::int32_t>(LoadU32LE(info + 4));
  const auto height = static_cast<std::int32_t>(LoadU32LE(info + 8));
  if (width < 0 || height < 0) return KeyFrameRead::NoMemory;
  const std::uint64_t colourBytes = 4 * std::uint64_t{DibColourCount(depth)};
  const std::uint64_t image = DibStride(static_cast<std::uint64_t>(width), depth) * static_cast<std::uint64_t>(height);
  if (kInfoHeaderSize + colourBytes + image > kMaxDibBlock) return KeyFrameRead::NoMemory;
  // A frame larger than what is left of its chunk cannot be read: refused
  // before the memory for it is taken.
  if (colourBytes + image > in.remaining) return KeyFrameRead::ReadFailed;
  Dib frame;
  if (!AllocateDib(frame, width, height, depth)) return KeyFrameRead::NoMemory;
  std::memcpy(frame.bmi.get(), info, sizeof info);
  if (!in.Read(DibColourTable(frame), colourBytes)) return KeyFrameRead::ReadFailed;
  if (!in.Read(frame.bmp, frame.imageSize)) return KeyFrameRead::ReadFailed;
  if (fileHeader) std::memcpy(fileHeader->data(), bmpHeader, sizeof bmpHeader);
  dib = std::move(frame);
  return KeyFrameRead::Ok;
}

bool ReserveDeltaStream(DeltaStream& stream, std::uint64_t capacity) {
  stream = DeltaStream{};
  // Far beyond any animation: refuse rather than ask the system for it.
  if (capacity > kMaxDeltaStream) return false;
  try {
    stream.bytes.reserve(static_cast<std::size_t>(capacity));
  } catch (const std::bad_alloc&) {
    return false;
  }
  stream.capacity = static_cast<std::size_t>(capacity);
  AdviseHugePages(stream.bytes.data(), stream.bytes.capacity());
  return true;
}

namespace {

// The one walk of delta records: the record or terminator at the reader's
// position, for units of `unit` bytes. Record: `record` and `data` describe
// it and the reader stands after its data. Terminator: the reader stands
// after the zero count. StreamEnd: the records end at the position or inside
// the record (its header or its data cut off).
DeltaRecordStep StepDeltaRecord(ByteReader& records, unsigned unit, DeltaRecordView& record,
                                const std::uint8_t*& data) {
  record = DeltaRecordView{};
  record.start = records.position;
  if (!records.ReadU32LE(record.count)) return DeltaRecordStep::StreamEnd;
  if (record.count == 0) return DeltaRecordStep::Terminator;
  const std::uint64_t length = std::uint64_t{record.count} * unit;
  if (!records.ReadU32LE(record.offset) || length > records.Remaining() ||
      !records.Take(static_cast<std::size_t>(length), data)) {
    return DeltaRecordStep::StreamEnd;
  }
  return DeltaRecordStep::Record;
}

}  // namespace

DeltaChunkRead AppendDeltaChunk(std::FILE* file, const HunkHeader& header, unsigned unit, DeltaStream& stream) {
  if (unit != 1 && unit != 2 && unit != 4) return DeltaChunkRead::Damaged;
  if (header.size < 0) return DeltaChunkRead::Damaged;
  const auto size = static_cast<std::size_t>(header.size);
  if (stream.fill > stream.capacity) return DeltaChunkRead::Damaged;
  // The stream's room is what the file holds after the key frame, so a
  // chunk larger than the room left is one the file cannot deliver.
  if (size > stream.capacity - stream.fill) return DeltaChunkRead::ReadFailed;
  stream.bytes.resize(stream.fill + size);
  std::uint8_t* payload = stream.bytes.data() + stream.fill;
  if (size && std::fread(payload, size, 1, file) != 1) {
    stream.bytes.resize(stream.fill);
    return DeltaChunkRead::ReadFailed;
  }
  // Walk the records to the terminator; what follows it (the pad byte of an
  // odd payload) stays out of the stream.
  ByteReader records(payload, size);
  DeltaRecordView record;
  const std::uint8_t* data = nullptr;
  DeltaRecordStep step;
  while ((step = StepDeltaRecord(records, unit, record, data)) == DeltaRecordStep::Record) {
  }
  if (step == DeltaRecordStep::Terminator) {
    stream.fill += records.position;
    stream.bytes.resize(stream.fill);
    return DeltaChunkRead::Ok;
  }
  stream.bytes.resize(stream.fill);
  return DeltaChunkRead::Damaged;
}

void WrittenArea::Add(std::size_t start, std::size_t length, std::size_t stride) {
  if (length == 0 || stride == 0) return;
  const std::size_t last = start + length - 1;
  const std::size_t top = start / stride, bottom = last / stride;
  firstRow = std::min(firstRow, top);
  lastRow = std::max(lastRow, bottom);
  // A write across rows reaches every column of a row between them.
  firstColumn = std::min(firstColumn, top == bottom ? start % stride : 0);
  lastColumn = std::max(lastColumn, top == bottom ? last % stride : stride - 1);
}

DeltaApply ApplyDeltaFrame(DeltaStream& stream, Dib& dib, unsigned unit, WrittenArea* written) {
  ByteReader records(stream.bytes.data(), stream.fill);
  if (!records.Seek(stream.pos)) {
    stream.pos = stream.fill;
    return DeltaApply::StreamEnd;
  }
  const std::size_t units = unit ? dib.imageSize / unit : 0;
  DeltaRecordView record;
  const std::uint8_t* data = nullptr;
  for (;;) {
    switch (StepDeltaRecord(records, unit, record, data)) {
      case DeltaRecordStep::Terminator: stream.pos = records.position; return DeltaApply::FrameDone;
      case DeltaRecordStep::StreamEnd: stream.pos = stream.fill; return DeltaApply::StreamEnd;
      case DeltaRecordStep::Record: break;
    }
    if (unit == 0 || record.offset > units || record.count > units - record.offset) {
      stream.pos = record.start;
      return DeltaApply::BadRecord;
    }
    std::memcpy(dib.bmp + std::size_t{record.offset} * unit, data, std::size_t{record.count} * unit);
    if (written) written->Add(std::size_t{record.offset} * unit, std::size_t{record.count} * unit, dib.stride);
  }
}

DeltaRecordStep NextDeltaRecord(const DeltaStream& stream, std::size_t& pos, unsigned unit, DeltaRecordView& record) {
  ByteReader records(stream.bytes.data(), std::min(stream.fill, stream.bytes.size()));
  if (!records.Seek(pos)) return DeltaRecordStep::StreamEnd;
  const std::uint8_t* data = nullptr;
  const DeltaRecordStep step = StepDeltaRecord(records, unit, record, data);
  if (step != DeltaRecordStep::StreamEnd) pos = records.position;
  return step;
}

// ---------------------------------------------------------------------------
// The whole reading

DeltaFileRead LoadDeltaContents(std::FILE* file, KeyFrameDepths depths, DeltaFileContents& contents) {
  contents = DeltaFileContents{};
  DeltaFileRead status = DeltaFileRead::Ok;
  auto stop = [&status, &contents](DeltaFileRead why, std::int64_t offset = -1) {
    status = why;
    contents.stopOffset = offset;
    return 0;
  };
  // The header chunk's payload, where its delta type field lies.
  std::int64_t headerPayload = -1;
  auto lengthOf = [](std::FILE* stream) -> std::int64_t {
    off_t length = 0;
    return FileLength(stream, length) ? static_cast<std::int64_t>(length) : -1;
  };
  const HunkHandler handler = [&](std::FILE* stream, HunkHeader& header, HunkState& state) -> int {
    switch (HunkIdWord(header)) {
      case kIdRvrs:
        if (!ReadVersionChunk(stream, contents.version)) return stop(DeltaFileRead::WalkFailed);
        return 1;
      case kIdRhdr:
        headerPayload = ftello(stream);
        if (!ReadHeaderChunk(stream, contents.header)) return stop(DeltaFileRead::WalkFailed);
        return 1;
      case kIdRkey: {
        const off_t start = ftello(stream);
        const std::int64_t chunk = start - 8;                                          // where its header lies
        const std::int64_t info = start + static_cast<std::int64_t>(kFileHeaderSize);  // the image's info header
        // A chunk cut off by the end of the file holds only what is left of
        // the file: the key frame must fit that before anything is reserved.
        off_t fileLength = 0;
        if (start < 0 || !FileLength(stream, fileLength)) return stop(DeltaFileRead::WalkFailed);
        const auto available = static_cast<std::uint32_t>(
            std::min<std::int64_t>(header.size, std::max<std::int64_t>(0, fileLength - start)));
        Dib frame;
        switch (ReadKeyFrameImage(stream, available, depths, frame, &contents.keyFileHeader)) {
          case KeyFrameRead::Ok: break;
          case KeyFrameRead::ReadFailed: return stop(DeltaFileRead::KeyFrameReadFailed, chunk);
          case KeyFrameRead::NotBitmap: return stop(DeltaFileRead::KeyFrameNotBitmap, start);
          case KeyFrameRead::BadDepth: return stop(DeltaFileRead::KeyFrameBadDepth, info + 14);  // the depth field
          case KeyFrameRead::NoMemory: return stop(DeltaFileRead::KeyFrameNoMemory, info);
        }
        // The room for the delta stream is everything after the key frame.
        off_t length = 0;
        const off_t after = ftello(stream);
        if (start < 0 || after < 0 || !FileLength(stream, length)) return stop(DeltaFileRead::WalkFailed);
        if (!ReserveDeltaStream(contents.stream, static_cast<std::uint64_t>(length - after))) {
          return stop(DeltaFileRead::StreamNoMemory, chunk);
        }
        contents.keyFrame = std::move(frame);
        contents.keyFramePos = start;
        contents.keyFrameChunkSize = static_cast<std::uint32_t>(header.size);
        return 1;
      }
      case kIdRdlt: {
        const std::int64_t chunk = ftello(stream) - 8;
        if (!contents.keyFrame.bmi) return stop(DeltaFileRead::DeltaBeforeKeyFrame, chunk);
        const unsigned unit = DeltaUnitSize(contents.header.deltaType);
        if (unit == 0) return stop(DeltaFileRead::BadDeltaType, headerPayload < 0 ? 0 : headerPayload + 4);
        switch (AppendDeltaChunk(stream, header, unit, contents.stream)) {
          case DeltaChunkRead::Ok: return 1;
          case DeltaChunkRead::ReadFailed: return stop(DeltaFileRead::DeltaReadFailed, chunk);
          case DeltaChunkRead::Damaged: return stop(DeltaFileRead::DeltaDamaged, chunk);
        }
        return 0;
      }
      default: {
        // A file cut off inside a chunk that comes before the key frame (the
        // palette chunk, say) holds no key frame: that is what the reader
        // reports, rather than a failed walk without a word.
        off_t start = 0;
        off_t fileLength = 0;
        if (!contents.keyFrame.bmi && (start = ftello(stream)) >= 0 && FileLength(stream, fileLength) &&
            header.size > fileLength - start) {
          return stop(DeltaFileRead::NoKeyFrame, fileLength);
        }
        return SkipToNextHunk(header, stream, state);
      }
    }
  };
  HunkState state{};
  if (!WalkHunks(file, handler, state)) return status == DeltaFileRead::Ok ? DeltaFileRead::WalkFailed : status;
  if (!contents.keyFrame.bmi) {
    stop(DeltaFileRead::NoKeyFrame, lengthOf(file));
    return DeltaFileRead::NoKeyFrame;
  }
  contents.stream.pos = 0;
  return DeltaFileRead::Ok;
}
