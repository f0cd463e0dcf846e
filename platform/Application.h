// Requests to the application object.
#pragma once

namespace platform {

// Asks the application to end. The request takes effect when the event loop
// runs (at once if it is running, as soon as it starts otherwise); the
// caller goes on meanwhile. The program then ends with `exitStatus`: a
// program that ends because it could not do its work (its device could not
// be opened) passes EXIT_FAILURE, so that a script that started it sees the
// failure.
void requestTerminate(int exitStatus = 0);

// The status of the last request; 0 without one.
int requestedExitStatus();

// True once requestTerminate() was called in this process (since the last
// clearTerminateRequest()).
bool terminateRequested();
void clearTerminateRequest();

} // namespace platform
