// dlt info: what a delta file or an FLI/FLC file holds, as text or as one
// JSON object for scripts.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/dlt/command_line.h"
#include "apps/dlt/delta_facts.h"
#include "apps/dlt/dlt_commands.h"
#include "apps/dlt/file_messages.h"
#include "apps/dlt/fli_facts.h"
#include "apps/dlt/json_writer.h"
#include "apps/dlt/terminal_host.h"
#include "exec/fs_services.h"
#include "resio/checked_write.h"

namespace {

// InfoCommand hands this table to ParseCommand, then reads the results by the same names: the
// "json" entry is looked up in parsed.flags and FILE arrives as operands[0]. Renaming the option
// here without changing that lookup would leave the switch accepted but without effect.
const CommandSpec kInfoSpec = {
    "info",
    "info [--json] FILE",
    "Shows what FILE holds. For a delta file: the form size, every chunk with its\n"
    "offset and size, the key frame's width, height, depth and colour count, the\n"
    "delta type, the number of frames and of delta records, and the largest delta\n"
    "chunk. For an FLI or FLC file: its header fields and the list of its frames.\n",
    {{"json", false, 0, "", "print one JSON object with the same facts"}},
    {"FILE"},
};

// Returns a pointer into facts.chunks, so it holds only while that vector lives unchanged. It is
// null when the file has no chunk with the kIdRdlt identifier, and both printers test for that.
const ChunkEntry* LargestDelta(const DeltaFacts& facts) {
  const ChunkEntry* largest = nullptr;
  // The strict comparison keeps the earliest of equal chunks: with delta sizes 40, 90 and 90 the
  // result is the second chunk, not the third.
  for (const ChunkEntry& chunk : facts.chunks)
    if (chunk.id == kIdRdlt && (!largest || chunk.size > largest->size)) largest = &chunk;
  return largest;
}

// The number the converter gives the type (DELTATYPE=, "dlt pack --type"):
// one more than the value the file stores.
std::uint32_t ConverterTypeNumber(std::uint32_t deltaType) { return deltaType + 1; }

// Counts chunks by identifier, apart from facts.records; the printers show this as "frames" and
// the other as "records".
std::size_t DeltaChunkCount(const DeltaFacts& facts) {
  std::size_t count = 0;
  // The comparison adds 1 for a delta chunk and 0 for any other.
  for (const ChunkEntry& chunk : facts.chunks) count += chunk.id == kIdRdlt;
  return count;
}

// Writes straight to standard output as it goes, one fact a line. PrintDeltaJson gives the same
// facts, so a field added here belongs there too.
void PrintDeltaText(const std::string& name, const DeltaFacts& facts) {
  const Dib& key = facts.contents.keyFrame;
  std::printf("file: %s\nformat: delta file\nfile size: %lld\nform size: %d\n", name.c_str(),
              static_cast<long long>(facts.fileSize), facts.formSize);
  std::printf("chunks: %zu\n", facts.chunks.size());
  for (const ChunkEntry& chunk : facts.chunks)
    std::printf("  %s  offset %lld  size %d\n", ChunkIdText(chunk.id).c_str(), static_cast<long long>(chunk.offset),
                chunk.size);
  // The colour count is worked out from the key frame's depth, not counted from the colours it
  // uses.
  std::printf("key frame: %d x %d, %u bits per pixel, %u colours\n", DibWidth(key), DibHeight(key), DibDepth(key),
              DibColourCount(DibDepth(key)));
  // The number is shifted to the converter's numbering while the name is looked up by the stored
  // value: a stored 0 prints as 1, followed by the name for 0.
  std::printf("delta type: %u (%s)\n", ConverterTypeNumber(facts.contents.header.deltaType),
              DeltaTypeName(facts.contents.header.deltaType));
  std::printf("frames: %zu\nrecords: %zu\n", DeltaChunkCount(facts), facts.records);
  if (const ChunkEntry* largest = LargestDelta(facts))
    std::printf("largest delta chunk: size %d at offset %lld\n", largest->size,
                static_cast<long long>(largest->offset));
}

// Collects the whole object in json.out and prints it in one call at the end. Each JsonKey has to
// be followed by exactly one value, here an array, an object or null.
void PrintDeltaJson(const std::string& name, const DeltaFacts& facts) {
  const Dib& key = facts.contents.keyFrame;
  JsonWriter json;
  JsonBeginObject(json);
  JsonMember(json, "file", name);
  JsonMember(json, "format", "delta");
  JsonMember(json, "fileSize", facts.fileSize);
  // The braces widen to 64 bits and make the compiler reject a type whose values might not fit.
  JsonMember(json, "formSize", std::int64_t{facts.formSize});
  JsonKey(json, "chunks");
  JsonBeginArray(json);
  for (const ChunkEntry& chunk : facts.chunks) {
    JsonBeginObject(json);
    JsonMember(json, "id", ChunkIdText(chunk.id));
    JsonMember(json, "offset", chunk.offset);
    JsonMember(json, "size", std::int64_t{chunk.size});
    JsonEndObject(json);
  }
  JsonEndArray(json);
  JsonKey(json, "keyFrame");
  JsonBeginObject(json);
  JsonMember(json, "width", std::int64_t{DibWidth(key)});
  JsonMember(json, "height", std::int64_t{DibHeight(key)});
  JsonMember(json, "depth", std::int64_t{DibDepth(key)});
  JsonMember(json, "colours", std::int64_t{DibColourCount(DibDepth(key))});
  JsonEndObject(json);
  JsonMember(json, "deltaType", std::int64_t{ConverterTypeNumber(facts.contents.header.deltaType)});
  JsonMember(json, "deltaTypeName", DeltaTypeName(facts.contents.header.deltaType));
  // A size_t may exceed int64_t, so braces would not compile here and a cast is needed.
  JsonMember(json, "frames", static_cast<std::int64_t>(DeltaChunkCount(facts)));
  JsonMember(json, "records", static_cast<std::int64_t>(facts.records));
  // The key is written in either case, so a script finds it even when the file has no delta chunk.
  JsonKey(json, "largestDeltaChunk");
  if (const ChunkEntry* largest = LargestDelta(facts)) {
    JsonBeginObject(json);
    JsonMember(json, "offset", largest->offset);
    JsonMember(json, "size", std::int64_t{largest->size});
    JsonEndObject(json);
  } else {
    // The null is appended by hand, without BeforeValue, so the flag that JsonKey set must be
    // cleared here too. Left set, it would make the next member lose its comma.
    json.out += "null";
    json.afterKey = false;
  }
  JsonEndObject(json);
  std::printf("%s\n", json.out.c_str());
}

// "frames" is the count the header states, "frame list" the number of entries found in the file;
// the two can differ, for instance when the file is cut short.
void PrintFliText(const std::string& name, const FliFacts& facts) {
  std::printf("file: %s\nformat: %s\nfile size: %lld\n", name.c_str(), FliFormatName(facts.header.magic),
              static_cast<long long>(facts.fileSize));
  std::printf("magic: 0x%04X\nsize: %u\nframes: %u\nwidth: %u\nheight: %u\ndepth: %u\nspeed: %u\n", facts.header.magic,
              facts.header.size, facts.header.frames, facts.header.width, facts.header.height, facts.header.depth,
              facts.header.speed);
  std::printf("frame list: %zu\n", facts.frameList.size());
  for (const FliFrameEntry& frame : facts.frameList)
    std::printf("  offset %lld  size %u  type 0x%04X  chunks %u\n", static_cast<long long>(frame.offset), frame.size,
                frame.type, frame.chunks);
}

// Same facts as PrintFliText, but magic and the frame types come out as decimal numbers, since
// JSON has no hexadecimal form.
void PrintFliJson(const std::string& name, const FliFacts& facts) {
  JsonWriter json;
  JsonBeginObject(json);
  JsonMember(json, "file", name);
  JsonMember(json, "format", facts.header.magic == kFlcMagic ? "flc" : "fli");
  JsonMember(json, "fileSize", facts.fileSize);
  JsonMember(json, "magic", std::int64_t{facts.header.magic});
  JsonMember(json, "size", std::int64_t{facts.header.size});
  JsonMember(json, "frames", std::int64_t{facts.header.frames});
  JsonMember(json, "width", std::int64_t{facts.header.width});
  JsonMember(json, "height", std::int64_t{facts.header.height});
  JsonMember(json, "depth", std::int64_t{facts.header.depth});
  JsonMember(json, "speed", std::int64_t{facts.header.speed});
  JsonKey(json, "frameList");
  JsonBeginArray(json);
  for (const FliFrameEntry& frame : facts.frameList) {
    JsonBeginObject(json);
    JsonMember(json, "offset", frame.offset);
    JsonMember(json, "size", std::int64_t{frame.size});
    JsonMember(json, "type", std::int64_t{frame.type});
    JsonMember(json, "chunks", std::int64_t{frame.chunks});
    JsonEndObject(json);
  }
  JsonEndArray(json);
  JsonEndObject(json);
  std::printf("%s\n", json.out.c_str());
}

}  // namespace

// Parses the command line, tells the two kinds of file apart by their first four bytes, then
// inspects and prints. Facts go to standard output, and the exit status says whether the file was
// read in full.
int InfoCommand(const std::vector<std::string>& args) {
  ParsedCommand parsed;
  std::string error;
  if (!ParseCommand(kInfoSpec, args, parsed, error)) return UsageError(kInfoSpec, error);
  if (parsed.help) return PrintCommandHelp(kInfoSpec);
  const std::string& name = parsed.operands[0];
  const bool json = parsed.flags.count("json") != 0;

  FilePtr file(OpenRegularFile(name, "rb"));
  if (!file) {
    // errno still belongs to the failed open here; a library call placed in between could change
    // it.
    SayCannotOpen("dlt info", name, errno);
    return kExitFailure;
  }
  char magic[4] = {};
  // A file shorter than four bytes fails the count test and so goes on to the FLI branch, which
  // reports what is wrong with it.
  const bool delta = std::fread(magic, 1, 4, file.get()) == 4 && std::memcmp(magic, "FORM", 4) == 0;
  // Both inspectors get the file from its first byte; rewind also clears the end-of-file mark that
  // a very short file leaves.
  std::rewind(file.get());

  if (delta) {
    DeltaFacts facts;
    // A delta file with a problem prints no facts at all, unlike a cut-off FLI file below.
    if (!InspectDeltaFile(file.get(), facts)) {
      SayFileProblem("dlt info", name, facts.problem);
      return kExitFailure;
    }
    json ? PrintDeltaJson(name, facts) : PrintDeltaText(name, facts);
    return kExitSuccess;
  }

  // The second argument is the one dlt pack fills from --quiet, so no progress line is wanted
  // here.
  TerminalHost terminal("dlt info", true);
  FliFacts facts;
  if (!InspectFliFile(file.get(), terminal, facts, false)) {
    // A file that is no animation gets its own message; other failures are described by
    // facts.problem.
    facts.notAnimation ? SayNotAnAnimation("dlt info", name) : SayFileProblem("dlt info", name, facts.problem);
    return kExitFailure;
  }
  // Printed before the problem is looked at, so a script can receive a complete JSON object
  // together with a failing exit status and should check both.
  json ? PrintFliJson(name, facts) : PrintFliText(name, facts);
  // A file that ends before its frames do is shown as far as it goes, and
  // the command fails with where it ends.
  if (facts.problem.found) {
    SayFileProblem("dlt info", name, facts.problem);
    return kExitFailure;
  }
  return kExitSuccess;
}
