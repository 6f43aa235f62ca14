#include "resio/picture.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "exec/failure_notes.h"
#include "exec/fs_services.h"
#include "exec/profile.h"
#include "resio/bmp_reader.h"
#include "resio/ilbm_reader.h"
#include "resio/pcx_reader.h"
#include "resio/png_reader.h"
#include "resio/tga_reader.h"
#include "resio/tiff_detect.h"

namespace {

constexpr const char* kModule = "resio/LOADIMG";
// The positions the front end's failure notes carry.
constexpr int kLineNoName = 85;
constexpr int kLineNotFound = 97;
constexpr int kLineNotRecognised = 150;
// A reader that failed without a note of its own: a read that the file or
// the memory could not back.
constexpr int kLineUnread = 151;

// The folder list read from vork.ini holds at most this many characters.
constexpr std::size_t kPathListLength = 128;
constexpr const char* kDefaultTexturesPaths = "./textures";

void CopyName(char (&to)[256], const char* from) {
  std::size_t length = std::strlen(from);
  if (length > sizeof(to) - 1) length = sizeof(to) - 1;
  std::memcpy(to, from, length);
  to[length] = '\0';
}

// The part of a name after its last '/', or the whole name.
std::string BaseNameOf(const std::string& name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Folders already searched in this walk (by their resolved path), so that a
// link back to a parent folder cannot make the walk go round for ever.
int SearchTree(PathSearch& search, std::set<std::filesystem::path>& visited) {
  std::string candidate = JoinPath(search.path, search.baseName);
  if (PathExists(candidate)) {
    if (IsFolder(candidate)) return -1;
    search.path = candidate;
    // A named pipe or a device of that name is found but never opened.
    search.file.reset(OpenRegularFile(candidate, search.mode.c_str()));
    return 0;
  }
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(search.path, error);
  if (error || !visited.insert(resolved).second) return -1;
  std::vector<FolderEntry> entries;
  if (!ListFolder(search.path, entries)) return -1;
  for (const FolderEntry& entry : entries) {
    if (!entry.isFolder || entry.name == "." || entry.name == "..") continue;
    PathSearch inner;
    inner.path = JoinPath(search.path, entry.name);
    inner.baseName = search.baseName;
    inner.mode = search.mode;
    if (SearchTree(inner, visited) == 0) {
      search = std::move(inner);
      return 0;
    }
  }
  return -1;
}

}  // namespace

void BackslashesToSlashesInPlace(char* name) {
  if (!name) return;
  for (char* c = name; *c; ++c) {
    if (*c == '\\') *c = '/';
  }
}

int SearchDirectoryTree(PathSearch& search) {
  std::set<std::filesystem::path> visited;
  return SearchTree(search, visited);
}

std::FILE* OpenAlongPath(const char* pathList, char* fileName, const char* mode, PathSearch& search) {
  BackslashesToSlashesInPlace(fileName);
  // Only a regular file is opened: a folder, a named pipe or a device holds
  // no picture (a pipe would also wait for a writer), so it counts as not
  // found and the search along the folder list goes on.
  search.file.reset(OpenRegularFile(fileName, mode));
  const int openError = errno;
  if (search.file) {
    search.path = fileName;
    return search.file.get();
  }
  search.baseName = BaseNameOf(fileName);
  search.mode = mode;
  // When the search finds nothing, errno tells why the name as given could
  // not be opened; a file found that cannot be opened keeps its own errno.
  // An empty base name (a name ending in '/') names a folder, never a file.
  if (search.baseName.empty() || !pathList) {
    errno = openError;
    return nullptr;
  }
  std::string list = pathList;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string element = list.substr(start, end - start);
    start = end + 1;
    if (element.empty()) continue;
    // Lists written on Windows use '\' between folders.
    search.path = BackslashesToSlashes(element);
    if (SearchDirectoryTree(search) == 0) return search.file.get();
  }
  errno = openError;
  return nullptr;
}

int LoadPictureFromStream(std::FILE* stream, PictureRecord& picture, const PictureLoadOptions& options) {
  std::int32_t format = 0;
  if (IsIlbm(stream)) {
    format = kFormatIlbm;
  } else if (IsBmp(stream)) {
    format = kFormatBmp;
  } else if (IsPcx(stream)) {
    format = kFormatPcx;
  } else if (IsTiff(stream)) {
    format = kFormatTiff;
  } else if (IsTarga(stream)) {
    format = kFormatTarga;
  } else if (IsPng(stream)) {
    format = kFormatPng;
  } else {
    return NoteFailure(kModule, kLineNotRecognised, kConditionRefused,
                       "not a BMP, IFF ILBM, PCX, PNG or Targa picture");
  }
  // A failure gives its own reason, never an earlier picture's.
  NoteSourcePosition(kModule, kLineUnread);
  int loaded = 0;
  switch (format) {
    case kFormatIlbm: loaded = LoadIlbm(stream, picture); break;
    case kFormatBmp: loaded = LoadBmp(stream, picture, options); break;
    case kFormatPcx: loaded = LoadPcx(stream, picture); break;
    case kFormatTiff: loaded = LoadTiff(stream, picture); break;
    case kFormatTarga: loaded = LoadTarga(stream, picture, options.targaOrigin); break;
    default: loaded = LoadPng(stream, picture); break;
  }
  if (!loaded) {
    const FailurePosition noted = LatestFailurePosition();
    if (noted.module == kModule && noted.line == kLineUnread) {
      NoteFailure(kModule, kLineUnread, kConditionShortData, "the picture could not be read whole");
    }
    return 0;
  }
  picture.format = format;
  return 1;
}

PictureRecord* LoadPicture(char* fileName, PictureLoad& status, const PictureLoadOptions& options) {
  status = PictureLoad::Ok;
  if (!fileName || !*fileName) {
    NoteFailure(kModule, kLineNoName, kConditionNoFile);
    status = PictureLoad::NoFile;
    return nullptr;
  }
  std::string pathList = GetProfileString("vork.ini", "Paths", "TexturesPaths", kDefaultTexturesPaths, kPathListLength);
  PathSearch search;
  if (!OpenAlongPath(pathList.c_str(), fileName, "rb", search)) {
    NoteFailure(kModule, kLineNotFound, kConditionNoFile, fileName, errno);
    status = PictureLoad::NoFile;
    return nullptr;
  }
  FilePtr file = std::move(search.file);
  MemBlock<PictureRecord> picture = AllocateBlock<PictureRecord>(1);
  if (!picture) {
    status = PictureLoad::Failed;
    return nullptr;
  }
  CopyName(picture->name, fileName);
  int loaded = LoadPictureFromStream(file.get(), *picture, options);
  file.reset();
  if (!loaded) {
    // The readers release their buffers on failure; releasing the record as
    // a whole keeps that true even for a reader that did not.
    FreePicture(picture.release());
    status = PictureLoad::Failed;
    return nullptr;
  }
  return picture.release();
}
