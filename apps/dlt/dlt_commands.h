// The commands of dlt. Each takes the arguments after its name and gives the
// exit status: 0 success, 1 the run failed, 2 a usage error.
#pragma once

#include <string>
#include <vector>

int PackCommand(const std::vector<std::string>& args);
int UnpackCommand(const std::vector<std::string>& args);
int InfoCommand(const std::vector<std::string>& args);
int VerifyCommand(const std::vector<std::string>& args);
int ExportCommand(const std::vector<std::string>& args);
int ThumbnailCommand(const std::vector<std::string>& args);
