// Bringing hand-overs into a window's event queue.
#pragma once

#include "Handover.h"

class QObject;

namespace platform {

// A poster that queues each hand-over call to `window`, to run on the
// window's thread when its event loop next turns. Calls still queued when
// the window is destroyed are dropped, which releases the waiting worker.
// The window must outlive every thread that posts through it (it waits for
// its workers before it goes).
Handover::Poster windowPoster(QObject *window);

} // namespace platform
