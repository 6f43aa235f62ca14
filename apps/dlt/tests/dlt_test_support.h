// Helpers for the tests that drive the built dlt program: running dlt
// without a shell with its output captured, small BMP pictures in the layout
// the toolset writes, and a JSON reader. Each test's folder is a TempFolder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/file_bytes.h"
#include "tests/run_tool.h"
#include "tests/temp_folder.h"
#include "tests/test_picture.h"

// Runs the dlt binary with the arguments (no shell), standard input from
// /dev/null, standard output and error captured.
ToolRun RunDlt(const std::vector<std::string>& args);

// A picture whose pixels follow `value(x, y)` (a palette index, or for
// depth 24 the colour 0xRRGGBB), with a palette of 2^depth distinct colours
// for indexed depths.
TestPicture MakePicture(int width, int height, int depth, const std::function<std::uint32_t(int x, int y)>& value);

// A small JSON reader for checking `dlt info --json`: parses one value and
// fails (false) on anything that is not strict JSON.
struct JsonValue {
  // Defined where JsonValue is complete: libstdc++'s pair does not take an
  // incomplete member in clang's eager instantiation of the inline ones.
  JsonValue();
  JsonValue(const JsonValue&);
  JsonValue(JsonValue&&) noexcept;
  JsonValue& operator=(const JsonValue&);
  JsonValue& operator=(JsonValue&&) noexcept;
  ~JsonValue();

  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;                               // Array
  std::vector<std::pair<std::string, JsonValue>> members;     // Object, in order
  const JsonValue& operator[](const std::string& key) const;  // Null value when missing
};
bool ParseJson(const std::string& text, JsonValue& value);

// Writes `count` pictures named folder/<base>NNN.PIC (numbers from 0) whose
// pixels change in a few stretches from one picture to the next, and gives
// their bytes. Palette values of indexed pictures are multiples of 4, so
// they pass the 6-bit colours of an FLI file unchanged.
std::vector<Bytes> WriteSequence(const TempFolder& folder, const std::string& base, int count, int width, int height,
                                 int depth);

// Writes a sequence of `count` 8-bit pictures folder/pNNN.PIC as
// WriteSequence does and packs all of them (--to count - 1) as `type` into
// `packed`: the run of pack.
ToolRun PackSequence(const TempFolder& folder, const char* type, int count, int width, int height,
                     const std::string& packed);
