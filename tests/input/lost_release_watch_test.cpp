// When held keys are taken as released: desktop switches, a gap long enough for the system to remove
// the hooks, and passed keys the system's key state shows released.
#include "native/input/lost_release_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisel::test {
namespace {

struct WatchCase {
    const char* name;
    std::uint64_t configuredTimeout;
    std::vector<BriselLostReleaseSignals> ticks;
    BriselLostReleaseStep last;  // the step of the last tick
};

TEST(LostReleaseWatch, DecidesFromTheTicksSignals) {
    const WatchCase cases[] = {
        {"the first tick has no gap to judge", 300, {{1000, 0, true, true}}, {false, false}},
        {"a switch before the first tick", 300, {{1000, 1, true, true}}, {false, true}},
        {"a desktop switch was notified", 300, {{1000, 0, true, true}, {1016, 1, true, true}}, {false, true}},
        {"another desktop takes input", 300, {{1000, 0, true, true}, {1016, 0, false, true}}, {false, true}},
        {"a gap within the time-out", 300, {{1000, 0, true, true}, {1300, 0, true, true}}, {false, false}},
        {"a gap past the time-out", 300, {{1000, 0, true, true}, {1301, 0, true, true}}, {true, false}},
        {"a gap without hooks", 300, {{1000, 0, true, false}, {9000, 0, true, false}}, {false, false}},
        {"no system waits longer than a second", 5000, {{1000, 0, true, true}, {2001, 0, true, true}}, {true, false}},
        {"an unset time-out is taken as short", 0, {{1000, 0, true, true}, {1201, 0, true, true}}, {true, false}},
        {"a switch and a gap together", 300, {{1000, 0, true, true}, {5000, 2, true, true}}, {true, true}},
        {"a switch counted once", 300, {{1000, 0, true, true}, {1016, 1, true, true}, {1032, 1, true, true}},
         {false, false}},
        // The messages may be retrieved just after the first tick and just before the third.
        {"a long tick on both sides of its poll", 200,
         {{1000, 0, true, true}, {1150, 0, true, true}, {1300, 0, true, true}}, {true, false}},
        {"two ticks within the time-out", 200, {{1000, 0, true, true}, {1100, 0, true, true}, {1200, 0, true, true}},
         {false, false}},
        {"steady ticks", 200,
         {{1000, 0, true, true}, {1016, 0, true, true}, {1032, 0, true, true}, {1048, 0, true, true}}, {false, false}},
        {"a renewal starts the next span", 200,
         {{1000, 0, true, true}, {1201, 0, true, true}, {1350, 0, true, true}}, {false, false}},
        {"the span moves on with the ticks", 200,
         {{1000, 0, true, true}, {1150, 0, true, true}, {1200, 0, true, true}, {1350, 0, true, true}}, {false, false}},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        BriselLostReleaseWatch watch;
        watch.SetHookTimeout(c.configuredTimeout);
        BriselLostReleaseStep step;
        for (const BriselLostReleaseSignals& tick : c.ticks) step = watch.Observe(tick);
        EXPECT_EQ(step.renewHooks, c.last.renewHooks);
        EXPECT_EQ(step.settleAll, c.last.settleAll);
    }
}

TEST(LostReleaseWatch, OnlyPassedKeysAreJudgedFromTheSystemsKeyState) {
    constexpr std::uint64_t kSettle = BriselLostReleaseWatch::kSystemStateSettleMs;
    const struct {
        std::uint32_t state;
        bool systemDown;
        std::uint64_t since;
        bool lost;
    } cases[] = {
        {2, false, 100 * kSettle, false},  // swallowed: never down in the system's state
        {7, false, 100 * kSettle, false},  // swallowed until its release
        {0, false, 100 * kSettle, false},
        {1, false, kSettle - 1, false},  // the system's state may not have caught up yet
        {1, false, kSettle, true},
        {1, true, 100 * kSettle, false},
        {4, false, kSettle, true},  // down taken natively by a HUD text field
        {5, false, kSettle, true},
        {6, false, kSettle, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " down " << c.systemDown << " since " << c.since);
        EXPECT_EQ(BriselLostReleaseWatch::PassedKeyReleaseLost(c.state, c.systemDown, c.since), c.lost);
    }
}

}  // namespace
}  // namespace brisel::test
