// Calls into a library the updater did not build (the device bridge), so that
// a structured exception the library raises and does not handle itself (an
// access violation, say) ends only that call, never the updater.
#pragma once

#include <functional>

// Runs `call` on a thread of its own and waits for it. True when it returned;
// false when it raised an exception that nothing inside it handled, or could
// not be run. One guarded call runs at a time.
bool CallGuarded(const std::function<void()>& call);
