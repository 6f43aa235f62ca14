// Writing a file that was built whole in memory (an encoded PNG or GIF) in
// one checked write, so that a full disk is met as for every other file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DiskFullPrompt;

enum class WholeFileWrite { Ok, OpenFailed, WriteFailed };

// Creates or replaces `name` with the bytes and closes it, opened without
// waiting (OpenOutputFile). On a failed write or close a regular file is
// removed, so no cut file is left behind. After a
// failure errno holds the error of the call that failed. A full disk asks
// `prompt` (CheckedWrite).
WholeFileWrite WriteWholeFile(const std::string& name, const std::vector<std::uint8_t>& bytes,
                              DiskFullPrompt* prompt = nullptr);
