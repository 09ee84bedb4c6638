// PhoneLinkOwner: the rules of the link to the companion app on the plugged
// phone. It decides when the app is started, when the link is tried and
// given up, and who is told that what they asked cannot reach the phone.
// It holds no window, socket or thread: the frame hands it what happened,
// with the time, and carries out what it asks through `Effects`.
//
// The rules:
// - One start of the app at a time, for the phone plugged now. A start of a
//   phone that went ends with its session; the phone plugged now gets its
//   own start once that one's thread is done (or past its bound).
// - After a start says the app runs, the link is tried again a fraction of a
//   second apart until it stands (the phone's side took the connection) or
//   `kLinkTriesMs` have passed.
// - A start that fails, takes longer than `kStartBoundMs`, or whose link is
//   given up, leaves the link resting: only the user's request (or the phone
//   plugged again) starts the app anew. Requests of the program itself (the
//   counts after a start or a restore) never start it.
// - Whoever waited on a link that could not be made, or that ended, is told.
#pragma once

#include <cstdint>
#include <vector>

class PhoneLinkOwner {
public:
    using Millis = std::uint64_t;

    // How long a link is tried after its start said the app runs: a cold
    // start of the app on a slow phone, with margin.
    static constexpr Millis kLinkTriesMs = 20000;
    // The pause between two tries of the link.
    static constexpr Millis kTryGapMs = 300;
    // How long a start (export, install, am start) may take before it counts
    // as failed: longer than the backup window's own wait for a link.
    static constexpr Millis kStartBoundMs = 150000;

    // Who waits for the link; each is told when what it asked is lost.
    enum Asker : unsigned {
        kBackupWindow = 1,   // a backup window's backup, restore or counts
        kSummary = 2,        // the phone data summary's counts
        kPluginBackup = 4,   // the flashing plug-in's backup before a flash
        kPluginRestore = 8,  // the plug-in's restore window
        kProgram = 16,       // the program's own counts: never starts the app
    };

    enum class State { Idle, Starting, Trying, Stands, Resting };

    // What the owner asks of the frame.
    struct Effects {
        virtual ~Effects() = default;
        // Start the companion app (export, install where needed, am start);
        // its end comes back through StartEnded with `ticket`.
        virtual void StartApp(unsigned ticket) = 0;
        // One try of the link: forward the port and connect; its outcome
        // comes back through LinkStood or LinkRefused.
        virtual void TryLink() = 0;
        // End the link and forget the requests waiting for one.
        virtual void DropLink() = 0;
        // `askers` asked something that will never reach the phone;
        // `pluginItems` is the plug-in's backup mask among it.
        virtual void TellLost(unsigned askers, int pluginItems) = 0;
        // The state changed (the panel and the backup windows follow it).
        virtual void StateChanged() = 0;
    };

    explicit PhoneLinkOwner(Effects& effects) : effects_(effects) {}

    // What the caller of a request does with it.
    enum class Route { SendNow, Wait, Drop };

    // A request of `asker` for the phone: on the link that stands it goes
    // now; else it waits for the link (a user's request starts the app when
    // nothing is under way, also from rest); the program's own request with
    // nothing under way is dropped. `pluginItems`: the plug-in's backup mask.
    Route Ask(unsigned asker, Millis now, int pluginItems = 0);
    // The connection worker starts the app itself for the phone of
    // `session` it found; that start's end comes as its request to go on
    // (WorkerGoesOn), or, for a phone gone since, GoneWorkerEnded.
    void WorkerStarts(unsigned session, Millis now);
    // The worker's start goes on: true when the frame starts the app now
    // with `ticket` (the worker's start is the one under way); false when a
    // link stands or the worker's start was ended meanwhile.
    bool WorkerGoesOn(unsigned& ticket);
    // The worker of the phone of `session`, gone since, is done with it.
    void GoneWorkerEnded(unsigned session, Millis now);
    // The start of `ticket` ended: the app runs, or it would not start.
    void StartEnded(unsigned ticket, bool appRuns, Millis now);
    // The link of the last try stands: the phone's side took it.
    void LinkStood();
    // The last try was refused, or its connection could not be made.
    void LinkRefused(Millis now);
    // The link that stood ended on its own.
    void LinkEnded();
    // The phone went, or another was plugged (the frame's phone session is
    // `session` now): all of the last phone's link goes.
    void PhoneChanged(unsigned session);
    // The clock moved: due tries, and the start's bound.
    void Tick(Millis now);

    State GetState() const { return state_; }
    bool Stands() const { return state_ == State::Stands; }
    // Being made: a start under way or waiting, or tries of the link.
    bool Making() const { return state_ == State::Starting || state_ == State::Trying; }
    // The last start or link failed, and nothing is being made since.
    bool AppDoesNotAnswer() const { return state_ == State::Resting; }
    // The last start failed to start the app at all (not just to answer).
    bool StartRefused() const { return startRefused_; }
    // Askers waiting for the link now.
    unsigned Waiting() const { return waiting_; }

private:
    struct StartThread {
        unsigned ticket;
        unsigned generation;  // the phone session it belongs to
        Millis begun;
        bool worker;  // the connection worker's own start
    };

    void BeginStart(Millis now);
    void BeginWhenFree(Millis now);
    bool ForeignStartRunning() const;
    void GiveUp(bool startRefused);
    void SetState(State state);

    Effects& effects_;
    State state_ = State::Idle;
    unsigned generation_ = 1;   // the frame's phone session
    unsigned nextTicket_ = 1;
    unsigned startTicket_ = 0;  // the start under way for this phone; 0: none
    Millis startBegun_ = 0;
    bool startWanted_ = false;  // waiting for a gone phone's start to end
    bool workerStart_ = false;  // the start under way is the worker's own
    bool startRefused_ = false;
    Millis triesEnd_ = 0;
    Millis nextTry_ = 0;
    bool tryDue_ = false;
    unsigned waiting_ = 0;
    int pluginItems_ = 0;
    std::vector<StartThread> threads_;  // start threads not ended yet
};
