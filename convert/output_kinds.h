// The outputs the converter writes, in the order of the dialog's type list:
// each kind with the text of its list entry, its name for dlt pack --type
// and the factory of its frame sink. A new output is its sink's file and
// one line in the table (output_kinds.cpp). The kind is the converter's
// choice; the delta type a delta file stores is its sink's business.
#pragma once

#include <memory>
#include <span>

#include "convert/frame_sink.h"

// The position of an output kind in the type list (DELTATYPE less one);
// None when nothing is selected.
enum class OutputKind : int {
  None = -1,
  ByteDelta = 0,
  WordDelta = 1,
  DWordDelta = 2,
  Fli = 3,
  Flc = 4,
};

struct OutputKindEntry {
  OutputKind kind;
  const char* listText;     // the type list's entry ("Byte Delta")
  const char* commandName;  // dlt pack --type ("byte")
  FrameSinkFactory makeSink;
};

// The table, in type-list order.
std::span<const OutputKindEntry> OutputKinds();
// The entry of a kind, or null when the kind is none of the table's.
const OutputKindEntry* FindOutputKind(OutputKind kind);
// The sink of a kind on `target`, or null when the kind has none.
std::unique_ptr<FrameSink> MakeFrameSink(OutputKind kind, const FrameSinkTarget& target);
