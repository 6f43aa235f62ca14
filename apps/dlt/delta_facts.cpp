/*
 * Checks a delta file from the container down to the pixels and keeps the problem that lies
 * earliest in the file. InspectDeltaFile lists the chunks with a walk, checks their order and
 * sizes, loads the contents with the shared reader, then checks the fixed chunks, the records and
 * the closing delta. Findings go through NoteProblem into one `facts.problem`, so checking can go
 * on after a fault. The steps build on one another: the chunk list gives later checks their file
 * offsets, and CheckRecords fills the `deltas` that CheckClosingDelta replays.
 */
#include "apps/dlt/delta_facts.h"

#include <sys/types.h>
#include <cstring>

#include "resio/kxiff.h"

namespace {

// The chunks that must open a file, in order. The array below gives their payload sizes at the
// same index, with -1 for a size that varies, so the two must stay equally long.
const std::uint32_t kFixedOrder[] = {kIdRvrs, kIdRhdr, kIdRpal, kIdRkey};
const std::int32_t kFixedSize[] = {kVersionChunkSize, kHeaderChunkSize, kPaletteChunkSize, -1};

std::string Quoted(std::uint32_t id) { return "'" + ChunkIdText(id) + "'"; }

const ChunkEntry* FirstChunk(const DeltaFacts& facts, std::uint32_t id) {
  for (const ChunkEntry& chunk : facts.chunks)
    if (chunk.id == id) return &chunk;
  return nullptr;
}

// An 8-byte chunk header, then the payload filled up to an even length: offset 12 and size 5 end
// at 12 + 8 + 5 + 1 = 26.
std::int64_t ChunkEnd(const ChunkEntry& chunk) { return chunk.offset + 8 + chunk.size + (chunk.size & 1); }

// Why the container walk stopped at `offset`, read with the container's own
// header reader.
void DiagnoseWalk(std::FILE* file, std::int64_t offset, DeltaFacts& facts) {
  HunkHeader header;
  if (fseeko(file, offset, SEEK_SET) != 0 || ReadHunkHeader(header, file) == 0) {
    NoteProblem(facts.problem, offset, "the chunk walk stops here");
    return;
  }
  const std::uint32_t id = HunkIdWord(header);
  const std::int64_t left = facts.fileSize - offset - 8;
  // Tested first, since a negative size would slip through the comparison with `left`. A header
  // that passes both tests gets the general message.
  if (header.size < 0) {
    NoteProblem(facts.problem, offset, "chunk " + Quoted(id) + " has a negative size");
  } else if (header.size > left) {
    NoteProblem(facts.problem, offset,
                "chunk " + Quoted(id) + " of size " + std::to_string(header.size) + " runs past the end of the file (" +
                    std::to_string(left) + " bytes left)");
  } else {
    NoteProblem(facts.problem, offset, "the chunk walk stops at chunk " + Quoted(id));
  }
}

void CheckChunkOrder(DeltaFacts& facts) {
  const std::size_t fixed = sizeof kFixedOrder / sizeof kFixedOrder[0];
  for (std::size_t i = 0; i < facts.chunks.size(); ++i) {
    const ChunkEntry& chunk = facts.chunks[i];
    // From the fifth chunk on, delta chunks alone belong.
    const std::uint32_t expected = i < fixed ? kFixedOrder[i] : kIdRdlt;
    // Checking stops at the first misplaced chunk: one missing chunk shifts those behind it, and
    // they would be reported for nothing.
    if (chunk.id != expected) {
      NoteProblem(facts.problem, chunk.offset,
                  "chunk " + Quoted(chunk.id) + " out of order: " + Quoted(expected) + " belongs here");
      return;
    }
    if (i < fixed && kFixedSize[i] >= 0 && chunk.size != kFixedSize[i]) {
      NoteProblem(facts.problem, chunk.offset + 4,
                  "chunk " + Quoted(chunk.id) + " has size " + std::to_string(chunk.size) + ", not " +
                      std::to_string(kFixedSize[i]));
      return;
    }
  }
  // A walk that broke off gives a partial list, so a chunk absent from it may still be in the
  // file.
  if (!facts.walked) return;
  // The chunks present have matched the fixed order by now, so their count is the index of the
  // first one missing: with two chunks, kFixedOrder[2].
  if (facts.chunks.size() < fixed)
    NoteProblem(facts.problem, facts.fileSize, "no " + Quoted(kFixedOrder[facts.chunks.size()]) + " chunk");
  else if (facts.chunks.size() == fixed)
    NoteProblem(facts.problem, facts.fileSize, "no delta chunk");
}

void NoteReadFailure(DeltaFacts& facts) {
  const std::int64_t at = facts.contents.stopOffset;
  switch (facts.read) {
    case DeltaFileRead::Ok: return;
    case DeltaFileRead::WalkFailed:
      // A failed walk has been diagnosed where it stopped, a short version
      // or header chunk by the chunk sizes.
      if (!facts.problem.found) NoteProblem(facts.problem, 0, "the file cannot be walked");
      return;
    case DeltaFileRead::KeyFrameReadFailed: NoteProblem(facts.problem, at, "the key frame image is cut short"); return;
    case DeltaFileRead::KeyFrameNotBitmap:
      NoteProblem(facts.problem, at, "the key frame does not begin with 'BM'");
      return;
    case DeltaFileRead::KeyFrameBadDepth:
      NoteProblem(facts.problem, at, "the key frame depth is not 1, 4, 8 or 24");
      return;
    case DeltaFileRead::KeyFrameNoMemory:
      NoteProblem(facts.problem, at, "the key frame size cannot be laid out");
      return;
    case DeltaFileRead::StreamNoMemory: NoteProblem(facts.problem, at, "no memory for the delta stream"); return;
    case DeltaFileRead::DeltaReadFailed: NoteProblem(facts.problem, at, "delta chunk is cut short"); return;
    case DeltaFileRead::DeltaDamaged:
      NoteProblem(facts.problem, at, "delta chunk has no terminator or a record cut off");
      return;
    case DeltaFileRead::DeltaBeforeKeyFrame: NoteProblem(facts.problem, at, "delta chunk before the key frame"); return;
    case DeltaFileRead::BadDeltaType:
      NoteProblem(facts.problem, at,
                  "delta type " + std::to_string(facts.contents.header.deltaType) + " is not 0, 1 or 2");
      return;
    case DeltaFileRead::NoKeyFrame: NoteProblem(facts.problem, at, "no key frame chunk"); return;
  }
}

void CheckFixedChunks(DeltaFacts& facts) {
  const DeltaFileContents& contents = facts.contents;
  if (const ChunkEntry* version = FirstChunk(facts, kIdRvrs);
      version && std::memcmp(contents.version.raw.data(), "WIND", 4) != 0)
    NoteProblem(facts.problem, version->offset + 8, "version chunk does not begin with 'WIND'");
  if (const ChunkEntry* header = FirstChunk(facts, kIdRhdr)) {
    const std::uint8_t* raw = contents.header.raw.data();
    const std::int64_t payload = header->offset + 8;
    if (std::memcmp(raw, "DBMP", 4) != 0)
      NoteProblem(facts.problem, payload, "header chunk does not begin with 'DBMP'");
    if (DeltaUnitSize(contents.header.deltaType) == 0)
      NoteProblem(facts.problem, payload + 4,
                  "delta type " + std::to_string(contents.header.deltaType) + " is not 0, 1 or 2");
    // The header stores 16-bit sizes, low byte first: 0x40 0x01 is 320. The key frame's sizes are
    // cut to 16 bits as well, so that like is compared with like.
    const unsigned width = raw[8] | raw[9] << 8, height = raw[10] | raw[11] << 8;
    const unsigned keyWidth = static_cast<std::uint16_t>(DibWidth(contents.keyFrame));
    const unsigned keyHeight = static_cast<std::uint16_t>(DibHeight(contents.keyFrame));
    if (width != keyWidth || height != keyHeight)
      NoteProblem(facts.problem, payload + 8,
                  "header gives " + std::to_string(width) + " x " + std::to_string(height) + ", the key frame is " +
                      std::to_string(keyWidth) + " x " + std::to_string(keyHeight));
  }
  if (const ChunkEntry* key = FirstChunk(facts, kIdRkey)) {
    const Dib& frame = contents.keyFrame;
    // The chunk holds a whole bitmap file: file header, info header, four bytes a colour and the
    // pixels. An odd sum is rounded up by one.
    std::uint64_t image = kFileHeaderSize + kInfoHeaderSize + 4ull * DibColourCount(DibDepth(frame)) + frame.imageSize;
    image += image & 1;
    if (static_cast<std::uint64_t>(key->size) != image)
      NoteProblem(
          facts.problem, key->offset + 4,
          "key frame chunk has size " + std::to_string(key->size) + ", its image takes " + std::to_string(image));
  }
}

// Cuts the stream into the records of each delta chunk and checks every
// record against the pixel array and the record before it.
void CheckRecords(DeltaFacts& facts) {
  DeltaFileContents& contents = facts.contents;
  const unsigned unit = DeltaUnitSize(contents.header.deltaType);
  if (unit == 0) return;
  // Record offsets and counts are in units, not bytes: 400 bytes of pixels with a unit of 4 make
  // 100 units.
  const std::uint64_t units = contents.keyFrame.imageSize / unit;
  // `pos` runs on from chunk to chunk, because the stream holds the deltas back to back without
  // their chunk headers. A stream position becomes a file offset as payload + (position -
  // streamStart).
  std::size_t pos = 0;
  for (std::size_t i = 0; i < facts.chunks.size(); ++i) {
    const ChunkEntry& chunk = facts.chunks[i];
    if (chunk.id != kIdRdlt) continue;
    DeltaChunkFacts delta;
    delta.chunk = i;
    delta.streamStart = pos;
    const std::int64_t payload = chunk.offset + 8;
    std::uint64_t previousEnd = 0;
    bool terminated = false;
    DeltaRecordView record;
    // A record that lies badly is noted and the loop goes on, since the next one can still be
    // found. A missing terminator ends the whole check, as later chunks could no longer be lined
    // up with the stream.
    while (!terminated) {
      const DeltaRecordStep step = NextDeltaRecord(contents.stream, pos, unit, record);
      if (step == DeltaRecordStep::StreamEnd) {
        NoteProblem(facts.problem, payload + static_cast<std::int64_t>(pos - delta.streamStart),
                    "delta chunk ends without a terminator");
        return;
      }
      if (step == DeltaRecordStep::Terminator) {
        terminated = true;
        break;
      }
      const std::int64_t at = payload + static_cast<std::int64_t>(record.start - delta.streamStart);
      // Subtracting instead of adding avoids wrap-around, and the first test keeps the difference
      // from going below zero. With 100 units, offset 90 and count 20 fail, as 20 > 10.
      if (record.offset > units || record.count > units - record.offset) {
        NoteProblem(facts.problem, at,
                    "record of " + std::to_string(record.count) + " units at unit " + std::to_string(record.offset) +
                        " runs past the pixel array of " + std::to_string(units) + " units");
      } else if (record.offset < previousEnd) {
        NoteProblem(facts.problem, at,
                    "record at unit " + std::to_string(record.offset) +
                        " overlaps or precedes the record before it (ending at unit " + std::to_string(previousEnd) +
                        ")");
      }
      // Widened before the sum, so a large offset and count cannot wrap to a small end. The next
      // record may start exactly here: after an end of 50, 50 passes and 49 is reported.
      previousEnd = std::uint64_t{record.offset} + record.count;
      ++delta.records;
    }
    delta.streamEnd = pos;
    const std::size_t length = delta.streamEnd - delta.streamStart;
    // An odd delta may have its fill byte counted in the chunk size: 7 bytes agree with a size of
    // 7 or 8, while a size of 9 leaves 2 bytes over.
    const bool padded = (length & 1) && static_cast<std::size_t>(chunk.size) == length + 1;
    if (static_cast<std::size_t>(chunk.size) != length && !padded)
      NoteProblem(facts.problem, payload + static_cast<std::int64_t>(length),
                  std::to_string(chunk.size - static_cast<std::int64_t>(length)) + " bytes after the terminator");
    facts.records += delta.records;
    facts.deltas.push_back(delta);
  }
}

// Applies every delta chunk to a copy of the key frame, as a player does
// pass after pass; after the closing delta the frame must be the key frame.
void CheckClosingDelta(DeltaFacts& facts) {
  DeltaFileContents& contents = facts.contents;
  const Dib& key = contents.keyFrame;
  const unsigned unit = DeltaUnitSize(contents.header.deltaType);
  if (unit == 0 || facts.deltas.empty()) return;
  // The deltas go onto a copy, so the key frame stays as loaded; OpenAnimation takes it over as
  // the first frame.
  Dib frame;
  if (!AllocateDib(frame, DibWidth(key), DibHeight(key), DibDepth(key))) {
    NoteProblem(facts.problem, 0, "no memory to apply the deltas");
    return;
  }
  // The same width, height and depth give the same layout, so the block can be copied whole.
  std::memcpy(frame.bmi.get(), key.bmi.get(), key.blockSize);
  for (const DeltaChunkFacts& delta : facts.deltas) {
    // Each delta builds on the frame the one before it left, so `frame` is not reset between them.
    contents.stream.pos = delta.streamStart;
    if (ApplyDeltaFrame(contents.stream, frame, unit) != DeltaApply::FrameDone) return;  // noted by CheckRecords
  }
  contents.stream.pos = 0;
  if (std::memcmp(frame.bmp, key.bmp, key.imageSize) != 0) {
    // Reported at the last delta chunk, the one that has to close the loop.
    const ChunkEntry& last = facts.chunks[facts.deltas.back().chunk];
    NoteProblem(facts.problem, last.offset, "the closing delta does not turn the last frame back into the key frame");
  }
}

}  // namespace

// Keeps the problem with the lowest offset, and the first text noted for that offset: after one at
// 40, one at 12 replaces it and another at 12 is ignored. This frees the checks from running in
// file order.
void NoteProblem(FileProblem& problem, std::int64_t offset, const std::string& text) {
  if (problem.found && problem.offset <= offset) return;
  problem.found = true;
  problem.offset = offset;
  problem.text = text;
}

std::string ChunkIdText(std::uint32_t id) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    // The low byte of the id is its first character. Bytes outside printable ASCII become '?', so
    // a damaged id still gives four plain characters in a message.
    const unsigned char c = static_cast<unsigned char>(id >> (8 * i));
    text += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  return text;
}

const char* DeltaTypeName(std::uint32_t deltaType) {
  switch (deltaType) {
    case kByteDelta: return "Byte Delta";
    case kWordDelta: return "Word Delta";
    case kDWordDelta: return "DWord Delta";
    default: return "unknown";
  }
}

// Rewinds before and after, so the position on entry does not matter and the next reader starts at
// byte 0. Other IFF forms pass here too; InspectDeltaFile turns them away by their form type.
bool StartsAsDeltaFile(std::FILE* file) {
  char magic[4] = {};
  std::rewind(file);
  const bool delta = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "FORM", 4) == 0;
  std::rewind(file);
  return delta;
}

// True means that the contents were loaded, not that the file is sound: a caller that needs a
// sound file must also look at `facts.problem.found`. Earlier facts are wiped at the start.
bool InspectDeltaFile(std::FILE* file, DeltaFacts& facts) {
  facts = DeltaFacts{};
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  facts.fileSize = ftello(file);
  std::rewind(file);

  HunkHeader form;
  if (ReadHunkHeader(form, file) == 0) {
    NoteProblem(facts.problem, 0, "the form header is cut short");
    return false;
  }
  facts.formSize = form.size;
  const std::uint32_t type = ReadFormType(form, file);
  if (type != kIdVork) {
    NoteProblem(facts.problem, 8, "form type " + Quoted(type) + " is not 'VORK'");
    return false;
  }

  // The chunk list, with the container's walk.
  std::rewind(file);
  const HunkHandler lister = [&facts](std::FILE* stream, HunkHeader& header, HunkState& state) {
    // `mark` stands at the payload here, so the chunk's own header begins 8 bytes before it.
    facts.chunks.push_back({HunkIdWord(header), state.mark - 8, header.size});
    return SkipToNextHunk(header, stream, state);
  };
  HunkState state{};
  facts.walked = WalkHunks(file, lister, state) == 1;
  // The form header takes 8 bytes and the form type 4, so the first chunk belongs at 12. The
  // listed chunks must then touch end to end; a gap means the walk passed over something it did
  // not list.
  std::int64_t expected = 12;
  for (const ChunkEntry& chunk : facts.chunks) {
    if (chunk.offset != expected) {
      NoteProblem(facts.problem, expected, "a second form header");
      break;
    }
    expected = ChunkEnd(chunk);
  }
  // Where the listed chunks end, or 12 with none listed. A walk that broke off is diagnosed from
  // here; one that finished may still leave bytes behind it.
  const std::int64_t walkEnd = facts.chunks.empty() ? 12 : ChunkEnd(facts.chunks.back());
  if (!facts.walked)
    DiagnoseWalk(file, walkEnd, facts);
  else if (walkEnd < facts.fileSize)
    NoteProblem(facts.problem, walkEnd,
                std::to_string(facts.fileSize - walkEnd) + " bytes after the last chunk do not form a chunk");
  CheckChunkOrder(facts);

  // The contents, with the reading the player and the deconverter share.
  std::rewind(file);
  // Loaded after the walk has been diagnosed, because for a failed walk NoteReadFailure adds its
  // general message just when nothing is noted yet.
  facts.read = LoadDeltaContents(file, KeyFrameDepths::PlayerDepths, facts.contents);
  if (facts.read != DeltaFileRead::Ok) {
    NoteReadFailure(facts);
    return false;
  }
  CheckFixedChunks(facts);
  // Must run before CheckClosingDelta, which returns at once while `deltas` is empty.
  CheckRecords(facts);
  CheckClosingDelta(facts);
  // Looked at last, and just when nothing else was found: its low offset of 4 would make
  // NoteProblem drop a finding further on, such as a cut-off chunk that also upsets the form size.
  // A file of 1000 bytes needs a form size of 992.
  if (!facts.problem.found && facts.formSize != facts.fileSize - 8)
    NoteProblem(facts.problem, 4,
                "form size " + std::to_string(facts.formSize) + " does not match the " +
                    std::to_string(facts.fileSize - 8) + " bytes after the form header");
  return true;
}
