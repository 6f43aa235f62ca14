// File-system services: full path, folder listing, exists / is a folder, the
// last error code and the disk-full test, and the separator rule for names
// from settings files written on Windows.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The full path of a name against the current folder (lexically normalised,
// links not resolved), or nothing when it cannot be formed (empty name, no
// current folder).
std::optional<std::string> FullPath(const std::string& fileName);

struct FolderEntry {
  std::string name;       // the entry's own name, without folder part
  bool isFolder = false;  // a folder (or a link to one)
};

// Lists every entry of a folder (what the pattern "*.*" finds, without "."
// and ".."), sorted by name so searches along folders are repeatable. Gives
// false, with no entries, when the folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);

// Opens a regular file (or a link to one) for reading in binary mode, or for
// reading and writing when `mode` holds '+'. A named pipe, a device, a socket
// or a folder is never waited on nor read: it gives null, as a name that is
// not there does (errno then EISDIR for a folder, else EINVAL). The caller
// owns the stream.
std::FILE* OpenRegularFile(const std::string& path, const char* mode);

// Creates or empties a file and opens it for writing in binary mode, never
// waiting: a named pipe that no one reads gives null (errno ENXIO) at once,
// one that is read is written to as a file is. The caller owns the stream.
std::FILE* OpenOutputFile(const std::string& path);

// The code of the last failed system call (errno).
int LastErrorCode();
// Whether an error code means a full disk: ENOSPC, or EDQUOT (quota used up).
bool IsDiskFullError(int code);

// Names from settings files written on Windows use '\' as separator; this
// turns every '\' into '/', so they open here.
std::string BackslashesToSlashes(std::string name);
