// Whether a flashing step's phone is gone: the adb list as the tools print
// it, and the removal reports and list answers that make a phone count gone.
#include "PhoneWatch.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

TEST(PhoneWatch, DeviceListsAreRead) {
    const struct {
        const char* output;
        PhonePresence presence;
    } cases[] = {
        {"List of devices attached\r\nE2E0001\tdevice\r\n\r\n", PhonePresence::Listed},
        {"List of devices attached\nE2E0001\trecovery\n", PhonePresence::Listed},
        {"* daemon started successfully\r\nList of devices attached\r\nE2E0001\tsideload\r\n", PhonePresence::Listed},
        {"List of devices attached\r\nE2E0001\toffline\r\n\r\n", PhonePresence::Unlisted},
        {"List of devices attached\r\n\r\n", PhonePresence::Unlisted},
        {"", PhonePresence::Unknown},
        {"error: cannot connect to daemon\r\n", PhonePresence::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(c.presence, ReadDeviceList(c.output)) << c.output;
}

class Watched : public ::testing::Test {
protected:
    // Each poll takes the next answer; the last one repeats.
    PhoneWatch Watch(DWORD pollMs = 0) {
        return PhoneWatch(
            [this] {
                ++polls;
                const PhonePresence next = answers.front();
                if (answers.size() > 1) answers.pop_front();
                return next;
            },
            removals, pollMs);
    }

    std::deque<PhonePresence> answers;
    std::shared_ptr<std::atomic<int>> removals = std::make_shared<std::atomic<int>>(0);
    int polls = 0;
};

TEST_F(Watched, ARemovalTheListDeniesIsNotTheStepsPhone) {
    answers = {PhonePresence::Listed};
    PhoneWatch watch = Watch(60000);
    watch.Arm(0);
    EXPECT_FALSE(watch.Gone());
    ++*removals;  // another USB device went
    EXPECT_FALSE(watch.Gone());
    EXPECT_EQ(2, polls);  // the report was checked at once, not at the next poll
}

TEST_F(Watched, ARemovalTheListConfirmsIsGoneAtOnce) {
    answers = {PhonePresence::Listed, PhonePresence::Unlisted};
    PhoneWatch watch = Watch(60000);
    watch.Arm(0);
    EXPECT_FALSE(watch.Gone());
    ++*removals;
    EXPECT_TRUE(watch.Gone());
}

TEST_F(Watched, AnEmptyListAloneCountsOnlyTwiceInARow) {
    answers = {PhonePresence::Unlisted, PhonePresence::Listed, PhonePresence::Unlisted, PhonePresence::Unlisted};
    PhoneWatch watch = Watch();
    watch.Arm(0);
    EXPECT_FALSE(watch.Gone());  // one empty list
    EXPECT_FALSE(watch.Gone());  // back again
    EXPECT_FALSE(watch.Gone());
    EXPECT_TRUE(watch.Gone());
}

TEST_F(Watched, AnUnreadableListAloneNeverEndsAStep) {
    answers = {PhonePresence::Unknown};
    PhoneWatch watch = Watch();
    watch.Arm(0);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(watch.Gone());
    ++*removals;  // ... but a removal report it cannot deny does
    EXPECT_TRUE(watch.Gone());
}

TEST_F(Watched, AStepThatRebootsThePhoneMayMissItAWhile) {
    answers = {PhonePresence::Unlisted};
    PhoneWatch watch = Watch();
    watch.Arm(400);
    ++*removals;
    EXPECT_FALSE(watch.Gone());
    Sleep(600);
    EXPECT_TRUE(watch.Gone());
    // A new step starts afresh: the old report is not counted again.
    answers = {PhonePresence::Listed};
    watch.Arm(0);
    EXPECT_FALSE(watch.Gone());
}

}  // namespace
