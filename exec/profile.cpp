#include "exec/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Settings files are a few hundred bytes; anything far larger is not one of
// ours and is not read into memory.
constexpr std::uintmax_t kLargestProfile = 16u * 1024u * 1024u;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// One line of a settings file as it stands in the text.
struct ProfileLine {
  std::size_t start = 0;       // first byte of the line
  std::size_t contentEnd = 0;  // end of the line without its CR/LF
  std::size_t end = 0;         // past the line's LF (or the text's end)
  enum Kind { Other, Section, Key } kind = Other;
  std::string_view name;   // section name or key, trimmed
  std::string_view value;  // key's value, trimmed
};

std::vector<ProfileLine> SplitProfile(std::string_view text) {
  std::vector<ProfileLine> lines;
  std::size_t pos = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  while (pos < text.size()) {
    ProfileLine line;
    line.start = pos;
    std::size_t lf = text.find('\n', pos);
    line.end = (lf == std::string_view::npos) ? text.size() : lf + 1;
    line.contentEnd = (lf == std::string_view::npos) ? text.size() : lf;
    if (line.contentEnd > line.start && text[line.contentEnd - 1] == '\r') --line.contentEnd;
    std::string_view content = Trim(text.substr(line.start, line.contentEnd - line.start));
    if (!content.empty() && content.front() == '[') {
      std::size_t close = content.rfind(']');
      if (close != std::string_view::npos) {
        line.kind = ProfileLine::Section;
        line.name = Trim(content.substr(1, close - 1));
      }
    } else if (!content.empty() && content.front() != ';') {
      std::size_t eq = content.find('=');
      if (eq != std::string_view::npos) {
        line.kind = ProfileLine::Key;
        line.name = Trim(content.substr(0, eq));
        line.value = Trim(content.substr(eq + 1));
      }
    }
    lines.push_back(line);
    pos = line.end;
  }
  return lines;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

std::string CutToBuffer(std::string_view value, std::size_t bufferLength) {
  if (bufferLength == 0) return std::string();
  return std::string(value.substr(0, bufferLength - 1));
}

// A value that would not read back as written (blanks at either end, or a
// wholly quoted value) is stored inside double quotes.
std::string StoredValue(const std::string& value) {
  bool needsQuotes = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || Unquote(value) != value);
  return needsQuotes ? "\"" + value + "\"" : value;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool ReadWholeFile(const std::filesystem::path& path, std::string& text, bool& exists) {
  std::error_code ec;
  exists = std::filesystem::exists(path, ec);
  text.clear();
  if (!exists) return !ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kLargestProfile) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the text to a fresh file beside `target` and renames it over the
// target, so readers see either the old file or the new one, never a part.
bool ReplaceFileAtomically(const std::filesystem::path& target, const std::string& text, bool targetExists) {
  static unsigned counter = 0;
  std::filesystem::path temp;
  FdCloser file{-1};
  // A name left by an earlier run that was cut short is skipped.
  for (int attempt = 0; attempt < 16 && file.fd < 0; ++attempt) {
    temp = target.parent_path() /
           ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    file.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd < 0 && errno != EEXIST) break;
  }
  if (file.fd < 0) return false;
  bool ok = true;
  struct stat old {};
  if (targetExists && ::stat(target.c_str(), &old) == 0) ok = ::fchmod(file.fd, old.st_mode & 07777) == 0;
  ok = ok && WriteAll(file.fd, text) && ::fsync(file.fd) == 0;
  ok = (::close(file.fd) == 0) && ok;
  file.fd = -1;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; a folder that cannot be synced does not
  // undo a write that has already taken place.
  std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  FdCloser dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
  return true;
}

}  // namespace

std::filesystem::path SettingsFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::filesystem::path(config) / "vork";
  const char* home = std::getenv("HOME");
  std::string homeFolder = home && *home ? home : "";
  if (homeFolder.empty()) {
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) homeFolder = user->pw_dir;
  }
  return std::filesystem::path(homeFolder) / ".config" / "vork";
}

std::filesystem::path ProfilePath(const std::string& fileName) {
  if (fileName.find('/') == std::string::npos) return SettingsFolder() / fileName;
  return std::filesystem::path(fileName);
}

std::string ReadProfileText(std::string_view text, const std::string& section, const std::string& key,
                            const std::string& defaultValue, std::size_t bufferLength) {
  bool inSection = false;
  for (const ProfileLine& line : SplitProfile(text)) {
    if (line.kind == ProfileLine::Section) {
      inSection = SameName(line.name, section);
    } else if (inSection && line.kind == ProfileLine::Key && SameName(line.name, key)) {
      return CutToBuffer(Unquote(line.value), bufferLength);
    }
  }
  return CutToBuffer(defaultValue, bufferLength);
}

std::string UpdateProfileText(std::string_view text, const std::string& section, const std::string& key,
                              const std::string& value) {
  std::vector<ProfileLine> lines = SplitProfile(text);
  std::size_t firstLf = text.find('\n');
  std::string eol = (firstLf != std::string_view::npos && firstLf > 0 && text[firstLf - 1] == '\r') ? "\r\n" : "\n";
  std::string stored = StoredValue(value);

  bool inSection = false;
  bool inFirstSection = false;
  bool sectionFound = false;
  std::size_t insertAt = 0;  // past the last non-blank line of the first matching section
  for (const ProfileLine& line : lines) {
    if (line.kind == ProfileLine::Section) {
      inSection = SameName(line.name, section);
      inFirstSection = inSection && !sectionFound;
      if (inFirstSection) {
        sectionFound = true;
        insertAt = line.end;
      }
      continue;
    }
    if (!inSection) continue;
    if (line.kind == ProfileLine::Key && SameName(line.name, key)) {
      // Replace the value in place, keeping the key's spelling and the line end.
      std::string result(text.substr(0, line.start));
      result += line.name;
      result += '=';
      result += stored;
      result += text.substr(line.contentEnd);
      return result;
    }
    if (inFirstSection && !Trim(text.substr(line.start, line.contentEnd - line.start)).empty()) insertAt = line.end;
  }

  std::string newLine = key + "=" + stored + eol;
  if (sectionFound) {
    std::string result(text.substr(0, insertAt));
    if (!result.empty() && result.back() != '\n') result += eol;
    result += newLine;
    result += text.substr(insertAt);
    return result;
  }
  std::string result(text);
  if (!lines.empty()) {
    if (result.back() != '\n') result += eol;
    const ProfileLine& last = lines.back();
    // A blank line between the last section and the new one.
    if (!Trim(text.substr(last.start, last.contentEnd - last.start)).empty()) result += eol;
  }
  result += "[" + section + "]" + eol + newLine;
  return result;
}

std::string GetProfileString(const std::string& fileName, const std::string& section, const std::string& key,
                             const std::string& defaultValue, std::size_t bufferLength) {
  std::string text;
  bool exists = false;
  if (!ReadWholeFile(ProfilePath(fileName), text, exists) || !exists) return CutToBuffer(defaultValue, bufferLength);
  return ReadProfileText(text, section, key, defaultValue, bufferLength);
}

bool WriteProfileString(const std::string& fileName, const std::string& section, const std::string& key,
                        const std::string& value) {
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (section.find(']') != std::string::npos) return false;
  std::string_view trimmedKey = Trim(key);
  if (trimmedKey.empty() || key.find('=') != std::string::npos || trimmedKey.front() == '[' ||
      trimmedKey.front() == ';')
    return false;

  std::filesystem::path path = ProfilePath(fileName);
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    // Write through a link to the file it names, keeping the link.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    path = resolved;
  }
  if (!path.parent_path().empty()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return false;
  }
  std::string text;
  bool exists = false;
  if (!ReadWholeFile(path, text, exists)) return false;
  return ReplaceFileAtomically(path, UpdateProfileText(text, section, std::string(trimmedKey), value), exists);
}
