// The host's own file system, terminal, clock, environment, keyboard and process start.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"
#include "platform/keyboard.h"
#include "platform/launcher.h"

// Errors are the system's texts (the C locale's). LockDirectory keeps its descriptor open
// for the rest of the process.
struct RealFileSystem : HostFileSystem {
  std::unique_ptr<InputFile> OpenRead(const HostPath& path, std::string* err) override;
  std::unique_ptr<OutputFile> Create(const HostPath& path, std::string* err) override;
  std::unique_ptr<OutputFile> OpenAppend(const HostPath& path, std::string* err) override;
  std::unique_ptr<OutputFile> CreateTemporary(const HostPath& prefix, const std::string& suffix,
                                              HostPath* path, std::string* err) override;
  std::unique_ptr<FileLock> LockFile(const HostPath& path, int wait_ms, bool* held_elsewhere,
                                     std::string* err) override;
  bool Stat(const HostPath& path, FileInfo* info, std::string* err) override;
  bool Remove(const HostPath& path, std::string* err) override;
  bool Rename(const HostPath& from, const HostPath& to, std::string* err) override;
  bool HardLink(const HostPath& from, const HostPath& to, std::string* err) override;
  bool SyncDirectory(const HostPath& dir, std::string* err) override;
  bool MakeDirectory(const HostPath& dir, std::string* err) override;
  bool CopyOwnerAndMode(const HostPath& from, const HostPath& to, std::string* err) override;
  bool RealPath(const HostPath& path, HostPath* real, std::string* err) override;
  bool ListDirectory(const HostPath& dir, std::vector<std::string>* names,
                     std::string* err) override;
  HostPath CurrentDirectory() override;
  bool ChangeDirectory(const HostPath& path, std::string* err) override;
  void LetWritersFinish() override;
  bool LockDirectory(const HostPath& dir, bool* held_elsewhere, std::string* err) override;
#ifdef _WIN32
  // Windows names are UTF-16, which host paths carry as UTF-8; DOS names are CP437.
  std::string HostNameFor(const std::string& dos_name) override;
  std::string DosNameFor(const std::string& host_name) override;
#endif
};

// Standard output: a terminal (ANSI/VT, CP437 shown as UTF-8 under a UTF-8 locale) or a
// plain stream. Keeps a shadow of the screen so a redraw of the same characters writes
// nothing, and flushes at most a few dozen times a second.
struct TerminalConsole;  // defined in terminal_console.h
// Creates the console for this process's standard output and environment: a terminal
// when standard output is one and TERM is set, not empty and not "dumb".
Console* NewStandardConsole(const Environment& env);

struct RealClock : Clock {
  LocalTime Now() override;
  int64_t SteadyMilliseconds() override;
};
// The local time of a moment, rounded to the nearest second (half up).
LocalTime RoundedLocalTime(int64_t seconds, int64_t nanoseconds);

struct RealEnvironment : Environment {
  std::optional<std::string> Get(const std::string& name) const override;
  std::vector<std::string> All() const override;
#ifdef _WIN32
  // Windows' values are UTF-16: texts read as CP437, host paths as host paths carry them.
  std::optional<HostPath> GetHostPath(const std::string& name) const override;
#endif
};

// Standard input: a terminal (the terminal's line editing; one key in non-canonical
// mode for WaitKey) or a pipe.
// The standard console is flushed before every read. Input is read a byte at a time, so
// nothing meant for a program started later is taken.
struct StandardKeyboard : Keyboard {
  StandardKeyboard();
  explicit StandardKeyboard(int fd);
  bool ReadLine(std::string* line) override;
  bool Echoes() const override;
  bool WaitKey() override;

 private:
  // One byte; false at the end of input.
  bool ReadByte(char* c);
  int fd_;
  bool terminal_;
  bool skip_lf_ = false;  // a CR ended the last line: a LF right after it belongs to it
};

// The SIGINT handler of interrupt.h, for a file of `files` (whose host path it finds;
// the name itself serves when it can't be found).
struct RealInterruptCleanup : InterruptCleanup {
  explicit RealInterruptCleanup(FileSystem* files) : files_(files) {}
  void RemoveOnInterrupt(const std::string& name) override;
  void Clear() override;
  void Hold() override;
  void Release() override;

 private:
  FileSystem* files_;
};

// Runs "logtset" from the directory of the running program; *name is its path.
struct RealLauncher : Launcher {
  bool RunSetupProgram(std::string* name, std::string* err) override;
};
