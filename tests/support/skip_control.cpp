// The control of support/main.cpp: a case that skips must fail its test, so
// that a run that could not set up a fault never passes for one that held.
#include <gtest/gtest.h>

namespace {

TEST(SkipControl, PassingCase)
{
    SUCCEED();
}

TEST(SkipControl, SkippedCase)
{
    GTEST_SKIP() << "a fault this run could not set up";
}

}  // namespace
