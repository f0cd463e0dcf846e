// Requests to the application object.
#pragma once

namespace platform {

// Asks the application to end. The request takes effect when the event loop
// runs (at once if it is running, as soon as it starts otherwise); the
// caller goes on meanwhile.
void requestTerminate();

// True once requestTerminate() was called in this process (since the last
// clearTerminateRequest()).
bool terminateRequested();
void clearTerminateRequest();

} // namespace platform
