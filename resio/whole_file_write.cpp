#include "resio/whole_file_write.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "exec/fs_services.h"
#include "resio/checked_write.h"

WholeFileWrite WriteWholeFile(const std::string& name, const std::vector<std::uint8_t>& bytes, DiskFullPrompt* prompt) {
  FilePtr out(OpenOutputFile(name));
  if (!out) return WholeFileWrite::OpenFailed;
  const bool written = bytes.empty() || CheckedWrite(bytes.data(), bytes.size(), 1, out.get(), prompt) == 1;
  int error = errno;
  // A pipe or a device written to is not ours to remove.
  struct stat info;
  const bool regular = fstat(fileno(out.get()), &info) == 0 && S_ISREG(info.st_mode);
  // Every byte was flushed; a failing close still means the file may not
  // hold what was written.
  const bool closed = std::fclose(out.release()) == 0;
  if (written && closed) return WholeFileWrite::Ok;
  if (written) error = errno;
  if (regular) std::remove(name.c_str());
  errno = error;
  return WholeFileWrite::WriteFailed;
}
