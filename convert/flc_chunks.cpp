// The FLC coder's chunks.
#include "convert/flc_chunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "resio/byte_writer.h"

namespace {

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A chunk is begun with room for its header and ended once its data is in:
// the pad byte that keeps the next chunk at an even offset, then the header
// with the size counting both.
std::size_t BeginChunk(std::vector<std::uint8_t>& out) {
  const std::size_t at = out.size();
  out.resize(at + kFliChunkHeaderSize);
  return at;
}
void EndChunk(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t type) {
  if ((out.size() - at) % 2 != 0) out.push_back(0);
  StoreU32LE(out.data() + at, static_cast<std::uint32_t>(out.size() - at));
  StoreU16LE(out.data() + at + 4, type);
}

std::vector<std::uint8_t> MakeFrame(std::uint16_t chunks, const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> frame(kFliFrameHeaderSize, 0);
  StoreU32LE(frame.data(), static_cast<std::uint32_t>(kFliFrameHeaderSize + body.size()));
  StoreU16LE(frame.data() + 4, kFliFrameType);
  StoreU16LE(frame.data() + 6, chunks);
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

std::size_t RunLength(std::span<const std::uint8_t> line, std::size_t at) {
  std::size_t end = at + 1;
  while (end < line.size() && line[end] == line[at]) ++end;
  return end - at;
}

// A line as runs (of one byte) and literals, in order, linked so that runs
// can be merged into the literals around them.
struct LineSegment {
  std::size_t start = 0;
  std::size_t length = 0;
  bool run = false;
  int previous = -1;
  int next = -1;
  bool merged = false;  // joined the literal of a merged run
};

int SegmentPackets(std::size_t length) { return static_cast<int>((length + 126) / 127); }

// Segments a line: runs of three bytes or more, which save a byte each, and
// literals between them; gives the packets they take.
int SegmentLine(std::span<const std::uint8_t> line, std::vector<LineSegment>& segments) {
  segments.clear();
  int packets = 0;
  auto add = [&](std::size_t start, std::size_t length, bool run) {
    LineSegment segment{start, length, run, static_cast<int>(segments.size()) - 1, -1};
    if (!segments.empty()) segments.back().next = static_cast<int>(segments.size());
    segments.push_back(segment);
    packets += SegmentPackets(length);
  };
  std::size_t literalStart = 0, at = 0;
  while (at < line.size()) {
    const std::size_t run = RunLength(line, at);
    if (run >= 3) {
      if (literalStart < at) add(literalStart, at - literalStart, false);
      add(at, run, true);
      literalStart = at + run;
    }
    at += run;
  }
  if (literalStart < line.size()) add(literalStart, line.size() - literalStart, false);
  return packets;
}

// Merges runs into the literals around them, the shortest first (they save
// least), until the line takes at most `most` packets; gives the packets.
int MergeShortRuns(std::vector<LineSegment>& segments, int packets, int most) {
  if (packets <= most) return packets;
  std::vector<int> runs;
  for (int i = 0; i < static_cast<int>(segments.size()); ++i)
    if (segments[i].run) runs.push_back(i);
  std::stable_sort(runs.begin(), runs.end(), [&](int a, int b) { return segments[a].length < segments[b].length; });
  for (const int r : runs) {
    if (packets <= most) break;
    LineSegment& run = segments[r];
    packets -= SegmentPackets(run.length);
    run.run = false;
    // Each literal neighbour joins the new literal (and leaves the list).
    for (const int side : {run.previous, run.next}) {
      if (side < 0 || segments[side].run) continue;
      LineSegment& literal = segments[side];
      packets -= SegmentPackets(literal.length);
      literal.merged = true;
      run.start = std::min(run.start, literal.start);
      run.length += literal.length;
      if (side == run.previous) run.previous = literal.previous;
      if (side == run.next) run.next = literal.next;
    }
    if (run.previous >= 0) segments[run.previous].next = r;
    if (run.next >= 0) segments[run.next].previous = r;
    packets += SegmentPackets(run.length);
  }
  return packets;
}

// Word `word` of a line (pixels 2 x word and 2 x word + 1).
std::uint16_t Word(const std::uint8_t* line, int word) {
  return static_cast<std::uint16_t>(line[2 * word] | line[2 * word + 1] << 8);
}
bool SameWord(const std::uint8_t* a, const std::uint8_t* b, int word) { return Word(a, word) == Word(b, word); }

// Appends the packets of one DELTA_FLC line over its `words` whole words
// and gives their count. A packet is a skip byte (columns), then a count:
// positive, that many words follow; negative, one word repeated. Unchanged
// words inside a change are copied when that is not longer than a new
// packet (one word), repeated words become a run from three on.
int AppendDeltaLinePackets(std::vector<std::uint8_t>& out, const std::uint8_t* before, const std::uint8_t* after,
                           int words) {
  int packets = 0;
  int done = 0;  // words before this one are covered or skipped
  int x = 0;
  while (x < words) {
    if (SameWord(before, after, x)) {
      ++x;
      continue;
    }
    int end = x + 1;
    while (end < words) {
      if (!SameWord(before, after, end)) {
        ++end;
      } else if (end + 1 < words && !SameWord(before, after, end + 1)) {
        end += 2;
      } else {
        break;
      }
    }
    // Skips are counted in columns; a skip past 255 columns takes packets
    // that skip and copy nothing, each of an even number of columns.
    std::size_t skip = 2 * static_cast<std::size_t>(x - done);
    while (skip > 255) {
      out.push_back(254);
      out.push_back(0);
      ++packets;
      skip -= 254;
    }
    int at = x;
    while (at < end) {
      int run = 1;
      while (at + run < end && run < 127 && Word(after, at + run) == Word(after, at)) ++run;
      out.push_back(static_cast<std::uint8_t>(skip));
      skip = 0;
      ++packets;
      if (run >= 3) {
        out.push_back(static_cast<std::uint8_t>(-run));
        out.push_back(after[2 * at]);
        out.push_back(after[2 * at + 1]);
        at += run;
        continue;
      }
      // A literal up to the next run of three or the end of the change.
      int length = 0;
      while (at + length < end && length < 127) {
        const int w = at + length;
        if (w + 2 < end && Word(after, w + 1) == Word(after, w) && Word(after, w + 2) == Word(after, w)) break;
        ++length;
      }
      out.push_back(static_cast<std::uint8_t>(length));
      out.insert(out.end(), after + 2 * at, after + 2 * (at + length));
      at += length;
    }
    done = end;
    x = end;
  }
  return packets;
}

// Whether a picture may be stored as FLI_COPY where that is smaller.
bool CopyFits(const IndexedRows& picture) { return picture.width % 4 == 0; }

}  // namespace

IndexedRows FrameRows(const Dib& frame) {
  IndexedRows rows;
  rows.width = DibWidth(frame);
  rows.height = DibHeight(frame);
  rows.step = -static_cast<std::ptrdiff_t>(frame.stride);
  rows.top = frame.bmp + (rows.height > 0 ? static_cast<std::size_t>(rows.height - 1) * frame.stride : 0);
  return rows;
}

FlcPalette FramePalette(const Dib& frame) {
  FlcPalette palette{};
  const std::uint8_t* table = DibColourTable(frame);
  const unsigned colours = DibColourCount(DibDepth(frame));
  for (unsigned i = 0; i < colours && i < 256; ++i) {
    palette[3 * i] = table[4 * i + 2];
    palette[3 * i + 1] = table[4 * i + 1];
    palette[3 * i + 2] = table[4 * i];
  }
  return palette;
}

std::array<std::uint8_t, kFliHeaderSize> EncodeFlcHeader(const FlcFileFacts& facts) {
  std::array<std::uint8_t, kFliHeaderSize> header{};
  std::uint8_t* h = header.data();
  StoreU32LE(h + 0, facts.fileSize);
  StoreU16LE(h + 4, kFlcMagic);
  StoreU16LE(h + 6, facts.frames);
  StoreU16LE(h + 8, facts.width);
  StoreU16LE(h + 10, facts.height);
  StoreU16LE(h + 12, 8);
  StoreU16LE(h + 14, 3);
  StoreU32LE(h + 16, facts.speedMs);
  StoreU16LE(h + 38, 1);  // aspect x
  StoreU16LE(h + 40, 1);  // aspect y
  StoreU32LE(h + 80, facts.firstFrameOffset);
  StoreU32LE(h + 84, facts.secondFrameOffset);
  return header;
}

std::uint32_t FlcSpeedForRate(double framesPerSecond) {
  if (!(framesPerSecond > 0)) return kFlcDefaultSpeedMs;
  const double ms = std::round(1000.0 / framesPerSecond);
  return ms < 1 ? 1 : ms > 0xFFFFFFF ? 0xFFFFFFF : static_cast<std::uint32_t>(ms);
}

std::uint16_t FliSpeedForRate(double framesPerSecond) {
  if (!(framesPerSecond > 0)) return 2;
  const double jiffies = std::round(70.0 / framesPerSecond);
  return jiffies < 1 ? 1 : jiffies > 65535 ? 65535 : static_cast<std::uint16_t>(jiffies);
}

bool AppendByteRunLine(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> line) {
  std::vector<LineSegment> segments;
  const int packets = MergeShortRuns(segments, SegmentLine(line, segments), kFlcMaxLinePackets);
  if (packets > kFlcMaxLinePackets) return false;
  out.push_back(static_cast<std::uint8_t>(packets));
  // Segments lie in the line's order; the first left in the list leads it.
  int first = 0;
  while (first < static_cast<int>(segments.size()) && segments[first].merged) ++first;
  for (int i = first < static_cast<int>(segments.size()) ? first : -1; i >= 0; i = segments[i].next) {
    const LineSegment& segment = segments[i];
    for (std::size_t at = segment.start, left = segment.length; left > 0;) {
      const std::size_t n = std::min<std::size_t>(127, left);
      if (segment.run) {
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(line[at]);
      } else {
        out.push_back(static_cast<std::uint8_t>(-static_cast<int>(n)));
        out.insert(out.end(), line.begin() + static_cast<std::ptrdiff_t>(at),
                   line.begin() + static_cast<std::ptrdiff_t>(at + n));
      }
      at += n;
      left -= n;
    }
  }
  return true;
}

bool AppendByteRunChunk(std::vector<std::uint8_t>& out, const IndexedRows& picture) {
  const std::size_t at = BeginChunk(out);
  for (int y = 0; y < picture.height; ++y) {
    if (!AppendByteRunLine(out, {picture.Row(y), static_cast<std::size_t>(picture.width)})) {
      out.resize(at);
      return false;
    }
  }
  EndChunk(out, at, kFliByteRun);
  return true;
}

void AppendCopyChunk(std::vector<std::uint8_t>& out, const IndexedRows& picture) {
  const std::size_t at = BeginChunk(out);
  for (int y = 0; y < picture.height; ++y) out.insert(out.end(), picture.Row(y), picture.Row(y) + picture.width);
  EndChunk(out, at, kFliCopy);
}

bool AppendColour256Chunk(std::vector<std::uint8_t>& out, const FlcPalette* previous, const FlcPalette& palette) {
  auto differs = [&](int i) {
    return !previous || std::memcmp(previous->data() + 3 * i, palette.data() + 3 * i, 3) != 0;
  };
  const std::size_t at = BeginChunk(out);
  const std::size_t countAt = out.size();
  PutU16(out, 0);
  std::uint16_t packets = 0;
  int index = 0;  // the entry after the last packet
  for (int i = 0; i < 256;) {
    if (!differs(i)) {
      ++i;
      continue;
    }
    int end = i + 1;
    while (end < 256 && differs(end)) ++end;
    out.push_back(static_cast<std::uint8_t>(i - index));
    out.push_back(static_cast<std::uint8_t>(end - i));  // 256 entries store as 0
    out.insert(out.end(), palette.begin() + 3 * i, palette.begin() + 3 * end);
    ++packets;
    index = i = end;
  }
  if (packets == 0) {
    out.resize(at);
    return false;
  }
  StoreU16LE(out.data() + countAt, packets);
  EndChunk(out, at, kFliColor256);
  return true;
}

bool AppendDeltaFlcChunk(std::vector<std::uint8_t>& out, const IndexedRows& previous, const IndexedRows& next) {
  const int width = next.width;
  const int words = width / 2;
  const bool oddWidth = width % 2 != 0;
  const std::size_t at = BeginChunk(out);
  const std::size_t countAt = out.size();
  PutU16(out, 0);
  int lines = 0;
  int skipped = 0;  // unchanged lines since the last line written
  for (int y = 0; y < next.height; ++y) {
    const std::uint8_t* before = previous.Row(y);
    const std::uint8_t* after = next.Row(y);
    const bool lastChanged = oddWidth && before[width - 1] != after[width - 1];
    if (!lastChanged && std::memcmp(before, after, 2 * static_cast<std::size_t>(words)) == 0) {
      ++skipped;
      continue;
    }
    // A line skip is the negative count in a word whose top bits are 11.
    while (skipped > 0) {
      const int n = std::min(skipped, 16384);
      PutU16(out, static_cast<std::uint16_t>(-n));
      skipped -= n;
    }
    if (lastChanged) PutU16(out, static_cast<std::uint16_t>(0x8000 | after[width - 1]));
    const std::size_t packetCountAt = out.size();
    PutU16(out, 0);
    const int packets = AppendDeltaLinePackets(out, before, after, words);
    StoreU16LE(out.data() + packetCountAt, static_cast<std::uint16_t>(packets));
    ++lines;
  }
  if (lines == 0) {
    out.resize(at);
    return false;
  }
  StoreU16LE(out.data() + countAt, static_cast<std::uint16_t>(lines));
  EndChunk(out, at, kFliDeltaFlc);
  return true;
}

std::vector<std::uint8_t> EncodeFlcFirstFrame(const IndexedRows& picture, const FlcPalette& palette) {
  std::vector<std::uint8_t> body;
  AppendColour256Chunk(body, nullptr, palette);
  const std::size_t pixelsAt = body.size();
  const std::size_t copySize = kFliChunkHeaderSize + static_cast<std::size_t>(picture.width) * picture.height;
  if (!AppendByteRunChunk(body, picture) || (CopyFits(picture) && body.size() - pixelsAt > copySize + 1)) {
    body.resize(pixelsAt);
    AppendCopyChunk(body, picture);
  }
  return MakeFrame(2, body);
}

std::vector<std::uint8_t> EncodeFlcFrame(const IndexedRows& previous, const FlcPalette& previousPalette,
                                         const IndexedRows& next, const FlcPalette& nextPalette) {
  std::vector<std::uint8_t> body;
  std::uint16_t chunks = 0;
  if (AppendColour256Chunk(body, &previousPalette, nextPalette)) ++chunks;
  // The smallest of the delta, the whole picture in byte runs and, where
  // readers take it, the whole picture as it is.
  std::vector<std::uint8_t> pixels;
  if (AppendDeltaFlcChunk(pixels, previous, next)) {
    ++chunks;
    const std::size_t copySize = kFliChunkHeaderSize + static_cast<std::size_t>(next.width) * next.height;
    if (pixels.size() > copySize + 1) {
      std::vector<std::uint8_t> whole;
      if (CopyFits(next)) {
        AppendCopyChunk(whole, next);
        pixels = std::move(whole);
      } else if (AppendByteRunChunk(whole, next) && whole.size() < pixels.size()) {
        pixels = std::move(whole);
      }
    }
    body.insert(body.end(), pixels.begin(), pixels.end());
  }
  return MakeFrame(chunks, body);
}

std::vector<std::uint8_t> EncodeFlcAnimation(const std::vector<IndexedRows>& pictures,
                                             const std::vector<FlcPalette>& palettes, std::uint32_t speedMs) {
  std::vector<std::uint8_t> file(kFliHeaderSize, 0);
  if (pictures.empty() || palettes.size() != pictures.size()) return {};
  FlcFileFacts facts;
  facts.width = static_cast<std::uint16_t>(pictures[0].width);
  facts.height = static_cast<std::uint16_t>(pictures[0].height);
  facts.speedMs = speedMs;
  facts.frames = static_cast<std::uint16_t>(pictures.size());
  facts.firstFrameOffset = kFliHeaderSize;
  auto add = [&](const std::vector<std::uint8_t>& frame) { file.insert(file.end(), frame.begin(), frame.end()); };
  add(EncodeFlcFirstFrame(pictures[0], palettes[0]));
  facts.secondFrameOffset = static_cast<std::uint32_t>(file.size());
  for (std::size_t i = 1; i <= pictures.size(); ++i) {
    const std::size_t next = i % pictures.size();
    add(EncodeFlcFrame(pictures[i - 1], palettes[i - 1], pictures[next], palettes[next]));
  }
  facts.fileSize = static_cast<std::uint32_t>(file.size());
  const auto header = EncodeFlcHeader(facts);
  std::copy(header.begin(), header.end(), file.begin());
  return file;
}
