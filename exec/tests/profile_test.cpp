/*
 * Tests reading and writing of INI-style settings on two levels: functions that work on the file's
 * text as a string, driven by tables of cases, and functions that work on the file itself. The
 * file tests use a fixture that points XDG_CONFIG_HOME at a temporary folder, so the user's own
 * settings are not touched. They compare the bytes on disk after a write, and check that a refused
 * or failed write leaves the old content and no extra file behind.
 */
#include "exec/profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/temp_folder.h"

namespace {

// Reads in binary mode, so that CRLF line ends are compared byte for byte.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  // The unnamed stream closes at the end of this statement, so the text is written out when the
  // function returns.
  std::ofstream(path, std::ios::binary) << text;
}

// One lookup of `key` in `section`. `bufferLength` counts a terminating zero as a C buffer would,
// so at most bufferLength - 1 characters come back: "abcdef" with 4 gives "abc", and both 1 and 0
// give an empty string.
struct ReadCase {
  const char* what;
  const char* text;
  const char* section;
  const char* key;
  std::size_t bufferLength;
  const char* expected;  // with default "DEF"
};

// A length of 260 is more than these values need; the rows with 4, 3, 1 and 0 are the ones that
// test the cut.
const ReadCase kReadCases[] = {
    {"plain", "[DeltaConv]\nLastPic=pic0001.bmp\n", "DeltaConv", "LastPic", 260, "pic0001.bmp"},
    {"names ignore case", "[deltaconv]\nLASTPIC=x\n", "DeltaConv", "LastPic", 260, "x"},
    {"blanks around = dropped", "[Paths]\n  Base \t=  /opt/vork  \n", "Paths", "Base", 260, "/opt/vork"},
    {"blanks in section header", "[ Paths ]\nBase=b\n", "Paths", "Base", 260, "b"},
    {"CRLF line ends", "[Paths]\r\nBase=C:\\vork\r\nOther=1\r\n", "Paths", "Base", 260, "C:\\vork"},
    {"double quotes removed", "[S]\nK=\" spaced \"\n", "S", "K", 260, " spaced "},
    {"single quotes removed", "[S]\nK='a b'\n", "S", "K", 260, "a b"},
    {"unmatched quotes kept", "[S]\nK=\"a b'\n", "S", "K", 260, "\"a b'"},
    {"inner quotes kept", "[S]\nK=a \"b\" c\n", "S", "K", 260, "a \"b\" c"},
    {"text after value is value", "[S]\nK=1 ; note\n", "S", "K", 260, "1 ; note"},
    {"empty value is not default", "[S]\nK=\n", "S", "K", 260, ""},
    {"missing key gives default", "[S]\nOther=1\n", "S", "K", 260, "DEF"},
    {"missing section gives default", "[T]\nK=1\n", "S", "K", 260, "DEF"},
    {"key of another section not taken", "[T]\nK=1\n[S]\nJ=2\n", "S", "K", 260, "DEF"},
    {"comment line is no key", "[S]\n;K=1\n  ; K=2\n", "S", "K", 260, "DEF"},
    {"line without = is no key", "[S]\nK\n", "S", "K", 260, "DEF"},
    {"value cut to buffer - 1", "[S]\nK=abcdef\n", "S", "K", 4, "abc"},
    {"default cut to buffer - 1", "[S]\n", "S", "K", 3, "DE"},
    {"buffer of one byte", "[S]\nK=abc\n", "S", "K", 1, ""},
    {"buffer of none", "[S]\nK=abc\n", "S", "K", 0, ""},
    {"byte order mark skipped", "\xEF\xBB\xBF[S]\nK=1\n", "S", "K", 260, "1"},
    {"first key of a name counts", "[S]\nK=1\nK=2\n", "S", "K", 260, "1"},
    {"repeated section searched too", "[S]\nA=1\n[T]\n[S]\nK=2\n", "S", "K", 260, "2"},
    {"last line without line end", "[S]\nK=last", "S", "K", 260, "last"},
    {"value holds =", "[S]\nK=a=b\n", "S", "K", 260, "a=b"},
    {"key before any section not in one", "K=1\n[S]\n", "S", "K", 260, "DEF"},
    {"unterminated header is no section", "[S\nK=1\n", "S", "K", 260, "DEF"},
};

TEST(ProfileText, ReadsWithProfileSemantics) {
  for (const ReadCase& c : kReadCases)
    EXPECT_EQ(ReadProfileText(c.text, c.section, c.key, "DEF", c.bufferLength), c.expected) << c.what;
}

// One write. The whole resulting text is compared, so a row also catches a change outside the
// key's own line.
struct UpdateCase {
  const char* what;
  const char* text;
  const char* section;
  const char* key;
  const char* value;
  const char* expected;
};

// A replaced line is written anew as key=value: "LastDelta = old.dlt ; x" loses its blanks and the
// text after the value, which counts as part of the value, but keeps the file's spelling of the
// key even when the caller writes "lastdelta". A new key goes before the blank lines that end its
// section.
const UpdateCase kUpdateCases[] = {
    {"empty file", "", "DeltaConv", "LastDelta", "a.dlt", "[DeltaConv]\nLastDelta=a.dlt\n"},
    {"replaces in place, keeps the rest",
     "; settings\n[DeltaConv]\nGo = YES\n; hand-over\nLastDelta = old.dlt ; x\nFormat=%04d\n", "deltaconv", "lastdelta",
     "new.dlt", "; settings\n[DeltaConv]\nGo = YES\n; hand-over\nLastDelta=new.dlt\nFormat=%04d\n"},
    {"new key after the section's last line", "[DeltaConv]\nGo=YES\n\n[DavorIvez]\nFileType=1\n", "DeltaConv",
     "LastDelta", "x", "[DeltaConv]\nGo=YES\nLastDelta=x\n\n[DavorIvez]\nFileType=1\n"},
    {"new key in a section at the end without line end", "[S]\nA=1", "S", "B", "2", "[S]\nA=1\nB=2\n"},
    {"new section after a blank line", "[S]\nA=1\n", "T", "B", "2", "[S]\nA=1\n\n[T]\nB=2\n"},
    {"CRLF file stays CRLF", "[S]\r\nA=1\r\n", "S", "B", "2", "[S]\r\nA=1\r\nB=2\r\n"},
    {"CRLF kept on replaced line", "[S]\r\nA=1\r\n", "S", "A", "2", "[S]\r\nA=2\r\n"},
    {"blanks at the ends are quoted", "", "S", "K", " a ", "[S]\nK=\" a \"\n"},
    {"a quoted value is quoted again", "", "S", "K", "'q'", "[S]\nK=\"'q'\"\n"},
    {"only the first of two sections gets a new key", "[S]\nA=1\n[T]\n[S]\nB=2\n", "S", "C", "3",
     "[S]\nA=1\nC=3\n[T]\n[S]\nB=2\n"},
};

TEST(ProfileText, UpdatesKeepEverythingElse) {
  for (const UpdateCase& c : kUpdateCases)
    EXPECT_EQ(UpdateProfileText(c.text, c.section, c.key, c.value), c.expected) << c.what;
}

TEST(ProfileText, WrittenValuesReadBack) {
  const char* values[] = {"", "plain", " lead", "trail ", "\"both\"", "'single'", "a=b", "; x"};
  for (const char* value : values) {
    // Values with blanks or quotes at both ends survive the round trip because writing puts a pair
    // of quotes around them and reading takes just one pair off.
    std::string text = UpdateProfileText("[S]\nK=old\n", "S", "K", value);
    EXPECT_EQ(ReadProfileText(text, "S", "K", "DEF", 260), value) << text;
  }
}

// The order of the members matters: `config` and `ini` take their paths from `folder`, and on the
// way out `config` is destroyed before the folder it names. `ini` is only a path; a test that
// needs the file creates it.
class ProfileFile : public ::testing::Test {
 protected:
  TempFolder folder;
  ScopedEnv config{"XDG_CONFIG_HOME", folder.path().c_str()};
  std::filesystem::path ini = folder.path() / "vork" / "KXDELTA.INI";
};

TEST_F(ProfileFile, SettingsFolderFollowsXdgConfigHome) {
  EXPECT_EQ(SettingsFolder(), folder.path() / "vork");
  EXPECT_EQ(ProfilePath("KXDELTA.INI"), ini);
  // An absolute path is taken as it is and not placed in the settings folder.
  EXPECT_EQ(ProfilePath("/etc/x.ini"), std::filesystem::path("/etc/x.ini"));
  {
    ScopedEnv empty("XDG_CONFIG_HOME", "");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(SettingsFolder(), std::filesystem::path("/home/someone/.config/vork"));
  }
  {
    // A relative XDG_CONFIG_HOME is not valid and is ignored.
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(SettingsFolder(), std::filesystem::path("/home/someone/.config/vork"));
  }
}

TEST_F(ProfileFile, MissingFileGivesDefault) {
  EXPECT_EQ(GetProfileString("KXDELTA.INI", "DeltaConv", "Go", "NO", 10), "NO");
  // Reading a setting must not create the file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(ini));
}

TEST_F(ProfileFile, WriteCreatesFolderFileAndSection) {
  ASSERT_TRUE(WriteProfileString("KXDELTA.INI", "DeltaConv", "LastDelta", "/tmp/a.dlt"));
  EXPECT_EQ(ReadFile(ini), "[DeltaConv]\nLastDelta=/tmp/a.dlt\n");
  EXPECT_EQ(GetProfileString("KXDELTA.INI", "deltaconv", "LASTDELTA", "", 260), "/tmp/a.dlt");
}

TEST_F(ProfileFile, WriteKeepsCommentsAndLeavesNoTemporaryFile) {
  std::filesystem::create_directories(ini.parent_path());
  // Holds what a rewrite could lose: CRLF line ends, comments and a second section.
  const std::string before =
      "; written by the renderer\r\n[DeltaConv]\r\nLastPic=C:\\pics\\a0001.bmp\r\nGo=YES\r\n"
      "\r\n[DavorIvez]\r\n; the player's\r\nFileType=2\r\n";
  WriteFile(ini, before);
  ::chmod(ini.c_str(), 0640);
  ASSERT_TRUE(WriteProfileString("KXDELTA.INI", "DeltaConv", "Go", "NO"));
  ASSERT_TRUE(WriteProfileString("KXDELTA.INI", "DavorIvez", "CurrentDir", "/data"));
  EXPECT_EQ(ReadFile(ini),
            "; written by the renderer\r\n[DeltaConv]\r\nLastPic=C:\\pics\\a0001.bmp\r\nGo=NO\r\n"
            "\r\n[DavorIvez]\r\n; the player's\r\nFileType=2\r\nCurrentDir=/data\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(ini.c_str(), &info), 0);
  // The mode set above has to survive both writes; a replacement file with default permissions
  // would fail here.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ini.parent_path())) {
    (void)entry;
    ++entries;
  }
  // A temporary file left by either write would raise the count above 1.
  EXPECT_EQ(entries, 1);
}

TEST_F(ProfileFile, RefusedWritesLeaveTheFileAsItWas) {
  ASSERT_TRUE(WriteProfileString("KXDELTA.INI", "S", "K", "1"));
  const std::string before = ReadFile(ini);
  // These strings would change how the file is read back: a line end in the value starts a new
  // line, "=" in the key moves the split between key and value, "[" at its start looks like a
  // header, and "]" in the section name ends the header early.
  EXPECT_FALSE(WriteProfileString("KXDELTA.INI", "S", "K", "two\nlines"));
  EXPECT_FALSE(WriteProfileString("KXDELTA.INI", "S", "K=J", "1"));
  EXPECT_FALSE(WriteProfileString("KXDELTA.INI", "S", "[K", "1"));
  EXPECT_FALSE(WriteProfileString("KXDELTA.INI", "S", "", "1"));
  EXPECT_FALSE(WriteProfileString("KXDELTA.INI", "S]", "K", "1"));
  EXPECT_EQ(ReadFile(ini), before);
}

// Names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Folder iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ProfileFile, WriteThatFailsPartWayLeavesTheFileAndNoTemporaryFile) {
  std::filesystem::create_directories(ini.parent_path());
  const std::string before = "[S]\nA=1\n";
  WriteFile(ini, before);
  // In a child whose files may not grow past 16 bytes, the temporary file
  // takes the head of the new text and then refuses the rest.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Sets the hard limit as well as the soft one. An ordinary process cannot raise it again,
    // which is why this happens in a child and not in the test process.
    const rlimit limit{16, 16};
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG and does not end the child.
    // The new text would take 75 bytes (8 old ones, "B=", 64 x's and a line end), well over 16.
    const bool written =
        ::setrlimit(RLIMIT_FSIZE, &limit) == 0 && WriteProfileString("KXDELTA.INI", "S", "B", std::string(64, 'x'));
    ::_exit(written ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  // The child ends with 1 when the write claimed success.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write that could not be completed did not fail";
  EXPECT_EQ(ReadFile(ini), before);
  EXPECT_EQ(FolderEntries(ini.parent_path()), std::vector<std::string>{"KXDELTA.INI"});
}

TEST_F(ProfileFile, UnwritableFolderFailsWithoutDamage) {
  // The settings folder is a plain file: nothing can be created inside it.
  WriteFile(folder.path() / "vork", "not a folder");
  EXPECT_FALSE(WriteProfileString("KXDELTA.INI", "S", "K", "1"));
  EXPECT_EQ(ReadFile(folder.path() / "vork"), "not a folder");
  // Reading gives the default, too, when the path leads through a plain file.
  EXPECT_EQ(GetProfileString("KXDELTA.INI", "S", "K", "DEF", 260), "DEF");
}

TEST_F(ProfileFile, WriteThroughALinkKeepsTheLink) {
  std::filesystem::create_directories(ini.parent_path());
  std::filesystem::path real = folder.path() / "real.ini";
  WriteFile(real, "[S]\nA=1\n");
  std::filesystem::create_symlink(real, ini);
  ASSERT_TRUE(WriteProfileString("KXDELTA.INI", "S", "B", "2"));
  // Renaming a new file onto `ini` would replace the link itself, so the write has to go to the
  // link's target.
  EXPECT_TRUE(std::filesystem::is_symlink(ini));
  EXPECT_EQ(ReadFile(real), "[S]\nA=1\nB=2\n");
}

}  // namespace
