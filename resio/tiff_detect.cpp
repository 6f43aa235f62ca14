#include "resio/tiff_detect.h"

#include <cstdint>

#include "exec/failure_notes.h"

namespace {
constexpr const char* kModule = "resio/LOADTIFF";
constexpr int kLineRefused = 31;
}  // namespace

bool IsTiff(std::FILE* stream) {
  std::uint8_t start[4];
  if (PeekStreamStart(stream, start, sizeof start) < sizeof start) return false;
  return start[0] == 0x49 && start[1] == 0x49 && start[2] == 0x2A && start[3] == 0x00;
}

int LoadTiff(std::FILE* /*stream*/, PictureRecord& /*picture*/) {
  return NoteFailure(kModule, kLineRefused, kConditionRefused, "TIFF pictures are not read");
}
