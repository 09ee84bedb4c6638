// Whether a flash is under way, and whether it is seen through, as every
// program of the suite sees it. Two named mutexes: the flash's worker holds
// one from its start to its end; the main program's UI thread holds the
// other while the flash's result page shows, taken before the worker lets go
// of the first, and let go when the user leaves the page. A killed
// program's handles close with it, so neither mark outlives its program.
#pragma once

#include <windows.h>

#include <functional>

// A mark held by the thread that constructs it, for the object's life.
// Construct and destroy it on one thread: a mutex is owned by the thread
// that took it, and waiters see the mark go when that thread lets it go.
class FlashMark {
public:
    FlashMark(const FlashMark&) = delete;
    FlashMark& operator=(const FlashMark&) = delete;

protected:
    explicit FlashMark(const wchar_t* name);
    ~FlashMark();

private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
};

// Held by the flash's worker thread for the flash's whole life.
class FlashUnderWayMark : public FlashMark {
public:
    FlashUnderWayMark();
};

// Held by the main program's UI thread while a flash's result page shows.
class FlashResultShownMark : public FlashMark {
public:
    FlashResultShownMark();
};

// True while a flash is under way in any program of this session.
bool FlashUnderWayAnywhere();
// True while a flash's result page shows in any program of this session.
bool FlashResultShownAnywhere();
// True while a flash is under way or its result page shows: the flash is
// not seen through yet.
bool FlashNotSeenThroughAnywhere();

enum class FlashWait { UnderWay, ResultShown };

// Waits until the flash is seen through (neither mark held), for at most
// `timeoutMs` (INFINITE allowed). `waiting`, when given, is told each time a
// wait for one of the marks begins. True once the flash is seen through;
// false when the time ran out first. Never call it on a thread that holds
// a mark.
bool WaitUntilFlashSeenThrough(DWORD timeoutMs, const std::function<void(FlashWait)>& waiting = nullptr);
