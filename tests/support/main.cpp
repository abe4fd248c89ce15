// The main function of every Wine test: googletest's, except that a case
// that skipped (GTEST_SKIP) fails the run. Every case guards a promise, so
// a case that could not set up its fault (the small disk without root) must
// not pass for one that held; it fails with its reason instead.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const int skipped = ::testing::UnitTest::GetInstance()->skipped_test_count();
    if (skipped > 0) {
        std::fprintf(stderr, "FAIL: %d case(s) skipped; every case is required\n", skipped);
        return 1;
    }
    return result;
}
