#pragma once

namespace korvane::platform {

// From this call on, the system's request to end the program (SIGTERM,
// SIGINT or SIGHUP on POSIX; Ctrl+C, closing the console, logging off or
// shutting down on Windows) asks the application to quit on its own thread,
// so that it ends through its normal exit path. A second request ends the
// program at once. Call once, on the UI thread, once the application exists.
void quitOnTerminationRequest();

// Whether the system asked the program to end. Closing then asks the user
// nothing: there may be nobody to answer, and what waits is kept anyway.
bool terminationRequested();

}  // namespace korvane::platform
