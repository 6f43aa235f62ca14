// File-system services: full path, folder listing, exists / is a folder, the
// last error code and the disk-full test, and the separator rule for names
// from settings files written on Windows.
#pragma once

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

// The code of the last failed system call (errno).
int LastErrorCode();
// Whether an error code means a full disk: ENOSPC, or EDQUOT (quota used up).
bool IsDiskFullError(int code);

// Names from settings files written on Windows use '\' as separator; this
// turns every '\' into '/', so they open here.
std::string BackslashesToSlashes(std::string name);
