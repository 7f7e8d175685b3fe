// Ctrl-C: remove a half-written file, put the terminal back and exit with status 130.
#pragma once

#include <string>

struct termios;

// (Re)installs the SIGINT handler; it removes `path_to_remove` (a host path; relative
// paths are taken from the current directory now) when it is not empty.
void SetInterruptCleanup(const std::string& path_to_remove);
// Removes the handler: Ctrl-C ends the process as it normally would.
void ClearInterruptCleanup();

// For the keyboard on a POSIX terminal: the terminal settings to restore on Ctrl-C while they are changed,
// or null once they are restored.
void NoteTerminalChanged(int fd, const termios* saved);
// True when a handler is installed.
bool InterruptCleanupInstalled();
