// The failure texts of writing an animation: the conversion run, the frame
// delta encoder and the FLI writer all show them through ReportError.
#pragma once

// Writing the delta file's chunks.
inline constexpr const char* kErrorVersionChunk = "Error writing version chunk";
inline constexpr const char* kErrorFileWrite = "File write failed";
inline constexpr const char* kErrorPaletteChunk = "Error writing palette chunk";
inline constexpr const char* kErrorPaletteData = "Error writing palette data";
inline constexpr const char* kErrorFirstFrameChunk = "Error writing first frame chunk";
inline constexpr const char* kErrorDeltaChunk = "Error writing delta chunk";
inline constexpr const char* kErrorInvalidDeltaFormat = "Invalid delta format";
inline constexpr const char* kErrorDeltafileWrite = "Deltafile write error";
// The two frames do not have the same pixel array length (a later picture of
// another size or depth); nothing is compared past either array.
inline constexpr const char* kErrorFrameSizeDiffers = "Frame size differs from the first frame";

// Writing an FLI file.
inline constexpr const char* kErrorFliSize = "Currently only 320x200 FLI supported";
// FLI frames are 8 bits deep; a picture of another depth is refused before
// anything is written.
inline constexpr const char* kErrorFliDepth = "Currently only 8 bit FLI supported";
inline constexpr const char* kErrorFliOutOfMemory3 = "Out of memory 3";
inline constexpr const char* kErrorFliOutOfMemory5 = "Out of memory 5";
inline constexpr const char* kErrorDeltaData = "Error writing delta data";
