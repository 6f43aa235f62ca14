/*
 * Puts each failure into one line on standard error. The other functions only build the reason and
 * pass it to SayFileFailure, which alone fixes the line's form.
 */
#include "apps/dlt/file_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void SayFileFailure(const std::string& command, const std::string& file, const std::string& reason) {
  // Standard output may be buffered, so it is flushed first; otherwise report lines printed
  // earlier could appear after the failure they precede.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s: %s\n", command.c_str(), file.c_str(), reason.c_str());
}

void SayCannotOpen(const std::string& command, const std::string& file, int error) {
  // Inputs are opened as regular files only (OpenRegularFile): anything
  // else, such as a named pipe or a device, gives EINVAL.
  SayFileFailure(command, file,
                 std::string("cannot open: ") + (error == EINVAL ? "not a regular file" : std::strerror(error)));
}

// The error number comes as an argument, so the caller must take errno before another call changes
// it.
void SayCannotCreate(const std::string& command, const std::string& file, int error) {
  SayFileFailure(command, file, std::string("cannot create: ") + std::strerror(error));
}

void SayCannotWrite(const std::string& command, const std::string& file, int error) {
  SayFileFailure(command, file, std::string("cannot write: ") + std::strerror(error));
}

void SayNotAnAnimation(const std::string& command, const std::string& file) {
  SayFileFailure(command, file, kNotAnAnimation);
}

void SayFileProblem(const std::string& command, const std::string& file, const FileProblem& problem) {
  SayFileFailure(command, file, "offset " + std::to_string(problem.offset) + ": " + problem.text);
}
