#pragma once
// How a test program ends, so that CTest tells a skip from a pass.
#include <gtest/gtest.h>

namespace tally::test {

// The exit status CTest reads as "skipped" (SKIP_RETURN_CODE in
// tests/CMakeLists.txt).
inline constexpr int kSkippedStatus = 77;

// RUN_ALL_TESTS(), except that a run in which nothing failed but a case was
// skipped ends with kSkippedStatus: GoogleTest exits 0 then, which would read
// as a pass. A failure still fails, skips or not.
inline int run_all_tests()
{
    const int status = RUN_ALL_TESTS();
    if (status == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0) return kSkippedStatus;
    return status;
}

} // namespace tally::test
