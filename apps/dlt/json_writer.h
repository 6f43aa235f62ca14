// A small JSON writer for `dlt info --json`: objects, arrays, strings,
// integers and booleans, written in order into one string. Strings are
// escaped; bytes that are not valid UTF-8 (a damaged chunk identifier, say)
// are written as \u00XX so the output always parses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct JsonWriter {
  std::string out;
  std::vector<bool> firstInLevel;  // one entry per open object or array
  bool afterKey = false;
};

void JsonBeginObject(JsonWriter& json);
void JsonEndObject(JsonWriter& json);
void JsonBeginArray(JsonWriter& json);
void JsonEndArray(JsonWriter& json);
void JsonKey(JsonWriter& json, std::string_view key);
void JsonString(JsonWriter& json, std::string_view text);
void JsonNumber(JsonWriter& json, std::int64_t value);
void JsonBool(JsonWriter& json, bool value);

// Shorthands for one member of the open object.
inline void JsonMember(JsonWriter& json, std::string_view key, std::string_view text) {
  JsonKey(json, key);
  JsonString(json, text);
}
inline void JsonMember(JsonWriter& json, std::string_view key, const char* text) {
  JsonMember(json, key, std::string_view(text));
}
inline void JsonMember(JsonWriter& json, std::string_view key, std::int64_t value) {
  JsonKey(json, key);
  JsonNumber(json, value);
}
inline void JsonMemberBool(JsonWriter& json, std::string_view key, bool value) {
  JsonKey(json, key);
  JsonBool(json, value);
}

// The text as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view text);
