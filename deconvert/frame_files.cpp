/*
 * Writes one decoded frame to a picture file, as PNG or BMP depending on how the name ends. Both
 * writers gather the complete contents in memory, hand them over with the disk-full prompt, and
 * return an outcome with the errno instead of showing anything. A BMP is divided into four parts
 * so that a failed write can be told by the part it stopped in; a PNG failure is told only as
 * memory, open or write.
 */
#include "deconvert/frame_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "exec/fs_services.h"
#include "resio/byte_reader.h"
#include "resio/byte_writer.h"
#include "resio/checked_write.h"
#include "resio/output_block.h"
#include "resio/png_writer.h"
#include "resio/whole_file_write.h"

namespace {

// The BMP headers as written: the key frame's, with the fields that tell a
// reader where the colours and pixels lie set to what the file holds (for a
// file from the converter they already are).
void DescribeWrittenBitmap(const FrameBitmap& bitmap, std::uint8_t (&fileHeader)[kFileHeaderSize],
                           std::uint8_t (&infoHeader)[kInfoHeaderSize]) {
  // For an 8-bit frame this is 14 + 40 + 4 * 256 = 1078; a 24-bit frame has no colour entries, so
  // its pixels start at 54.
  const std::uint32_t pixelOffset =
      static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + 4 * DibColourCount(DibDepth(bitmap.frame)));
  // The key frame's header is copied whole first, so fields not stored below keep the values they
  // came with.
  std::memcpy(fileHeader, bitmap.fileHeader.data(), kFileHeaderSize);
  StoreU32LE(fileHeader + 2, static_cast<std::uint32_t>(pixelOffset + bitmap.frame.imageSize));
  StoreU32LE(fileHeader + 10, pixelOffset);
  std::memcpy(infoHeader, bitmap.frame.bmi.get(), kInfoHeaderSize);
  StoreU32LE(infoHeader + 0, kInfoHeaderSize);
  StoreU16LE(infoHeader + 12, 1);  // planes
  StoreU32LE(infoHeader + 16, 0);  // uncompressed
  // An uncompressed bitmap may give its image size as 0, so a 0 is kept and only a stated size is
  // replaced.
  if (LoadU32LE(infoHeader + 20) != 0) StoreU32LE(infoHeader + 20, static_cast<std::uint32_t>(bitmap.frame.imageSize));
  StoreU32LE(infoHeader + 32, 0);  // all 2^depth colours used
}

// The byte count is 0 for every failure, even when part of the file reached the disk.
FrameFileWrite Failed(FrameFileResult result, int systemError) { return {result, systemError, 0}; }

}  // namespace

FrameFileWrite WriteFrameBmp(const FrameBitmap& bitmap, const std::string& name, DiskFullPrompt& prompt) {
  const Dib& frame = bitmap.frame;
  FilePtr out(OpenOutputFile(name));
  if (!out) return Failed(FrameFileResult::OpenFailed, errno);
  std::uint8_t fileHeader[kFileHeaderSize];
  std::uint8_t infoHeader[kInfoHeaderSize];
  DescribeWrittenBitmap(bitmap, fileHeader, infoHeader);
  // The whole file in one checked write, in the parts that tell where a
  // failed write left the file.
  const std::size_t colourBytes = 4 * std::size_t{DibColourCount(DibDepth(frame))};
  // A frame without a stride counts as having no rows, which avoids a division by zero.
  const std::size_t rows = frame.stride ? frame.imageSize / frame.stride : 0;
  const std::size_t imageBytes = rows * frame.stride;
  OutputBlock file;
  file.bytes.reserve(sizeof fileHeader + sizeof infoHeader + colourBytes + imageBytes);
  BeginPart(file);
  PutBytes(file, fileHeader, sizeof fileHeader);
  BeginPart(file);
  PutBytes(file, infoHeader, sizeof infoHeader);
  // This part is begun even when a 24-bit frame puts no bytes in it, so the image is the fourth
  // part at every depth.
  BeginPart(file);
  PutBytes(file, DibColourTable(frame), colourBytes);
  BeginPart(file);
  PutBytes(file, frame.bmp, imageBytes);
  // The entries stand in the order of the BeginPart calls above; a part added or moved there needs
  // the same change here.
  static constexpr FrameFileResult kPartFailures[] = {FrameFileResult::FileHeaderFailed,
                                                      FrameFileResult::InfoHeaderFailed, FrameFileResult::ColoursFailed,
                                                      FrameFileResult::ImageFailed};
  std::size_t failedPart = 0;
  // The part number is capped at the last entry, so an index past the four parts is reported as an
  // image failure instead of reading beyond the table.
  if (!WriteBlock(file, out.get(), failedPart, &prompt))
    return Failed(kPartFailures[failedPart < 4 ? failedPart : 3], errno);
  // Every block was flushed; a failing close still means the file may not
  // hold what was written.
  if (std::fclose(out.release()) != 0) return Failed(FrameFileResult::ImageFailed, errno);
  return {FrameFileResult::Written, 0, file.bytes.size()};
}

// Compares the last four characters with A to Z folded to lower case: "shot.PNG" matches, "png" is
// too short, and ".png" alone matches too.
bool NamesPngPicture(const std::string& name) {
  static constexpr char kExtension[] = ".png";
  constexpr std::size_t length = sizeof kExtension - 1;
  if (name.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    char c = name[name.size() - length + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExtension[i]) return false;
  }
  return true;
}

FrameFileWrite WriteFramePng(const FrameBitmap& bitmap, const std::string& name, DiskFullPrompt& prompt) {
  std::vector<std::uint8_t> file;
  // Encoding comes before any file is opened, so running out of memory leaves a file of that name
  // untouched.
  if (!EncodePng(PngPictureOfFrame(bitmap.frame), file)) return Failed(FrameFileResult::NoMemory, 0);
  switch (WriteWholeFile(name, file, &prompt)) {
    case WholeFileWrite::Ok: return {FrameFileResult::Written, 0, file.size()};
    case WholeFileWrite::OpenFailed: return Failed(FrameFileResult::OpenFailed, errno);
    case WholeFileWrite::WriteFailed: break;
  }
  // A PNG has no parts to tell apart, so any write that did not complete is reported as an image
  // failure.
  return Failed(FrameFileResult::ImageFailed, errno);
}

FrameFileWrite WriteFramePicture(const FrameBitmap& bitmap, const std::string& name, DiskFullPrompt& prompt) {
  return NamesPngPicture(name) ? WriteFramePng(bitmap, name, prompt) : WriteFrameBmp(bitmap, name, prompt);
}
