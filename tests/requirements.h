// What a test needs from outside its own code: a sample file of
// tests/samples/, a peer program (ffmpeg, netpbm, ImageMagick, ...) or a
// device. Under the test command (tools/run-tests sets VORK_REQUIRE_ALL=1)
// a missing requirement fails the test, so a run cannot pass while it tested
// less than it claims; a test program run by hand skips the test instead,
// with the reason. A peer program that is there but fails on a file is not a
// missing requirement: check its result with ASSERT_*, which always fails.
//
//   REQUIRE_OR_SKIP(std::filesystem::exists(file)) << "no sample " << file;
//   REQUIRE_OR_SKIP(FfmpegAvailable()) << "ffmpeg is not installed";
//
// Like GTEST_SKIP, it returns from the function it is used in, which must
// return void (a test body, SetUp or a void helper).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace test_requirements {

// Whether every requirement must be met: VORK_REQUIRE_ALL set to anything
// but "" or "0".
inline bool AllRequired() {
  const char* value = std::getenv("VORK_REQUIRE_ALL");
  return value && *value && std::strcmp(value, "0") != 0;
}

inline ::testing::TestPartResult::Type MissingResult() {
  return AllRequired() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

inline std::string MissingHeading(const char* condition) {
  return std::string(AllRequired() ? "Required under the test command but missing: "
                                   : "Skipped, a requirement is missing: ") +
         condition;
}

}  // namespace test_requirements

#define REQUIRE_OR_SKIP(condition)                                                                        \
  GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                                           \
  if (condition)                                                                                          \
    ;                                                                                                     \
  else                                                                                                    \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__, ::test_requirements::MissingHeading(#condition).c_str(), \
                             ::test_requirements::MissingResult())
