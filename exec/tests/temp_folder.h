// A fresh folder per test under the build's test folder, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

// Gives a test its own folder and temporary environment settings, each undone by a destructor, so
// an early return from the test still restores them.
class TempFolder {
 public:
  TempFolder() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test ? test->test_suite_name() : "suite") + "." +
                       (test ? test->name() : "test") + "." + std::to_string(::getpid());
    // Parameterized tests have slashes in their names: "Sizes/Fit.Works/0" becomes
    // "Sizes_Fit.Works_0", one folder level that the destructor removes whole.
    for (char& c : name)
      if (c == '/') c = '_';
#ifdef VORK_TEST_TMP
    path_ = std::filesystem::path(VORK_TEST_TMP) / name;
#else
    path_ = std::filesystem::temp_directory_path() / name;
#endif
    // A second object alive in the same test gets the same path and would empty the first one's
    // folder here.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which in a destructor would end
    // the program.
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      // Tells a variable set to an empty string from an unset one.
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
