#include "phonelink/PhoneLinkOwner.h"

#include <algorithm>

namespace {

// A try whose outcome never came (a connect that hangs) is given up this
// long after the tries' bound.
constexpr PhoneLinkOwner::Millis kTryAnswerMarginMs = 10000;

}  // namespace

PhoneLinkOwner::Route PhoneLinkOwner::Ask(unsigned asker, Millis now, int pluginItems) {
    if (state_ == State::Stands) return Route::SendNow;
    const bool programOnly = (asker & ~static_cast<unsigned>(kProgram)) == 0;
    if (programOnly) return Making() ? Route::Wait : Route::Drop;
    waiting_ |= asker & ~static_cast<unsigned>(kProgram);
    pluginItems_ |= pluginItems;
    if (!Making()) BeginWhenFree(now);
    return Route::Wait;
}

void PhoneLinkOwner::WorkerStarts(unsigned session, Millis now) {
    // A worker of a phone that went may end without a word; the worker of
    // the phone plugged now starts the app whatever that one does.
    threads_.erase(std::remove_if(threads_.begin(), threads_.end(),
                                  [&](const StartThread& t) { return t.worker && t.generation != session; }),
                   threads_.end());
    // A start under way already brings the link; one that stands is kept.
    if (state_ == State::Stands || Making()) return;
    startTicket_ = nextTicket_++;
    threads_.push_back({startTicket_, session, now, true});
    startBegun_ = now;
    workerStart_ = true;
    SetState(State::Starting);
}

bool PhoneLinkOwner::WorkerGoesOn(unsigned& ticket) {
    if (!workerStart_ || startTicket_ == 0) return false;
    workerStart_ = false;
    for (StartThread& thread : threads_)
        if (thread.ticket == startTicket_) thread.worker = false;
    ticket = startTicket_;
    return true;
}

void PhoneLinkOwner::GoneWorkerEnded(unsigned session, Millis now) {
    threads_.erase(std::remove_if(threads_.begin(), threads_.end(),
                                  [&](const StartThread& t) { return t.worker && t.generation == session; }),
                   threads_.end());
    Tick(now);
}

void PhoneLinkOwner::StartEnded(unsigned ticket, bool appRuns, Millis now) {
    threads_.erase(std::remove_if(threads_.begin(), threads_.end(),
                                  [&](const StartThread& t) { return t.ticket == ticket; }),
                   threads_.end());
    // A start of a phone that went, or one past its bound: its end says
    // nothing about the link now, but may free the way for the next start.
    if (ticket == 0 || ticket != startTicket_) {
        Tick(now);
        return;
    }
    startTicket_ = 0;
    workerStart_ = false;
    if (!appRuns) {
        GiveUp(true);
        return;
    }
    triesEnd_ = now + kLinkTriesMs;
    tryDue_ = false;
    SetState(State::Trying);
    effects_.TryLink();
}

void PhoneLinkOwner::LinkStood() {
    if (state_ != State::Trying) return;
    // What waited went out on it.
    waiting_ = 0;
    pluginItems_ = 0;
    startRefused_ = false;
    SetState(State::Stands);
}

void PhoneLinkOwner::LinkRefused(Millis now) {
    if (state_ != State::Trying) return;
    if (now + kTryGapMs < triesEnd_) {
        nextTry_ = now + kTryGapMs;
        tryDue_ = true;
        return;
    }
    GiveUp(false);
}

void PhoneLinkOwner::LinkEnded() {
    if (state_ != State::Stands) return;
    // Whatever was asked on it is lost for the backup windows that wait on
    // it; the next user's request starts the app again.
    SetState(State::Idle);
    effects_.TellLost(kBackupWindow, 0);
}

void PhoneLinkOwner::PhoneChanged(unsigned session) {
    const bool lost = state_ == State::Stands || waiting_ != 0;
    const unsigned askers = waiting_ | kBackupWindow;
    const int items = pluginItems_;
    generation_ = session;
    startTicket_ = 0;
    startWanted_ = false;
    workerStart_ = false;
    tryDue_ = false;
    waiting_ = 0;
    pluginItems_ = 0;
    startRefused_ = false;
    effects_.DropLink();
    state_ = State::Idle;
    if (lost) effects_.TellLost(askers, items);
    effects_.StateChanged();
}

void PhoneLinkOwner::Tick(Millis now) {
    // Starts of gone phones past their bound no longer hold the way.
    threads_.erase(std::remove_if(threads_.begin(), threads_.end(),
                                  [&](const StartThread& t) {
                                      return t.generation != generation_ && now - t.begun >= kStartBoundMs;
                                  }),
                   threads_.end());
    if (startWanted_ && !ForeignStartRunning()) {
        startWanted_ = false;
        BeginStart(now);
        return;
    }
    if (state_ == State::Starting && startTicket_ != 0 && now - startBegun_ >= kStartBoundMs) {
        // A start that hangs (an am start that never returns) counts as
        // failed; its thread's late end is ignored.
        startTicket_ = 0;
        workerStart_ = false;
        GiveUp(false);
        return;
    }
    if (state_ != State::Trying) return;
    if (tryDue_ && now >= nextTry_) {
        tryDue_ = false;
        effects_.TryLink();
    } else if (!tryDue_ && now >= triesEnd_ + kTryAnswerMarginMs) {
        GiveUp(false);
    }
}

void PhoneLinkOwner::BeginWhenFree(Millis now) {
    // The phone plugged now gets one start, once the start of a phone that
    // went (the same phone, its cable pulled) has stopped using it.
    if (ForeignStartRunning()) {
        startWanted_ = true;
        SetState(State::Starting);
        return;
    }
    BeginStart(now);
}

void PhoneLinkOwner::BeginStart(Millis now) {
    startTicket_ = nextTicket_++;
    startBegun_ = now;
    workerStart_ = false;
    threads_.push_back({startTicket_, generation_, now, false});
    SetState(State::Starting);
    effects_.StartApp(startTicket_);
}

bool PhoneLinkOwner::ForeignStartRunning() const {
    return std::any_of(threads_.begin(), threads_.end(),
                       [&](const StartThread& t) { return t.generation != generation_; });
}

void PhoneLinkOwner::GiveUp(bool startRefused) {
    const unsigned askers = waiting_;
    const int items = pluginItems_;
    waiting_ = 0;
    pluginItems_ = 0;
    tryDue_ = false;
    startRefused_ = startRefused;
    effects_.DropLink();
    // Whoever is told sees the rest already (the summary's prompt asks the
    // user to let the app run).
    state_ = State::Resting;
    effects_.TellLost(askers | kBackupWindow, items);
    effects_.StateChanged();
}

void PhoneLinkOwner::SetState(State state) {
    state_ = state;
    effects_.StateChanged();
}
