// The rules of the link to the companion app, without a window: a start,
// the link's tries after it, their bounds, the rest after a failure, the
// starts of a phone that went, and who is told of a request that is lost.
// The clock is the test's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonelink/PhoneLinkOwner.h"

namespace {

using Owner = PhoneLinkOwner;
using Millis = Owner::Millis;

struct Recorder : Owner::Effects {
    std::vector<unsigned> starts;  // tickets
    int tries = 0;
    int drops = 0;
    std::vector<std::pair<unsigned, int>> lost;
    void StartApp(unsigned ticket) override { starts.push_back(ticket); }
    void TryLink() override { ++tries; }
    void DropLink() override { ++drops; }
    void TellLost(unsigned askers, int items) override { lost.push_back({askers, items}); }
    void StateChanged() override {}
};

struct PhoneLinkOwnerTest : ::testing::Test {
    Recorder effects;
    Owner owner{effects};
    Millis now = 1000;

    // Time passes in the frame's 100 ms ticks.
    void Pass(Millis ms) {
        for (Millis end = now + ms; now < end;) {
            now += 100;
            owner.Tick(now);
        }
    }
    // The app's service answers only after `refusals` tries were refused.
    void RefuseTries(int refusals) {
        for (int i = 0; i < refusals; ++i) {
            const int before = effects.tries;
            owner.LinkRefused(now);
            while (effects.tries == before && owner.GetState() == Owner::State::Trying) Pass(100);
        }
    }
    // A user's request with no link: the start under way.
    unsigned StartByUser(unsigned asker = Owner::kBackupWindow, int items = 0) {
        EXPECT_EQ(Owner::Route::Wait, owner.Ask(asker, now, items));
        return effects.starts.empty() ? 0 : effects.starts.back();
    }
};

}  // namespace

// The app starts cold: its service refuses the first tries, which go on a
// fraction of a second apart, and the link stands at the try it takes. One
// start; what waited is not told lost; later requests go at once.
TEST_F(PhoneLinkOwnerTest, AColdAppIsTriedUntilItTakesTheLink) {
    const unsigned ticket = StartByUser();
    ASSERT_EQ(1u, effects.starts.size());
    EXPECT_TRUE(owner.Making());
    owner.StartEnded(ticket, true, now);
    EXPECT_EQ(1, effects.tries);
    const Millis begun = now;
    RefuseTries(6);
    EXPECT_EQ(7, effects.tries);
    EXPECT_LE(now - begun, 6 * (Owner::kTryGapMs + 100));
    owner.LinkStood();
    EXPECT_TRUE(owner.Stands());
    EXPECT_TRUE(effects.lost.empty());
    EXPECT_EQ(Owner::Route::SendNow, owner.Ask(Owner::kSummary, now));
    EXPECT_EQ(Owner::Route::SendNow, owner.Ask(Owner::kProgram, now));
    EXPECT_EQ(1u, effects.starts.size());
}

// An app whose service never listens: the tries end after their bound, the
// waiting asker is told, and the link rests. Neither time nor the program's
// own counts start the app again; each user's request starts it once.
TEST_F(PhoneLinkOwnerTest, ALinkNeverTakenRestsUntilTheUserAsks) {
    owner.StartEnded(StartByUser(Owner::kSummary), true, now);
    const Millis begun = now;
    for (int answered = 0; owner.GetState() == Owner::State::Trying; Pass(100))
        for (; answered < effects.tries; ++answered) owner.LinkRefused(now);
    EXPECT_TRUE(owner.AppDoesNotAnswer());
    EXPECT_FALSE(owner.StartRefused());
    EXPECT_GE(now - begun, Owner::kLinkTriesMs - Owner::kTryGapMs);
    EXPECT_LE(now - begun, Owner::kLinkTriesMs + 500);
    ASSERT_EQ(1u, effects.lost.size());
    EXPECT_TRUE(effects.lost[0].first & Owner::kSummary);
    const int tries = effects.tries;
    EXPECT_GT(tries, 20);

    Pass(10 * 60 * 1000);
    EXPECT_EQ(Owner::Route::Drop, owner.Ask(Owner::kProgram, now));
    EXPECT_EQ(1u, effects.starts.size());
    EXPECT_EQ(tries, effects.tries);

    StartByUser(Owner::kPluginRestore);
    EXPECT_EQ(2u, effects.starts.size());
    StartByUser(Owner::kSummary);  // while that start is under way
    EXPECT_EQ(2u, effects.starts.size());
}

// The program's counts after a start or a restore never start the app:
// dropped with nothing under way, waiting while a link is being made.
TEST_F(PhoneLinkOwnerTest, TheProgramsOwnCountsNeverStartTheApp) {
    EXPECT_EQ(Owner::Route::Drop, owner.Ask(Owner::kProgram, now));
    EXPECT_TRUE(effects.starts.empty());
    owner.StartEnded(StartByUser(), true, now);
    EXPECT_EQ(Owner::Route::Wait, owner.Ask(Owner::kProgram, now));
    owner.LinkStood();
    owner.LinkEnded();  // the app stopped on the phone
    EXPECT_EQ(Owner::Route::Drop, owner.Ask(Owner::kProgram, now));
    EXPECT_EQ(1u, effects.starts.size());
    // The link's end is told to the backup windows; the user's next
    // request starts anew.
    ASSERT_EQ(1u, effects.lost.size());
    StartByUser();
    EXPECT_EQ(2u, effects.starts.size());
}

// A start that never returns (am start hangs) fails at its bound: whoever
// waits is told, its late end links nothing, and the next request starts
// anew.
TEST_F(PhoneLinkOwnerTest, AStartThatHangsFailsAtItsBound) {
    const unsigned hanging = StartByUser(Owner::kPluginBackup, 7);
    Pass(Owner::kStartBoundMs - 200);
    EXPECT_TRUE(owner.Making());
    EXPECT_TRUE(effects.lost.empty());
    Pass(300);
    EXPECT_TRUE(owner.AppDoesNotAnswer());
    ASSERT_EQ(1u, effects.lost.size());
    EXPECT_TRUE(effects.lost[0].first & Owner::kPluginBackup);
    EXPECT_EQ(7, effects.lost[0].second);

    owner.StartEnded(hanging, true, now);
    EXPECT_EQ(0, effects.tries);
    EXPECT_TRUE(owner.AppDoesNotAnswer());
    const unsigned next = StartByUser();
    EXPECT_NE(hanging, next);
    EXPECT_EQ(2u, effects.starts.size());
}

// A start whose app would not start: whoever waits is told (the plug-in of
// its backup items), the panel can say the start failed, and a good start
// after it says what is so now.
TEST_F(PhoneLinkOwnerTest, AFailedStartTellsWhoWaitedAndAGoodOneClearsIt) {
    const unsigned ticket = StartByUser(Owner::kPluginBackup, 5);
    owner.Ask(Owner::kBackupWindow, now);
    owner.StartEnded(ticket, false, now);
    EXPECT_TRUE(owner.AppDoesNotAnswer());
    EXPECT_TRUE(owner.StartRefused());
    ASSERT_EQ(1u, effects.lost.size());
    EXPECT_EQ(unsigned(Owner::kPluginBackup | Owner::kBackupWindow), effects.lost[0].first);
    EXPECT_EQ(5, effects.lost[0].second);
    EXPECT_EQ(0, effects.tries);

    owner.StartEnded(StartByUser(), true, now);
    owner.LinkStood();
    EXPECT_FALSE(owner.AppDoesNotAnswer());
    EXPECT_FALSE(owner.StartRefused());
    EXPECT_EQ(1u, effects.lost.size());
}

// The phone goes during a start and is plugged back: the gone phone's start
// links nothing, and the phone plugged now gets one start of its own once
// the gone one's thread is done with the phone, or once it is past its
// bound.
TEST_F(PhoneLinkOwnerTest, AStartEndsWithItsPhoneAndThePhonePluggedNowHasOne) {
    for (bool goneStartEnds : {true, false}) {
        SCOPED_TRACE(goneStartEnds ? "the gone start ends" : "the gone start hangs");
        Recorder fresh;
        Owner o{fresh};
        Millis t = 1000;
        unsigned session = 1;
        ASSERT_EQ(Owner::Route::Wait, o.Ask(Owner::kBackupWindow, t));
        const unsigned gone = fresh.starts.at(0);
        o.PhoneChanged(++session);  // unplugged
        EXPECT_EQ(1, fresh.drops);
        ASSERT_EQ(1u, fresh.lost.size());  // the window that waited
        o.PhoneChanged(++session);  // plugged back
        EXPECT_EQ(Owner::Route::Wait, o.Ask(Owner::kBackupWindow, t + 1000));
        EXPECT_TRUE(o.Making());
        EXPECT_EQ(1u, fresh.starts.size());
        if (goneStartEnds) {
            o.StartEnded(gone, true, t + 5000);  // its am start ran on the phone plugged now
            EXPECT_EQ(0, fresh.tries);
            ASSERT_EQ(2u, fresh.starts.size());
        } else {
            for (t += 1000; t < 1000 + Owner::kStartBoundMs + 1000; t += 100) o.Tick(t);
            ASSERT_EQ(2u, fresh.starts.size());
            o.StartEnded(gone, true, t);
            EXPECT_EQ(0, fresh.tries);
        }
        o.StartEnded(fresh.starts[1], true, t + 6000);
        EXPECT_EQ(1, fresh.tries);
        o.LinkStood();
        EXPECT_TRUE(o.Stands());
        EXPECT_EQ(2u, fresh.starts.size());
    }
}

// The connection worker's own start of the app is the start under way:
// requests meanwhile start none, and its going on links.
TEST_F(PhoneLinkOwnerTest, TheWorkersOwnStartIsTheOneUnderWay) {
    owner.WorkerStarts(1, now);
    EXPECT_TRUE(owner.Making());
    EXPECT_EQ(Owner::Route::Wait, owner.Ask(Owner::kSummary, now));
    EXPECT_EQ(Owner::Route::Wait, owner.Ask(Owner::kProgram, now));
    EXPECT_TRUE(effects.starts.empty());
    unsigned ticket = 0;
    ASSERT_TRUE(owner.WorkerGoesOn(ticket));
    EXPECT_FALSE(owner.WorkerGoesOn(ticket));
    owner.StartEnded(ticket, true, now);
    owner.LinkStood();
    EXPECT_TRUE(owner.Stands());
    EXPECT_TRUE(effects.lost.empty());
    // A worker of a later identification while the link stands starts nothing.
    owner.WorkerStarts(1, now);
    EXPECT_FALSE(owner.WorkerGoesOn(ticket));
    EXPECT_TRUE(owner.Stands());
}

// The same with the connection worker's own start of the phone that went:
// the phone plugged now gets its start once that worker is done.
TEST_F(PhoneLinkOwnerTest, AGoneWorkersStartHoldsThePhonePluggedNowUntilItsEnd) {
    owner.WorkerStarts(1, now);
    owner.PhoneChanged(2);
    owner.PhoneChanged(3);
    EXPECT_EQ(Owner::Route::Wait, owner.Ask(Owner::kSummary, now));
    EXPECT_TRUE(owner.Making());
    EXPECT_TRUE(effects.starts.empty());
    owner.GoneWorkerEnded(1, now);
    ASSERT_EQ(1u, effects.starts.size());
    owner.StartEnded(effects.starts[0], true, now);
    EXPECT_EQ(1, effects.tries);
}
