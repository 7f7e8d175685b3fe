// Boards in memory for tests: every platform fake wired into one bundle, and the set-up
// program's board with CONFIG.RA and menus.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_file_system.h"
#include "platform/platform.h"
#include "testing/fake_platform.h"
#include "testing/memory_file_system.h"
#include "testing/ra_files.h"

// A host file system in memory, the DOS file system over it, and the fakes of every other
// service, all handed out by `platform`. Drive mappings and directories are the test's.
struct FakeBoard {
  MemoryFileSystem host;
  FakeEnvironment env;
  DosFileSystem files{&host, &env};
  FakeConsole console;
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeLauncher launcher;
  FakeInterruptCleanup interrupts;
  Platform platform;

  explicit FakeBoard(bool terminal = false) : console(terminal) {
    platform.files = &files;
    platform.console = &console;
    platform.clock = &clock;
    platform.env = &env;
    platform.launcher = &launcher;
    platform.keyboard = &keyboard;
    platform.interrupts = &interrupts;
  }

  // Makes `directory` on the host and starts the program in it.
  void StartIn(const std::string& directory) {
    host.AddDirectory(directory);
    std::string err;
    host.ChangeDirectory(HostPath(directory), &err);
  }
};

// The set-up program's board: drive C: is /c on the host, RA=C:\RA, the current directory
// is /run.
struct TestBoard : FakeBoard {
  TestBoard() {
    env.Set("LOGTALY_DRIVE_C", "/c");
    env.Set("RA", "C:\\RA");
    host.AddDirectory("/c/RA/MENUS");
    StartIn("/run");
  }

  void SetConfigRa(const std::string& log_path,
                   const std::string& menu_directory = "C:\\RA\\MENUS\\") {
    host.AddFile("/c/RA/CONFIG.RA", ConfigRaBytes(menu_directory, log_path));
  }
  void Type(const std::vector<std::string>& lines) {
    keyboard.lines.insert(keyboard.lines.end(), lines.begin(), lines.end());
  }
};

// Text lines joined with CR LF ends.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}
