// A GoogleTest program for the launcher's own check (check_test_job.py), which runs one test at a
// time with --gtest_filter: two cut the run short (under Wine both end with exit code 0), two end it
// normally in ways that must not look cut short.

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

volatile bool gKeepRecursing = true;

// Each frame keeps a buffer the compiler cannot drop, so the recursion runs the stack out.
int RecurseUntilTheStackEnds(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    return gKeepRecursing ? RecurseUntilTheStackEnds(depth + 1) + frame[0] : frame[0];
}

TEST(TestJobSubject, RunsOutOfStack) { EXPECT_NE(RecurseUntilTheStackEnds(0), 0); }

TEST(TestJobSubject, ExitsMidwayWithZero) { std::exit(0); }

TEST(TestJobSubject, Skips) { GTEST_SKIP() << "a skipped test still finishes its run"; }

// The death test's child is this program again; it must not count as the run that did not finish.
TEST(TestJobSubjectDeathTest, ChildExitsWithZero) { EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), ""); }

}  // namespace
