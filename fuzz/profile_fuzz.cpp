// Settings files come from outside (written by the renderer, by hand, or on
// Windows): read and update any text, and check that a stored value reads
// back as it was stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exec/profile.h"

namespace {

// Takes a length byte and that many bytes from the front of the input.
std::string TakeField(const std::uint8_t*& data, std::size_t& size) {
  if (size == 0) return std::string();
  std::size_t length = data[0] % 16;
  ++data;
  --size;
  if (length > size) length = size;
  std::string field(reinterpret_cast<const char*>(data), length);
  data += length;
  size -= length;
  return field;
}

bool IsPlainName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string section = TakeField(data, size);
  std::string key = TakeField(data, size);
  std::string value = TakeField(data, size);
  std::string text(reinterpret_cast<const char*>(data), size);

  std::string read = ReadProfileText(text, section, key, "default", 64);
  if (read.size() > 63) std::abort();
  std::string updated = UpdateProfileText(text, section, key, value);

  bool storable = IsPlainName(section) && IsPlainName(key) && value.find_first_of("\r\n") == std::string::npos;
  if (storable && ReadProfileText(updated, section, key, "", value.size() + 1) != value) std::abort();
  return 0;
}
