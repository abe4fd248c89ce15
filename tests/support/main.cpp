// The main function of every Wine test: googletest's own, except that a run
// in which nothing failed but a case was skipped (GTEST_SKIP: a fault it
// could not set up, such as the small disk) ends with VORN_SKIP_EXIT_CODE,
// which ctest reports as skipped (SKIP_RETURN_CODE) rather than passed.
#include <gtest/gtest.h>

#ifndef VORN_SKIP_EXIT_CODE
#error "VORN_SKIP_EXIT_CODE (the Wine tests' SKIP_RETURN_CODE) must be defined by the build"
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return VORN_SKIP_EXIT_CODE;
    return result;
}
