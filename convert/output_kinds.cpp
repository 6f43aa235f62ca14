/*
 * Keeps the output kinds in one constant table, so a sink is made by finding the kind's row with a
 * linear search and calling the factory stored in it.
 */
#include "convert/output_kinds.h"

#include "convert/delta_sink.h"
#include "convert/flc_sink.h"
#include "convert/fli_writer.h"

namespace {

constexpr OutputKindEntry kOutputKinds[] = {
    {OutputKind::ByteDelta, "Byte Delta", "byte", MakeByteDeltaSink},
    {OutputKind::WordDelta, "Word Delta", "word", MakeWordDeltaSink},
    {OutputKind::DWordDelta, "DWord Delta", "dword", MakeDWordDeltaSink},
    {OutputKind::Fli, "Autodesk FLI", "fli", MakeFliSink},
    {OutputKind::Flc, "Autodesk FLC", "flc", MakeFlcSink},
};

}  // namespace

std::span<const OutputKindEntry> OutputKinds() { return kOutputKinds; }

const OutputKindEntry* FindOutputKind(OutputKind kind) {
  for (const OutputKindEntry& entry : kOutputKinds) {
    // Points into the constant table, so it stays valid for the whole run and is not the caller's
    // to free.
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

std::unique_ptr<FrameSink> MakeFrameSink(OutputKind kind, const FrameSinkTarget& target) {
  const OutputKindEntry* entry = FindOutputKind(kind);
  return entry ? entry->makeSink(target) : nullptr;
}
