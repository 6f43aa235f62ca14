#include "exec/fs_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

std::optional<std::string> FullPath(const std::string& fileName) {
  if (fileName.empty()) return std::nullopt;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(fileName, ec);
  if (ec) return std::nullopt;
  return full.lexically_normal().string();
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
  if (ec) return false;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code typeError;
    entries.push_back({it->path().filename().string(), it->is_directory(typeError)});
  }
  if (ec) {
    entries.clear();
    return false;
  }
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return true;
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

namespace {

// A stream on a descriptor opened without waiting (O_NONBLOCK), its reads
// and writes made to wait again as a file's do. The stream owns the
// descriptor; on failure it is closed and errno says why.
std::FILE* BlockingStream(int fd, const char* mode) {
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* stream = nullptr;
  if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) stream = ::fdopen(fd, mode);
  if (!stream) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path, const char* mode) {
  if (path.empty() || !mode) {
    errno = ENOENT;
    return nullptr;
  }
  const bool update = std::strchr(mode, '+') != nullptr;
  // Opening without waiting: a named pipe would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const bool folder = S_ISDIR(status.st_mode);
    ::close(fd);
    errno = folder ? EISDIR : EINVAL;
    return nullptr;
  }
  return BlockingStream(fd, update ? "r+b" : "rb");
}

std::FILE* OpenOutputFile(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  // Without O_NONBLOCK, opening a named pipe waits for a reader.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return BlockingStream(fd, "wb");
}

int LastErrorCode() { return errno; }

bool IsDiskFullError(int code) { return code == ENOSPC || code == EDQUOT; }

std::string BackslashesToSlashes(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}
