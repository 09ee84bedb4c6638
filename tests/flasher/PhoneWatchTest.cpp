// Whether a flashing step's phone is gone: the adb list as the tools print
// it, and the removal reports and list answers that make a phone count gone.
#include "PhoneWatch.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

const PhoneListing kInSystem{PhonePresence::Listed, "device"};
const PhoneListing kInRecovery{PhonePresence::Listed, "recovery"};
const PhoneListing kEmpty{PhonePresence::Unlisted, ""};
const PhoneListing kOffline{PhonePresence::Unlisted, "offline"};
const PhoneListing kUnreadable{PhonePresence::Unknown, ""};

TEST(PhoneWatch, DeviceListsAreRead) {
    const struct {
        const char* output;
        PhonePresence presence;
        const char* state;
    } cases[] = {
        {"List of devices attached\r\nE2E0001\tdevice\r\n\r\n", PhonePresence::Listed, "device"},
        {"List of devices attached\nE2E0001\trecovery\n", PhonePresence::Listed, "recovery"},
        {"* daemon started successfully\r\nList of devices attached\r\nE2E0001\tsideload\r\n", PhonePresence::Listed,
         "sideload"},
        {"List of devices attached\r\nE2E0001\tunauthorized\r\n", PhonePresence::Listed, "unauthorized"},
        {"List of devices attached\r\nE2E0001\toffline\r\n\r\n", PhonePresence::Unlisted, "offline"},
        {"List of devices attached\r\nE2E0001\toffline\r\nE2E0002\tdevice\r\n\r\n", PhonePresence::Listed, "device"},
        {"List of devices attached\r\n\r\n", PhonePresence::Unlisted, ""},
        {"", PhonePresence::Unknown, ""},
        {"error: cannot connect to daemon\r\n", PhonePresence::Unknown, ""},
    };
    for (const auto& c : cases) {
        const PhoneListing listing = ReadDeviceList(c.output);
        EXPECT_EQ(c.presence, listing.presence) << c.output;
        EXPECT_EQ(c.state, listing.state) << c.output;
    }
    EXPECT_TRUE(IsRecoveryState("recovery"));
    EXPECT_TRUE(IsRecoveryState("sideload"));
    EXPECT_FALSE(IsRecoveryState("device"));
    EXPECT_FALSE(IsRecoveryState("unauthorized"));
}

class Watched : public ::testing::Test {
protected:
    // Each poll takes the next answer; the last one repeats.
    PhoneWatch Watch(DWORD pollMs = 0) {
        return PhoneWatch(
            [this] {
                ++polls;
                const PhoneListing next = answers.front();
                if (answers.size() > 1) answers.pop_front();
                return next;
            },
            removals, pollMs);
    }

    // A step armed for a phone that must stay in recovery looks at the list
    // once for each of `listings`: its removal is reported before the look
    // `reportBefore` and the checkpoint taken before the look
    // `checkpointBefore` (-1: neither; past the last look: after it).
    // Returns whether the last look found the phone.
    bool LookAtEach(PhoneWatch& watch, const std::deque<PhoneListing>& listings, int reportBefore,
                    int checkpointBefore = -1) {
        answers = listings;
        watch.Arm(60000, true);
        bool present = false;
        const int looks = static_cast<int>(listings.size());
        for (int look = 0; look < looks; ++look) {
            if (look == checkpointBefore) watch.Checkpoint();
            if (look == reportBefore) ++*removals;
            present = watch.ConfirmPresent();
        }
        if (checkpointBefore >= looks) watch.Checkpoint();
        return present;
    }

    std::deque<PhoneListing> answers;
    std::shared_ptr<std::atomic<int>> removals = std::make_shared<std::atomic<int>>(0);
    int polls = 0;
};

// A removal report is checked against the list at once: a phone listed
// again (plugged back, or rebooted by the step) does not end the step, but
// the step knows it was away.
TEST_F(Watched, ARemovalTheListDeniesDoesNotEndTheStep) {
    answers = {kInSystem};
    PhoneWatch watch = Watch(60000);
    watch.Arm(0, false);
    EXPECT_FALSE(watch.Gone());
    ++*removals;
    EXPECT_FALSE(watch.Gone());
    EXPECT_EQ(2, polls);  // the report was checked at once, not at the next poll
    EXPECT_TRUE(watch.HadAwaySpell());
}

// A report can be taken without a look (so that what a script printed
// before it is read first); its look is then the next Gone()'s, at once.
TEST_F(Watched, AReportTakenAloneIsLookedIntoAtTheNextAsk) {
    answers = {kInRecovery, kEmpty};
    PhoneWatch watch = Watch(60000);
    watch.Arm(0, true);
    EXPECT_FALSE(watch.Gone());
    watch.Checkpoint();
    EXPECT_FALSE(watch.TakeReports());
    ++*removals;
    EXPECT_TRUE(watch.TakeReports());
    EXPECT_EQ(1, polls);
    EXPECT_FALSE(watch.AwayBeforeCheckpoint());
    watch.Checkpoint();
    EXPECT_TRUE(watch.AwayBeforeCheckpoint());
    EXPECT_TRUE(watch.Gone());
    EXPECT_EQ(2, polls);
}

TEST_F(Watched, ARemovalTheListConfirmsIsGoneAtOnce) {
    answers = {kInSystem, kEmpty};
    PhoneWatch watch = Watch(60000);
    watch.Arm(0, false);
    EXPECT_FALSE(watch.Gone());
    ++*removals;
    EXPECT_TRUE(watch.Gone());
}

TEST_F(Watched, AnEmptyListAloneCountsOnlyTwiceInARow) {
    answers = {kEmpty, kInSystem, kEmpty, kEmpty};
    PhoneWatch watch = Watch();
    watch.Arm(0, false);
    EXPECT_FALSE(watch.Gone());  // one empty list
    EXPECT_FALSE(watch.Gone());  // back again
    EXPECT_FALSE(watch.Gone());
    EXPECT_TRUE(watch.Gone());
}

TEST_F(Watched, AnUnreadableListAloneNeverEndsAStep) {
    answers = {kUnreadable};
    PhoneWatch watch = Watch();
    watch.Arm(0, false);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(watch.Gone());
    ++*removals;  // ... but a removal report it cannot deny does
    EXPECT_TRUE(watch.Gone());
}

TEST_F(Watched, AStepThatRebootsThePhoneMayMissItAWhile) {
    answers = {kEmpty};
    PhoneWatch watch = Watch();
    watch.Arm(400, false);
    ++*removals;
    EXPECT_FALSE(watch.Gone());
    Sleep(600);
    EXPECT_TRUE(watch.Gone());
    // The next step's first look finds the phone back: the report is done with.
    answers = {kInSystem};
    watch.Arm(0, false);
    EXPECT_FALSE(watch.Gone());
    EXPECT_FALSE(watch.Missing());
}

// A removal seen in one step is not forgotten when the next begins: the
// phone is missing until a list shows it back.
TEST_F(Watched, ARemovalIsRememberedIntoTheNextStep) {
    answers = {kInRecovery, kEmpty};
    PhoneWatch watch = Watch(60000);
    watch.Arm(60000, true);
    EXPECT_FALSE(watch.Gone());
    ++*removals;
    EXPECT_FALSE(watch.Gone());  // away, within the step's allowance
    EXPECT_TRUE(watch.Missing());
    watch.Arm(60000, true);
    EXPECT_TRUE(watch.Missing());
    EXPECT_FALSE(watch.ConfirmPresent());
    answers = {kInRecovery};
    EXPECT_TRUE(watch.ConfirmPresent());
    EXPECT_FALSE(watch.Missing());
}

// A report not yet looked at counts as missing too; reports made before
// the flash began are not its business.
TEST_F(Watched, AReportIsMissingUntilTheListDeniesIt) {
    *removals = 3;
    answers = {kInSystem};
    PhoneWatch watch = Watch(60000);
    EXPECT_FALSE(watch.Missing());
    ++*removals;
    EXPECT_TRUE(watch.Missing());
    EXPECT_EQ(0, polls);
    EXPECT_TRUE(watch.ConfirmPresent());
    EXPECT_FALSE(watch.Missing());
}

// Where the step works on the phone in recovery, a phone that went away and
// came back in its system is not back.
TEST_F(Watched, APhoneBackInTheWrongModeIsStillAway) {
    answers = {kInRecovery};
    PhoneWatch watch = Watch(0);
    watch.Arm(300, true);
    EXPECT_FALSE(watch.Gone());
    ++*removals;
    answers = {kInSystem};
    EXPECT_FALSE(watch.ConfirmPresent());
    Sleep(500);
    EXPECT_TRUE(watch.Gone());
    // In a step that does not need recovery, the same phone is there.
    PhoneWatch other = Watch(0);
    other.Arm(0, false);
    ++*removals;
    EXPECT_FALSE(other.Gone());
    EXPECT_FALSE(other.Missing());
}

// A step on which the phone must stay learns of any moment it was away,
// though it is back now: its own removal reported (the main program reports
// no other device's), the list missing it at two looks in a row, or a phone
// back in the wrong mode. One odd list (offline for a moment, the empty
// first answer of a restarted adb server) is no such moment, and each step
// counts its own.
TEST_F(Watched, AnAwaySpellIsRememberedForTheStep) {
    const struct Case {
        const char* name;
        std::deque<PhoneListing> answers;  // one per look; the phone is back at the last
        int reportBefore;                  // the look before which its removal is reported (-1: none)
        bool spell;
    } cases[] = {
        {"always listed", {kInRecovery, kInRecovery, kInRecovery}, -1, false},
        {"one empty list, then back", {kInRecovery, kEmpty, kInRecovery}, -1, false},
        {"one offline list, then back", {kInRecovery, kOffline, kInRecovery}, -1, false},
        {"one empty list, an unreadable one, then back", {kEmpty, kUnreadable, kInRecovery}, -1, false},
        {"empty, unreadable, empty, then back", {kEmpty, kUnreadable, kEmpty, kInRecovery}, -1, true},
        {"two empty lists in a row, then back", {kInRecovery, kEmpty, kOffline, kInRecovery}, -1, true},
        {"its removal reported, listed at every look", {kInRecovery, kInRecovery, kInRecovery}, 1, true},
        {"removed, the list unreadable, then back", {kInRecovery, kUnreadable, kInRecovery}, 1, true},
        {"removed, back in its system, then in recovery", {kInRecovery, kInSystem, kInRecovery}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhoneWatch watch = Watch(60000);
        EXPECT_TRUE(LookAtEach(watch, c.answers, c.reportBefore));  // back now
        EXPECT_EQ(c.spell, watch.HadAwaySpell());
        watch.Arm(60000, true);
        EXPECT_FALSE(watch.HadAwaySpell());
    }
}

// A removal reported before a step began is the pause's or the last step's:
// the step's first look tells whether the phone is back. Found, the step has
// no away spell; not found, the phone is away from the step's start.
TEST_F(Watched, ARemovalBeforeTheStepIsTheFirstLooksToConfirm) {
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "back at the first look" : "not back");
        answers = {back ? kInRecovery : kEmpty};
        PhoneWatch watch = Watch(60000);
        ++*removals;
        watch.Arm(60000, true);
        EXPECT_EQ(back, watch.ConfirmPresent());
        EXPECT_EQ(!back, watch.HadAwaySpell());
    }
}

// A marker is judged on what the watch took before the last checkpoint (all
// the script printed until then was read): a look or a report taken after
// it may come after the marker was printed, and is not counted for it.
TEST_F(Watched, AMarkerIsJudgedOnWhatWasTakenBeforeTheLastCheckpoint) {
    const struct Case {
        const char* name;
        std::deque<PhoneListing> answers;  // one per look
        int reportBefore;                  // the look before which its removal is reported (-1: none)
        int checkpointBefore;              // the look before which the checkpoint is taken (past the end: after all)
        bool away;
    } cases[] = {
        {"reported, then the checkpoint", {kInRecovery, kInRecovery}, 1, 2, true},
        {"the checkpoint, then reported", {kInRecovery, kInRecovery}, 1, 1, false},
        {"two empty lists before the checkpoint", {kEmpty, kEmpty, kInRecovery}, -1, 2, true},
        {"the second empty list after the checkpoint", {kInRecovery, kEmpty, kEmpty}, -1, 2, false},
        {"always listed", {kInRecovery, kInRecovery}, -1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhoneWatch watch = Watch(60000);
        LookAtEach(watch, c.answers, c.reportBefore, c.checkpointBefore);
        EXPECT_EQ(c.away, watch.AwayBeforeCheckpoint());
        EXPECT_TRUE(!c.away || watch.HadAwaySpell());
    }
    // A phone still away when a step begins is away before its first checkpoint.
    answers = {kEmpty};
    PhoneWatch watch = Watch(60000);
    watch.Arm(60000, true);
    ++*removals;
    watch.ConfirmPresent();
    watch.Arm(60000, true);
    EXPECT_TRUE(watch.AwayBeforeCheckpoint());
}

}  // namespace
