// Profile strings: the settings files KXDELTA.INI and vork.ini, read and
// written with the semantics the programs were designed for.
//
// How the INI quirks behave (the same for reading and for the text helpers):
// - Section and key names compare without regard to ASCII case.
// - Spaces and tabs around a section name, a key and a value are dropped, so
//   "Base = /opt/vork " reads as "/opt/vork".
// - A value wholly enclosed in one matching pair of double or single quotes
//   loses that pair ("\"a b\"" reads as "a b"); other quotes stay.
// - Lines may end in LF or CRLF (files written on Windows); a UTF-8 byte
//   order mark at the start of the file is skipped.
// - A line whose first non-blank character is ';' is a comment. Text after a
//   value is part of the value: there are no trailing comments.
// - The first section of a name and the first key of a name in it count.
// - Lines without '=' are kept but never match a key.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// The folder of the settings files: $XDG_CONFIG_HOME/vork, or ~/.config/vork
// when XDG_CONFIG_HOME is unset or empty.
std::filesystem::path SettingsFolder();

// Where a settings file name leads: a bare file name ("KXDELTA.INI") lies in
// SettingsFolder(); a name with a folder part is taken as it is.
std::filesystem::path ProfilePath(const std::string& fileName);

// Reads one value. Gives the default when the file, the section or the key
// is missing. The result is cut to bufferLength - 1 characters, as the
// caller's buffer of bufferLength bytes would hold it (0 gives "").
std::string GetProfileString(const std::string& fileName, const std::string& section, const std::string& key,
                             const std::string& defaultValue, std::size_t bufferLength);

// Stores one value and keeps every other line, comment and key of the file as
// it was. Creates the folder, the file, the section and the key as needed,
// and replaces the file atomically (a temporary file beside it, then rename).
// Gives false when the file cannot be written, and refuses (false) a
// section, key or value holding a line break, a key holding '=' or starting
// with '[' or ';', and a section holding ']', since they would not read back.
bool WriteProfileString(const std::string& fileName, const std::string& section, const std::string& key,
                        const std::string& value);

// The same on the text of a settings file, without the file system; the file
// calls above use these.
std::string ReadProfileText(std::string_view text, const std::string& section, const std::string& key,
                            const std::string& defaultValue, std::size_t bufferLength);
// Gives the text with the value stored; new lines take the line ending the
// text already uses (CRLF when its first line ends so, else LF).
std::string UpdateProfileText(std::string_view text, const std::string& section, const std::string& key,
                              const std::string& value);
