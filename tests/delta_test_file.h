// Delta files for tests, written with the converter's own container, chunk
// writers and encoder, and the records of hand-built delta chunks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "convert/converter_boxes.h"
#include "convert/converter_state.h"
#include "convert/delta_sink.h"
#include "exec/host.h"
#include "resio/delta_file.h"
#include "resio/kxiff.h"
#include "tests/file_bytes.h"
#include "tests/scripted_host.h"

// Writes the frames into the run's open output as the converter does:
// version, header, palette and key frame chunks, one delta chunk a later
// frame and, unless `closingDelta` is false, the delta back to the first
// frame. `host` takes the encoder's messages.
inline void WriteDeltaForm(Host* host, ConverterState& run, std::uint32_t deltaType, const std::vector<Dib>& frames,
                           bool closingDelta = true) {
  ConverterBoxes observer(*host);
  run.sink = MakeDeltaFileSink({run.output.get(), &observer}, static_cast<DeltaType>(deltaType));
  ASSERT_TRUE(run.sink->Open());
  ASSERT_TRUE(run.sink->Start(frames[0]));
  for (std::size_t k = 1; k < frames.size(); ++k) ASSERT_TRUE(run.sink->Add(frames[k - 1], frames[k]));
  const bool finished = run.sink->Finish(closingDelta ? &frames.back() : nullptr, frames.front());
  run.framesWritten = run.sink->FramesWritten();
  run.sink.reset();
  ASSERT_TRUE(finished);
}

// A delta file of the frames at `path`, written by WriteDeltaForm from a
// fresh run; the run's output is closed again afterwards.
inline void WriteDeltaFile(const std::filesystem::path& path, const std::vector<Dib>& frames, std::uint32_t deltaType,
                           bool closingDelta = true) {
  ScriptedHost host;
  ConverterState run;
  run.output.reset(std::fopen(path.c_str(), "w+b"));
  ASSERT_TRUE(run.output);
  WriteDeltaForm(&host, run, deltaType, frames, closingDelta);
}

// One record of a delta chunk: the unit count, the offset, the units.
inline Bytes DeltaRecord(std::uint32_t count, std::uint32_t offset, const Bytes& data) {
  Bytes b;
  PutU32(b, count);
  PutU32(b, offset);
  PutBytes(b, data);
  return b;
}
