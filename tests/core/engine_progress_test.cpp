/*
 * Tests EngineProgress, which takes each engine text through OnMessage. From the texts it counts
 * progress, times the calculation, records a failure and answers whether the engine may go on. The
 * fixture shares a break flag and a fake clock with it, so time moves only by Advance. The
 * calculation is timed from the second text to the first total text, from which the display
 * stopwatch runs. CallbackBinding hands the engine a plain callback that reaches one
 * EngineProgress at a time.
 */
#include "korvex/engine_progress.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "fake_clock.h"
#include "korvex/run_frontend.h"

namespace korvex {
namespace {

class EngineProgressTest : public ::testing::Test {
protected:
    std::atomic<bool> break_requested_{false};
    FakeClock clock_;
    EngineProgress progress_{break_requested_, clock_};
};

TEST_F(EngineProgressTest, CalculationRunsFromTheSecondTextToTheTotalText)
{
    progress_.OnMessage("Number of cores reset from 8 to 6\n");
    // Advance's first argument is in nanoseconds: the 1234567000 below become the 1234567 µs
    // measured.
    clock_.Advance(5000000000, 5000);  // before the second text: not timed
    progress_.OnMessage(".\n");
    clock_.Advance(1234567000, 1235);
    progress_.OnMessage("sqrt    ");
    EXPECT_EQ(progress_.CalcTimeUs(), 0);
    progress_.OnMessage("total   cputime =  1.234  wallclock =  1.235\n");
    EXPECT_EQ(progress_.CalcTimeUs(), 1234567);

    // The display stopwatch starts at the total text: 250000000 more give 250000 µs.
    clock_.Advance(250000000, 250);
    EXPECT_EQ(progress_.DisplayStopwatch().ReadMicroseconds(), 250000);
}

TEST_F(EngineProgressTest, TotalTextNeedsThreeBlanks)
{
    progress_.OnMessage(".\n");
    progress_.OnMessage(".\n");
    clock_.Advance(1000000, 1);
    // A single blank or a capital T does not make a total text, so the time stays 0.
    progress_.OnMessage("total cputime = 1.0\n");
    progress_.OnMessage("Total   cputime = 1.0\n");
    EXPECT_EQ(progress_.CalcTimeUs(), 0);
}

TEST_F(EngineProgressTest, CountMovesOneStepThenThreeFromThe48thText)
{
    // Traced: 47 texts give 47, the 48th adds 3 to reach 50 and the 49th reaches 53. 30 more reach
    // 143, past kProgressMaximum, while Position stops at the maximum.
    for (int i = 1; i <= 47; ++i) progress_.OnMessage(".\n");
    EXPECT_EQ(progress_.Count(), 47);
    progress_.OnMessage(".\n");
    EXPECT_EQ(progress_.Count(), 50);
    progress_.OnMessage(".\n");
    EXPECT_EQ(progress_.Count(), 53);
    for (int i = 0; i < 30; ++i) progress_.OnMessage(".\n");
    EXPECT_GT(progress_.Count(), kProgressMaximum);
    EXPECT_EQ(progress_.Position(), kProgressMaximum);
}

TEST_F(EngineProgressTest, AnswersZeroForEveryTextAfterBreak)
{
    EXPECT_EQ(progress_.OnMessage(".\n"), 1);
    break_requested_ = true;
    // After the break every text, exit included, is answered 0 but still counted.
    EXPECT_EQ(progress_.OnMessage(".\n"), 0);
    EXPECT_EQ(progress_.OnMessage("exit"), 0);
    EXPECT_EQ(progress_.Count(), 3);
}

TEST_F(EngineProgressTest, CountIsExactUnderConcurrentTexts)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < kPerThread; ++i) progress_.OnMessage(".\n");
        });
    for (auto& t : threads) t.join();
    // 2000 texts give 47 + (2000 - 47) × 3 = 5906, reached only if no concurrent step is lost.
    EXPECT_EQ(progress_.Count(), 47 + (kThreads * kPerThread - 47) * 3);
}

TEST_F(EngineProgressTest, BindingRoutesTheEnginesCallback)
{
    {
        CallbackBinding binding(progress_);
        const progress_callback callback = binding.Function();
        EXPECT_EQ(callback(".\n"), 1);
        EXPECT_EQ(progress_.Count(), 1);

        std::atomic<bool> other_break{false};
        EngineProgress other(other_break, clock_);
        // Only one binding may exist at a time: a second, even for another EngineProgress, throws
        // std::logic_error.
        EXPECT_THROW(CallbackBinding second(other), std::logic_error);
    }
    // Once the first binding is gone a new one works, and the count goes on from 1 to 2.
    CallbackBinding again(progress_);
    EXPECT_EQ(again.Function()(".\n"), 1);
    EXPECT_EQ(progress_.Count(), 2);
}

struct FailureCase {
    const char* text;
    int error;
    const char* told;
};

class EngineFailureTest : public EngineProgressTest, public ::testing::WithParamInterface<FailureCase> {};

// The engine's failure text arrives with errno holding the reason.
TEST_P(EngineFailureTest, FailureTextAndErrnoBecomeOneLine)
{
    progress_.OnMessage(".\n");
    // errno is set just before the failure text and cleared before exit, so the reason must be
    // taken when the failure text arrives.
    errno = GetParam().error;
    progress_.OnMessage(GetParam().text);
    errno = 0;
    progress_.OnMessage("exit");
    EXPECT_EQ(progress_.Failure(), GetParam().told);
}

// With errno 0 the line carries no reason; a bare "***" is not a failure text and leaves Failure
// empty.
INSTANTIATE_TEST_SUITE_P(
    EngineTexts, EngineFailureTest,
    ::testing::Values(
        FailureCase{"**** File not open ******", ENOSPC, "Cannot write the digit file: No space left on device"},
        FailureCase{"**** File not open ******", ENOENT, "Cannot write the digit file: No such file or directory"},
        FailureCase{"**** File not open ******", 0, "Cannot write the digit file"},
        FailureCase{"**** Not enough memory ******", ENOMEM, "The engine ran out of memory"},
        FailureCase{"**** Not all threads started ******", EAGAIN, "The engine could not start all its threads"},
        FailureCase{"**** Product check failed ******", EIO,
                    "A product of the calculation failed its check: the machine computed wrongly, the digits were "
                    "not written"},
        FailureCase{"***", ENOSPC, ""}));

TEST_F(EngineProgressTest, NoFailureWithoutAFailureText)
{
    // errno alone, with no failure text, records nothing.
    errno = ENOSPC;
    progress_.OnMessage(".\n");
    progress_.OnMessage("total   cputime =  1.234  wallclock =  1.235\n");
    EXPECT_EQ(progress_.Failure(), "");
}

}  // namespace
}  // namespace korvex
