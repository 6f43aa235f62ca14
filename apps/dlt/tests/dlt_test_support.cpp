/*
 * Builds numbered BMP sequences, runs the dlt program on them and reads back the JSON it prints,
 * so that tests can compare files and reports with known values. MakePicture computes one picture,
 * WriteSequence writes a run of them and returns their bytes, and PackSequence packs such a run
 * through RunDlt. A report goes the other way: ParseJson turns the text into a tree of JsonValues,
 * which tests then walk by key.
 */
#include "apps/dlt/tests/dlt_test_support.h"

#include <cstdlib>
#include <fstream>

ToolRun RunDlt(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {DLT_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());

  // Under the sanitizers a report must not pass for the exit status 1 of a
  // refused file: it ends dlt with a status of its own.
  return RunTool(argv, "/dev/null", ChildEnvironment());
}

// Pixels are asked for row by row from y = 0. Depths other than 24 take one byte a pixel, even at
// 1 and 4 bits. Palette entry 1 is 37 << 16 | 91 << 8 | 254, or 0x255BFE; the low byte 255 - i
// differs for every index.
TestPicture MakePicture(int width, int height, int depth, const std::function<std::uint32_t(int x, int y)>& value) {
  TestPicture picture;
  picture.width = width;
  picture.height = height;
  picture.depth = depth;
  if (depth != 24) {
    int colours = 1 << depth;
    for (int i = 0; i < colours; ++i)
      picture.palette.push_back(
          static_cast<std::uint32_t>((i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (255 - i) % 256));
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t v = value(x, y);
      if (depth == 24) {
        picture.pixels.push_back(static_cast<std::uint8_t>(v));
        picture.pixels.push_back(static_cast<std::uint8_t>(v >> 8));
        picture.pixels.push_back(static_cast<std::uint8_t>(v >> 16));
      } else {
        // The remainder keeps the index inside the palette: at depth 4 a value of 20 becomes 4.
        picture.pixels.push_back(static_cast<std::uint8_t>(v % (1u << depth)));
      }
    }
  return picture;
}

namespace {

// A recursive descent parser with one cursor, pos, shared by all its methods. It refers to the
// text without copying it, so the text must outlive the parser.
struct JsonParser {
  const std::string& text;
  std::size_t pos = 0;

  void Blanks() {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\n' || text[pos] == '\r' || text[pos] == '\t'))
      ++pos;
  }
  // A mismatch leaves pos alone, which lets Value try one word after another.
  bool Literal(const char* word) {
    std::size_t n = std::char_traits<char>::length(word);
    if (text.compare(pos, n, word) != 0) return false;
    pos += n;
    return true;
  }
  bool String(std::string& out) {
    if (pos >= text.size() || text[pos] != '"') return false;
    ++pos;
    while (pos < text.size() && text[pos] != '"') {
      // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fall under the control
      // character test.
      unsigned char c = static_cast<unsigned char>(text[pos]);
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++pos >= text.size()) return false;
        char e = text[pos++];
        switch (e) {
          case '"':
          case '\\':
          case '/': out += e; break;
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'r': out += '\r'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'u': {
            if (pos + 4 > text.size()) return false;
            unsigned code = 0;
            for (int i = 0; i < 4; ++i) {
              char h = text[pos++];
              code <<= 4;
              if (h >= '0' && h <= '9')
                code |= h - '0';
              else if (h >= 'a' && h <= 'f')
                code |= h - 'a' + 10;
              else if (h >= 'A' && h <= 'F')
                code |= h - 'A' + 10;
              else
                return false;
            }
            out += code < 0x80 ? static_cast<char>(code) : '?';
            break;
          }
          default: return false;
        }
        // The escape has already moved pos past itself; the step at the loop's end would swallow
        // the next character.
        continue;
      }
      out += static_cast<char>(c);
      ++pos;
    }
    if (pos >= text.size()) return false;
    ++pos;
    return true;
  }
  // Skips blanks before the value but not after it. Members and items are appended, and "false"
  // sets the kind alone, so the caller passes a fresh JsonValue.
  bool Value(JsonValue& value) {
    Blanks();
    if (pos >= text.size()) return false;
    char c = text[pos];
    if (c == '{') {
      value.kind = JsonValue::Object;
      ++pos;
      Blanks();
      // The empty object is settled here because the loop demands a member each time round, which
      // also refuses a comma before the closing brace.
      if (pos < text.size() && text[pos] == '}') return ++pos, true;
      for (;;) {
        Blanks();
        std::string key;
        if (!String(key)) return false;
        Blanks();
        if (pos >= text.size() || text[pos++] != ':') return false;
        JsonValue member;
        if (!Value(member)) return false;
        value.members.emplace_back(key, member);
        Blanks();
        if (pos < text.size() && text[pos] == ',') {
          ++pos;
          continue;
        }
        if (pos < text.size() && text[pos] == '}') return ++pos, true;
        return false;
      }
    }
    if (c == '[') {
      value.kind = JsonValue::Array;
      ++pos;
      Blanks();
      if (pos < text.size() && text[pos] == ']') return ++pos, true;
      for (;;) {
        JsonValue item;
        if (!Value(item)) return false;
        value.items.push_back(item);
        Blanks();
        if (pos < text.size() && text[pos] == ',') {
          ++pos;
          continue;
        }
        if (pos < text.size() && text[pos] == ']') return ++pos, true;
        return false;
      }
    }
    if (c == '"') {
      value.kind = JsonValue::String;
      return String(value.text);
    }
    if (Literal("true")) return value.kind = JsonValue::Bool, value.boolean = true, true;
    if (Literal("false")) return value.kind = JsonValue::Bool, true;
    if (Literal("null")) return value.kind = JsonValue::Null, true;
    std::size_t start = pos;
    if (pos < text.size() && text[pos] == '-') ++pos;
    // Demanding a digit here ensures that std::stod finds a number to convert.
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
    while (pos < text.size() && ((text[pos] >= '0' && text[pos] <= '9') || text[pos] == '.' || text[pos] == 'e' ||
                                 text[pos] == 'E' || text[pos] == '+' || text[pos] == '-'))
      ++pos;
    value.kind = JsonValue::Number;
    value.number = std::stod(text.substr(start, pos - start));
    return true;
  }
};

}  // namespace

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

// An absent key, or a value that is no object, yields a shared default value, so chained lookups
// need no checks. Of duplicate keys the first wins.
const JsonValue& JsonValue::operator[](const std::string& key) const {
  static const JsonValue missing;
  for (const auto& member : members)
    if (member.first == key) return member.second;
  return missing;
}

bool ParseJson(const std::string& text, JsonValue& value) {
  JsonParser parser{text};
  if (!parser.Value(value)) return false;
  parser.Blanks();
  // Only blanks may follow the value: "{} x" is refused. After a failure the value may be partly
  // filled.
  return parser.pos == text.size();
}

std::vector<Bytes> WriteSequence(const TempFolder& folder, const std::string& base, int count, int width, int height,
                                 int depth) {
  std::vector<Bytes> files;
  for (int k = 0; k < count; ++k) {
    TestPicture picture = MakePicture(width, height, depth, [k, depth](int x, int y) -> std::uint32_t {
      // Stretches three pixels wide that shift with k: in row 0, picture 0 marks x = 0 to 2 and
      // picture 1 marks x = 3 to 5. At 8 bits, picture 1 has 21 + 5 = 26 at x = 3.
      const bool changed = (x / 3 + y) % 4 == k % 4;  // a few stretches a picture
      std::uint32_t base = static_cast<std::uint32_t>(x * 7 + y * 13);
      if (depth == 1) return changed ? (x + k) & 1 : (x + y) & 1;
      if (depth == 24) return changed ? base * 0x010305u + k * 0x404040u : base * 0x030201u;
      return changed ? base + 5 * k : base;
    });
    // Leaves each component a multiple of four, which six bits can express, as FLI palettes need:
    // 0x255BFE becomes 0x2458FC.
    for (std::uint32_t& colour : picture.palette) colour &= 0xFCFCFC;
    char name[32];
    std::snprintf(name, sizeof name, "%03d.PIC", k);
    files.push_back(picture.BmpFile());
    WriteFile(folder / (base + name), files.back());
  }
  return files;
}

// The pictures are always 8 bits deep. Giving --to, 2 for three pictures, ends the range at the
// last one written, so pack does not go on to look for a missing picture and report it.
ToolRun PackSequence(const TempFolder& folder, const char* type, int count, int width, int height,
                     const std::string& packed) {
  WriteSequence(folder, "p", count, width, height, 8);
  return RunDlt({"pack", "--type", type, "--to", std::to_string(count - 1), folder / "p", packed});
}
