/*
 * Checks the chunk-file writer and walker against each other and against hand-built byte strings.
 * Forms are written to a temporary file, with Begin and End calls paired around each payload, then
 * read back as bytes so that ids, sizes and padding can be checked at fixed offsets. For the
 * walker, bytes go into a file and a recording handler notes each chunk it is given, reading all,
 * part or none of the payload. The result of the walk and the list of visits together show where
 * it stopped and whether it stayed aligned.
 */
#include "resio/kxiff.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "exec/failure_notes.h"
#include "resio/checked_write.h"
#include "tests/file_bytes.h"

namespace {

// Writes a form of chunks with the given payload lengths (bytes 1, 2, 3, ...).
Bytes WriteForm(const std::vector<std::size_t>& lengths) {
  FilePtr file(std::tmpfile());
  HunkState form{};
  EXPECT_EQ(BeginForm(form, file.get(), kIdForm), 1);
  for (std::size_t length : lengths) {
    HunkState chunk{};
    EXPECT_EQ(BeginHunk(chunk, file.get(), HunkId("RDLT")), 1);
    Bytes payload(length);
    for (std::size_t i = 0; i < length; ++i) payload[i] = static_cast<std::uint8_t>(i + 1);
    // fwrite and fread return 0 for an item size of 0, so an empty payload could not meet a count
    // of 1.
    if (length) {
      EXPECT_EQ(CheckedWrite(payload.data(), length, 1, file.get()), 1u);
    }
    EXPECT_EQ(EndHunk(chunk, file.get()), 1);
  }
  // The form is ended last, so that its size takes in the chunks written before it.
  EXPECT_EQ(EndForm(form, file.get()), 1);
  return FileBytes(file.get());
}

struct Visit {
  std::string id;
  std::int32_t size;
  Bytes read;
};

// Walks the bytes; the handler reads `readLengths[i]` bytes of chunk i (or
// all of it when the list runs out, -1 skips it) and stops at `stopAt`.
int Walk(const Bytes& bytes, std::vector<Visit>& visits, std::vector<int> readLengths = {}, int stopAt = -1) {
  FilePtr file = FileWith(bytes);
  HunkState state{};
  const HunkHandler handler = [&](std::FILE* stream, HunkHeader& header, HunkState& st) {
    // The index is the number of visits so far, so `visits` must come in empty for `readLengths`
    // and `stopAt` to match chunk numbers.
    const std::size_t index = visits.size();
    visits.push_back({std::string(reinterpret_cast<const char*>(header.id), 4), header.size, {}});
    // The visit is already recorded here, so stopping at chunk 1 leaves two visits.
    if (static_cast<int>(index) == stopAt) return 0;
    // A chunk without an entry is read by its declared size, so a test with a cut-off chunk must
    // give the length really present.
    const int length = index < readLengths.size() ? readLengths[index] : header.size;
    if (length < 0) return SkipToNextHunk(header, stream, st);
    visits.back().read.resize(static_cast<std::size_t>(length));
    if (length) {
      EXPECT_EQ(std::fread(visits.back().read.data(), length, 1, stream), 1u);
    }
    return 1;
  };
  return WalkHunks(file.get(), handler, state);
}

TEST(KxiffWriter, OddPayloadIsPaddedAndThePadCounted) {
  // The form header takes 12 bytes, then the chunks take 8 + 5 + 1, 8 + 0 and 8 + 4: 46 in all,
  // with a form size of 38.
  const Bytes b = WriteForm({5, 0, 4});
  ASSERT_EQ(b.size(), 12u + 14u + 8u + 12u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "FORM");
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "VORK");
  EXPECT_EQ(GetU32(b, 16), 6u);                                    // 5 bytes of payload, size 6
  EXPECT_EQ(b[12 + 8 + 5], 0);                                     // the pad byte
  EXPECT_EQ(std::string(b.begin() + 26, b.begin() + 30), "RDLT");  // 14 bytes on
  EXPECT_EQ(GetU32(b, 30), 0u);                                    // the empty payload: size 0, no pad
  EXPECT_EQ(GetU32(b, 38), 4u);
  EXPECT_EQ(GetU32(b, 4), b.size() - 8);
}

TEST(KxiffWriter, FormSizeCountsTypeHeadersAndPayloads) {
  const Bytes b = WriteForm({16, 96, 1028});
  // 4 for the type, 3 * 8 for the chunk headers and 16 + 96 + 1028 of payload give 1168; the
  // form's own id and size add 8 to the file.
  EXPECT_EQ(GetU32(b, 4), 1168u);
  EXPECT_EQ(b.size(), 1176u);
}

TEST(KxiffWriter, HeaderWriteFailureGivesZeroAndNotes) {
  FilePtr readOnly(std::fopen("/dev/null", "rb"));
  HunkState state{};
  // Overwrites the latest noted position, so that the module checked below can only come from the
  // failing BeginHunk.
  NoteSourcePosition("none", 0);
  EXPECT_EQ(BeginHunk(state, readOnly.get(), HunkId("RDLT")), 0);
  EXPECT_EQ(LatestFailurePosition().module, "resio/KXIFF");
  EXPECT_EQ(BeginForm(state, readOnly.get(), kIdForm), 0);
}

TEST(KxiffWalk, WalksWhatTheWriterWrote) {
  std::vector<Visit> visits;
  EXPECT_EQ(Walk(WriteForm({5, 0, 7, 2}), visits), 1);
  ASSERT_EQ(visits.size(), 4u);
  EXPECT_EQ(visits[0].size, 6);
  EXPECT_EQ(visits[3].read, (Bytes{1, 2}));
}

TEST(KxiffWalk, ShortOrEmptyFilesWalkWithoutHandlerCalls) {
  // No bytes, a header cut at 7 bytes, a form without chunks, and a form followed by a zero
  // identifier with size 12: all count as complete walks.
  for (const Bytes& b : {Bytes{}, Bytes{'F', 'O', 'R', 'M', 0, 0, 0}, FormStart(), [] {
                           Bytes f = FormStart();
                           PutU32(f, 0);
                           PutU32(f, 12);
                           return f;
                         }()}) {
    std::vector<Visit> visits;
    EXPECT_EQ(Walk(b, visits), 1);
    EXPECT_TRUE(visits.empty());
  }
}

TEST(KxiffWalk, RefusesFilesThatDoNotStartWithAVorkForm) {
  Bytes chunkFirst;
  PutChunk(chunkFirst, "RVRS", 4, {1, 2, 3, 4});
  Bytes otherType = FormStart("FORM", "ILBM");
  PutChunk(otherType, "RVRS", 4, {1, 2, 3, 4});
  // Ten bytes hold the whole id and size but only half of the type, which is refused, unlike the
  // 7-byte file that passes as empty.
  Bytes shortType = {'F', 'O', 'R', 'M', 4, 0, 0, 0, 'V', 'O'};
  for (const Bytes& b : {chunkFirst, otherType, shortType}) {
    std::vector<Visit> visits;
    EXPECT_EQ(Walk(b, visits), 0);
    EXPECT_TRUE(visits.empty());
  }
}

TEST(KxiffWalk, ListOfTypeVorkAndLaterFormsOfAnyTypeAreWalked) {
  Bytes b = FormStart("LIST", "VORK");
  PutChunk(b, "RVRS", 2, {1, 2});
  PutBytes(b, FormStart("FORM", "ABCD"));
  PutChunk(b, "RHDR", 2, {3, 4});
  std::vector<Visit> visits;
  EXPECT_EQ(Walk(b, visits), 1);
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[1].id, "RHDR");
}

TEST(KxiffWalk, ZeroIdentifierEndsTheWalk) {
  Bytes b = FormStart();
  PutChunk(b, "RVRS", 2, {1, 2});
  // A zero identifier with a plausible size; the RHDR chunk behind it must stay unvisited.
  PutU32(b, 0);
  PutU32(b, 2);
  PutChunk(b, "RHDR", 2, {3, 4});
  std::vector<Visit> visits;
  EXPECT_EQ(Walk(b, visits), 1);
  EXPECT_EQ(visits.size(), 1u);
}

TEST(KxiffWalk, UnreadRestAndPadBytesAreSkipped) {
  // Chunk 0 read 3 of 10, chunk 1 read 5 of its padded 6, chunk 2 (odd size 5
  // without counted pad, as other writers leave it) read whole, chunk 3 of
  // odd size skipped, chunk 4 read.
  Bytes b = FormStart();
  PutChunk(b, "AAAA", 10, Bytes(10, 7));
  PutChunk(b, "BBBB", 6, {1, 2, 3, 4, 5, 0});
  PutChunk(b, "CCCC", 5, {1, 2, 3, 4, 5});
  b.push_back(0);
  PutChunk(b, "DDDD", 3, {1, 2, 3});
  b.push_back(0);
  PutChunk(b, "EEEE", 2, {8, 9});
  std::vector<Visit> visits;
  // The list has four entries, so chunk 4 is read whole. Its id and bytes come out right only if
  // the walk was aligned after each earlier chunk.
  EXPECT_EQ(Walk(b, visits, {3, 5, 5, -1}), 1);
  ASSERT_EQ(visits.size(), 5u);
  EXPECT_EQ(visits[4].id, "EEEE");
  EXPECT_EQ(visits[4].read, (Bytes{8, 9}));
}

TEST(KxiffWalk, HandlerZeroStopsTheWalk) {
  std::vector<Visit> visits;
  EXPECT_EQ(Walk(WriteForm({4, 4, 4}), visits, {}, 1), 0);
  EXPECT_EQ(visits.size(), 2u);
}

TEST(KxiffWalk, NegativeSizesFailWithoutHandlerCall) {
  // Added to the position just after an 8-byte chunk header, -8 leads back to that same header;
  // INT32_MIN has no positive counterpart in 32 bits.
  for (const std::int32_t size : {-8, INT32_MIN}) {
    Bytes b = FormStart();
    PutChunk(b, "RVRS", 2, {1, 2});
    PutChunk(b, "RDLT", size, {1, 2, 3, 4});
    std::vector<Visit> visits;
    EXPECT_EQ(Walk(b, visits), 0) << size;
    EXPECT_EQ(visits.size(), 1u) << size;
    EXPECT_EQ(LatestFailurePosition().module, "resio/KXIFF");
  }
}

// A chunk cut off by the end of the file reaches its handler, which sees the
// short payload and can say so; the walk then fails rather than report a
// complete file.
TEST(KxiffWalk, ChunkPastTheFileEndReachesItsHandlerAndFailsTheWalk) {
  // Only 4 payload bytes follow: 5 is the smallest overrun, and INT32_MAX added to a file position
  // goes beyond 32 signed bits.
  for (const std::int32_t size : {5, INT32_MAX}) {
    Bytes b = FormStart();
    PutChunk(b, "RVRS", 2, {1, 2});
    PutChunk(b, "RDLT", size, {1, 2, 3, 4});
    std::vector<Visit> visits;
    EXPECT_EQ(Walk(b, visits, {2, 4}), 0) << size;
    ASSERT_EQ(visits.size(), 2u) << size;
    EXPECT_EQ(visits[1].id, "RDLT");
    EXPECT_EQ(visits[1].read, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(LatestFailurePosition().module, "resio/KXIFF");
  }
}

TEST(KxiffWalk, ChunkEndingExactlyAtTheFileEndIsTaken) {
  Bytes b = FormStart();
  PutChunk(b, "RDLT", 4, {1, 2, 3, 4});
  std::vector<Visit> visits;
  EXPECT_EQ(Walk(b, visits), 1);
  EXPECT_EQ(visits.size(), 1u);
}

}  // namespace

namespace {

TEST(KxiffWriter, EndingALevelOnAStreamThatCannotSeekFails) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The read end is kept open because writing to a pipe without a reader raises SIGPIPE. Being
  // declared first, it is also destroyed after the write end.
  FilePtr readEnd(fdopen(fds[0], "rb"));
  FilePtr writeEnd(fdopen(fds[1], "wb"));
  HunkState chunk{};
  ASSERT_EQ(BeginHunk(chunk, writeEnd.get(), HunkId("RDLT")), 1);
  ASSERT_EQ(CheckedWrite("abc", 3, 1, writeEnd.get()), 1u);
  // Header and payload were accepted, so the 0 belongs to ending the chunk: a pipe cannot seek
  // back to the size field.
  EXPECT_EQ(EndHunk(chunk, writeEnd.get()), 0);
}

}  // namespace
