// The delta file sink: the outer form, the version, header and palette
// chunks and the key frame, one delta chunk a later frame, and the closing
// delta back to the key frame, with records of byte, word or dword units.
#pragma once

#include <memory>

#include "convert/frame_sink.h"

// The sinks of the three delta types; the header chunk stores the type.
std::unique_ptr<FrameSink> MakeDeltaFileSink(const FrameSinkTarget& target, DeltaType type);
std::unique_ptr<FrameSink> MakeByteDeltaSink(const FrameSinkTarget& target);
std::unique_ptr<FrameSink> MakeWordDeltaSink(const FrameSinkTarget& target);
std::unique_ptr<FrameSink> MakeDWordDeltaSink(const FrameSinkTarget& target);
