#pragma once

// The operating-system side of termination requests, in plain C++ so that
// each OS's file builds on its own: termination_posix.cpp or
// termination_win32.cpp defines it.

namespace korvane::platform::native {

// Calls `request` once, on a thread of the platform's own (never inside a
// signal handler), when the system first asks the program to end.
void watchTerminationRequests(void (*request)());

}  // namespace korvane::platform::native
