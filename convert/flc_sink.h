// The FLC sink: output kind "Autodesk FLC" writes an Animator Pro flic
// (magic 0xAF12) of the pictures' own size: the header, the first frame, a
// frame a later picture, the ring frame back to the first, and the header
// again with the file's size, frame count and the offsets of the first two
// frames. The frames come from the FLC coder (convert/flc_chunks.h).
#pragma once

#include <memory>

#include "convert/frame_sink.h"

// The message for pictures that are not of 8 bits a pixel.
inline constexpr const char* kErrorFlcDepth = "Currently only 8 bit FLC supported";

std::unique_ptr<FrameSink> MakeFlcSink(const FrameSinkTarget& target);
