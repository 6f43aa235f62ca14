// The levels of the readers' vector forms as the parameter of a test: each
// level's cases are named after it ("Levels/PcxForms.DecodeHandMadeRuns/avx2"),
// so the test log names the forms it ran.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "resio/reader_kernels.h"

inline void PrintTo(const ReaderKernels& level, std::ostream* out) { *out << level.name; }

namespace picture_test {

class KernelLevelTest : public testing::TestWithParam<ReaderKernels> {};

inline std::string KernelLevelName(const testing::TestParamInfo<ReaderKernels>& info) { return info.param.name; }

}  // namespace picture_test

// Runs the TEST_P cases of `suite` (a KernelLevelTest) at every level this
// processor runs.
#define VORK_AT_EVERY_KERNEL_LEVEL(suite) \
  INSTANTIATE_TEST_SUITE_P(Levels, suite, testing::ValuesIn(RunnableReaderKernels()), picture_test::KernelLevelName)
