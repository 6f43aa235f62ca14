// The picture loading library's front end (resio/LOADIMG): loads one picture
// file of any supported format (IFF ILBM, BMP/DIB, PCX, Targa, PNG; TIFF
// is recognised and refused) into a picture record,
// from which a consumer reads size, depth, palette and pixels through one
// uniform pixel fetch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "resio/checked_write.h"  // FilePtr
#include "resio/picture_record.h"

// Loads a picture. `fileName` is a writable, NUL-terminated buffer; every
// '\' in it is turned into '/' in place, so names from settings files written
// on Windows open here. When the file is not where its name says, it is
// searched by its base name along the folders of `TexturesPaths` in section
// `Paths` of vork.ini (default "./textures"). `status` receives what the
// load came to. Gives the record (release it with FreePicture) or null. A
// reader that refuses the picture notes why (the failure note's detail).
PictureRecord* LoadPicture(char* fileName, PictureLoad& status, const PictureLoadOptions& options = {});

// Recognises the format of an open stream and hands it to its reader: the
// part of LoadPicture between opening and closing the file. Sets `format` on
// success. Gives 1 when the picture was read, 0 when it was not recognised
// or the reader failed (the reader has then released its buffers).
int LoadPictureFromStream(std::FILE* stream, PictureRecord& picture, const PictureLoadOptions& options = {});

// ---- Searching along the texture folders ----

// The record of one search: the folder being searched (on success the full
// name of the file found), the base name looked for, the open mode and the
// open stream (null when none).
struct PathSearch {
  std::string path;
  std::string baseName;
  std::string mode;
  FilePtr file;
};

// Turns every '\' into '/' in place.
void BackslashesToSlashesInPlace(char* name);

// Opens `fileName` (its separators turned to '/' in place first) as it
// stands, else searches its base name along the ';'-separated folder list.
// Gives the open stream (owned by `search.file`) or null, with errno telling
// why the name could not be opened. Only regular files are opened
// (OpenRegularFile): a named pipe or a device is never waited on.
std::FILE* OpenAlongPath(const char* pathList, char* fileName, const char* mode, PathSearch& search);

// Searches `search.path` and its subfolders, depth first, for
// `search.baseName`. Gives 0 when the search ends here (`search.file` set,
// null when the file found cannot be opened or is not a regular file, such as
// a named pipe or a device), -1 when the name is not found
// in this tree (a folder of that name also ends this tree's search).
int SearchDirectoryTree(PathSearch& search);
