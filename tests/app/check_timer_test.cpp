// The period semantics of the check timer. Long periods make the checks independent of the
// machine's speed: the remaining time only ever has to be compared with itself.

#include "app/check_timer.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr int longPeriod = 100000;
// Fifty milliseconds below a full period, so a remainingTime() at or under this value shows the
// interval has run for at least that long.
constexpr int advancedAtLeast = longPeriod - 50;

// Lets the running interval visibly advance, so that a restart would show in remainingTime().
int waitUntilIntervalAdvanced(const CheckTimer& timer)
{
    // Polls every 5 ms for up to 10 s. On timeout it returns a value still above advancedAtLeast,
    // which the callers' ASSERT_LE then reports.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (timer.remainingTime() > advancedAtLeast && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return timer.remainingTime();
}

TEST(WindowCheckTimer, TimerStartsIdle)
{
    CheckTimer timer;
    EXPECT_EQ(timer.period(), 0);
    EXPECT_FALSE(timer.isTicking());
    // An idle timer reports -1 as its remaining time.
    EXPECT_EQ(timer.remainingTime(), -1);
}

struct PeriodCase {
    int period;
    bool ticking;
};

TEST(WindowCheckTimer, TimerTicksOnlyAboveZero)
{
    // The order alternates between ticking and stopped, and also moves from one negative period to
    // another. period() must give back each value as set, negatives included.
    const PeriodCase cases[] = {{1000, true},   {0, false},         {1, true}, {-1, false},
                                {-1000, false}, {longPeriod, true}, {0, false}};
    CheckTimer timer;
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.period);
        timer.setPeriod(c.period);
        EXPECT_EQ(timer.period(), c.period);
        EXPECT_EQ(timer.isTicking(), c.ticking);
    }
}

TEST(WindowCheckTimer, TimerSamePeriodKeepsTheRunningInterval)
{
    CheckTimer timer;
    timer.setPeriod(longPeriod);
    const int advanced = waitUntilIntervalAdvanced(timer);
    ASSERT_LE(advanced, advancedAtLeast) << "the clock did not move within the time limit";
    timer.setPeriod(longPeriod);
    EXPECT_TRUE(timer.isTicking());
    // No greater than the earlier reading, so setting the same period did not restart the
    // interval.
    EXPECT_LE(timer.remainingTime(), advanced);
}

TEST(WindowCheckTimer, TimerNewPeriodStartsAFullInterval)
{
    CheckTimer timer;
    timer.setPeriod(longPeriod);
    const int advanced = waitUntilIntervalAdvanced(timer);
    ASSERT_LE(advanced, advancedAtLeast) << "the clock did not move within the time limit";
    timer.setPeriod(longPeriod + 1);
    EXPECT_TRUE(timer.isTicking());
    // Above the earlier reading, so the new period restarted the interval, and it cannot exceed
    // that new full period.
    EXPECT_GT(timer.remainingTime(), advanced);
    EXPECT_LE(timer.remainingTime(), longPeriod + 1);
}

TEST(WindowCheckTimer, TimerStopsAtZeroOrBelow)
{
    for (int stop : {0, -1}) {
        SCOPED_TRACE(stop);
        CheckTimer timer;
        int ticks = 0;
        QObject::connect(&timer, &CheckTimer::tick, [&] { ++ticks; });
        // A 1 ms period makes a tick arrive quickly, so one is seen before stopping.
        timer.setPeriod(1);
        ASSERT_TRUE(processEventsUntil([&] { return ticks > 0; }));
        timer.setPeriod(stop);
        const int ticksWhenStopped = ticks;
        // Thirty milliseconds of events would let a 1 ms timer fire again had it kept running.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
        EXPECT_EQ(ticks, ticksWhenStopped);
        EXPECT_EQ(timer.remainingTime(), -1);
    }
}

}  // namespace
