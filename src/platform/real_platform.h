// The host's own file system, terminal, clock, environment, keyboard and process start.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/launcher.h"

struct RealFileSystem : FileSystem {
  std::unique_ptr<InputFile> OpenRead(const std::string& path, std::string* err) override;
  std::unique_ptr<OutputFile> Create(const std::string& path, std::string* err) override;
  std::unique_ptr<OutputFile> OpenAppend(const std::string& path, std::string* err) override;
  bool Stat(const std::string& path, FileInfo* info, std::string* err) override;
  bool Remove(const std::string& path, std::string* err) override;
  bool Rename(const std::string& from, const std::string& to, std::string* err) override;
  bool SyncDirectory(const std::string& dir, std::string* err) override;
  bool CopyOwnerAndMode(const std::string& from, const std::string& to, std::string* err) override;
  bool RealPath(const std::string& path, std::string* real, std::string* err) override;
  bool ListDirectory(const std::string& dir, std::vector<std::string>* names, std::string* err) override;
  std::string CurrentDirectory() override;
  bool ChangeDirectory(const std::string& path, std::string* err) override;
  bool LockDirectory(const std::string& dir, bool* held_elsewhere, std::string* err) override;
};

// Standard output: a terminal (ANSI/VT, CP437 shown as UTF-8 under a UTF-8 locale) or a
// plain stream. Keeps a shadow of the screen so a redraw of the same characters writes
// nothing, and flushes at most a few dozen times a second.
struct TerminalConsole;   // defined in terminal_console.h
// Creates the console for this process's standard output and environment.
Console* NewStandardConsole(const Environment& env);

struct RealClock : Clock {
  LocalTime Now() override;
};

struct RealEnvironment : Environment {
  std::optional<std::string> Get(const std::string& name) const override;
  std::vector<std::string> All() const override;
};

// Standard input: a terminal (the terminal's line editing; one key in non-canonical
// mode for WaitKey) or a pipe.
struct StandardKeyboard : Keyboard {
  StandardKeyboard();
  bool ReadLine(std::string* line) override;
  bool Echoes() const override;
  bool WaitKey() override;
 private:
  bool terminal_;
};

struct RealLauncher : Launcher {
  bool RunSetupProgram(std::string* name, std::string* err) override;
};
