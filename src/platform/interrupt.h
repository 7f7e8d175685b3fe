// SIGINT, SIGTERM and SIGHUP on POSIX (Ctrl-C, Ctrl-Break and the console's close on
// Windows, interrupt_win.cpp): remove this run's temporary files, put the terminal back and
// exit with status 128 + the signal's number. For the platform's own files; the programs
// reach it through InterruptCleanup.
#pragma once

#include <functional>
#include <string>

struct termios;

// Installs the handler of the three signals for the rest of the process.
void InstallInterruptHandlers();
// (Re)installs the handler; it also removes `path_to_remove` (a host path; relative
// paths are taken from the current directory now) when it is not empty.
void SetInterruptCleanup(const std::string& path_to_remove);
// Forgets the path; the signals end the process as they normally would unless
// InstallInterruptHandlers was called.
void ClearInterruptCleanup();

// The temporary files (absolute host paths) the handler removes. Safe from several
// threads at once, and never bounded: a temporary either is noted or is not made.
//
// Makes a temporary by `create` (true when it made the file) and notes `path`, with no
// signal in between and no clean-up running meanwhile on another thread: a temporary is
// never left unnoted. Returns what `create` returned. When `path` can't be noted (too
// long to keep, no memory left for it), `create` is not called and false comes back with
// `err` filled.
bool CreateNotedTemporary(const std::string& path, const std::function<bool()>& create,
                          std::string* err);
// The temporary was renamed or removed: the handler leaves its path alone.
void ForgetTemporary(const std::string& path);

// Between these two the signals wait: a log being put in place is not left half-way.
// Any thread may hold; a signal that reaches another thread waits until every holder
// has released (a few seconds at most) before it cleans up and ends the process.
void HoldInterrupts();
void ReleaseInterrupts();

// For the keyboard on a POSIX terminal: the terminal settings to restore on Ctrl-C while
// they are changed, or null once they are restored.
void NoteTerminalChanged(int fd, const termios* saved);
// True when a handler is installed.
bool InterruptCleanupInstalled();
