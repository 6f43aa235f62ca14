// A fresh folder under the build's test folder, removed when it goes out of
// scope. Named by the process and a count only: folders made in one test (a
// run's capture folder inside the test's own, one per case of a table) never
// meet, and no word of a test's name turns up in the paths that the messages
// a test compares carry.
#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

class TempFolder {
 public:
  TempFolder() {
    const std::string name = "tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++);
#ifdef VORK_TEST_TMP
    path_ = std::filesystem::path(VORK_TEST_TMP) / name;
#else
    path_ = std::filesystem::temp_directory_path() / name;
#endif
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The path of `name` in the folder, as a string for argument lists.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  static inline std::atomic<int> counter_{0};
  std::filesystem::path path_;
};

// A short fresh folder straight under /tmp, removed when it goes out of
// scope: a local socket's path must stay under 108 bytes. The path is empty
// when no folder could be made.
class ShortTempFolder {
 public:
  ShortTempFolder() {
    char name[] = "/tmp/vork-XXXXXX";
    if (::mkdtemp(name)) path_ = name;
  }
  ~ShortTempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ShortTempFolder(const ShortTempFolder&) = delete;
  ShortTempFolder& operator=(const ShortTempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  const char* c_str() const { return path_.c_str(); }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};
