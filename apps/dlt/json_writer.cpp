/*
 * Builds JSON text by appending to one string, with commas placed from a small state: a flag for
 * each open level and one for a key that awaits its value. Keys and values pass through
 * BeforeValue, which reads and updates that state. Begin calls push a level and end calls pop it,
 * so they must be paired and nested by the caller.
 */
#include "apps/dlt/json_writer.h"

#include <cstdio>

namespace {

// Separates a value from the one before it in the same level.
void BeforeValue(JsonWriter& json) {
  // The comma, if one was due, went in before the key. In {"a":1,"b":2} the key "b" adds it and
  // the 2 adds nothing.
  if (json.afterKey) {
    json.afterKey = false;
    return;
  }
  // A value outside any object or array has no neighbours to be separated from.
  if (json.firstInLevel.empty()) return;
  if (!json.firstInLevel.back()) json.out += ',';
  json.firstInLevel.back() = false;
}

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  std::uint32_t code = 0;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
  if (c >= 0xC2 && c <= 0xDF)
    length = 2, code = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF)
    length = 3, code = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4)
    length = 4, code = c & 0x07;
  else
    return 0;
  // A sequence cut off by the end of the text counts as invalid.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    code = code << 6 | (next & 0x3F);
  }
  // Refuse overlong forms, surrogates and values past U+10FFFF.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char escaped[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c >= 0x80) {
      std::size_t length = Utf8Length(text, i);
      if (length == 0) {
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        out += escaped;
      } else {
        out.append(text.substr(i, length));
        i += length;
        // i is already past the whole sequence; the ++i below would skip a character.
        continue;
      }
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
  return out;
}

void JsonBeginObject(JsonWriter& json) {
  BeforeValue(json);
  json.out += '{';
  json.firstInLevel.push_back(true);
}

void JsonEndObject(JsonWriter& json) {
  json.out += '}';
  // The outer level's flag was cleared when this object opened, so a following sibling gets its
  // comma.
  json.firstInLevel.pop_back();
}

void JsonBeginArray(JsonWriter& json) {
  BeforeValue(json);
  json.out += '[';
  json.firstInLevel.push_back(true);
}

void JsonEndArray(JsonWriter& json) {
  json.out += ']';
  json.firstInLevel.pop_back();
}

void JsonKey(JsonWriter& json, std::string_view key) {
  BeforeValue(json);
  json.out += JsonQuote(key);
  json.out += ':';
  json.afterKey = true;
}

void JsonString(JsonWriter& json, std::string_view text) {
  BeforeValue(json);
  json.out += JsonQuote(text);
}

void JsonNumber(JsonWriter& json, std::int64_t value) {
  BeforeValue(json);
  json.out += std::to_string(value);
}

void JsonBool(JsonWriter& json, bool value) {
  BeforeValue(json);
  json.out += value ? "true" : "false";
}
