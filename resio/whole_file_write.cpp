#include "resio/whole_file_write.h"

#include <cerrno>
#include <cstdio>

#include "resio/checked_write.h"

WholeFileWrite WriteWholeFile(const std::string& name, const std::vector<std::uint8_t>& bytes, DiskFullPrompt* prompt) {
  FilePtr out(std::fopen(name.c_str(), "wb"));
  if (!out) return WholeFileWrite::OpenFailed;
  const bool written = bytes.empty() || CheckedWrite(bytes.data(), bytes.size(), 1, out.get(), prompt) == 1;
  int error = errno;
  // Every byte was flushed; a failing close still means the file may not
  // hold what was written.
  const bool closed = std::fclose(out.release()) == 0;
  if (written && closed) return WholeFileWrite::Ok;
  if (written) error = errno;
  std::remove(name.c_str());
  errno = error;
  return WholeFileWrite::WriteFailed;
}
