// A board in memory for the set-up program's tests: CONFIG.RA, menus and the platform fakes.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_file_system.h"
#include "platform/platform.h"
#include "testing/fake_platform.h"
#include "testing/memory_file_system.h"

// The first bytes of a CONFIG.RA record holding a menu directory and a log file path.
inline std::string ConfigRaBytes(const std::string& menu_directory, const std::string& log_path) {
  std::string bytes(1491, '\0');
  bytes[751] = static_cast<char>(menu_directory.size());
  bytes.replace(752, menu_directory.size(), menu_directory);
  bytes[1410] = static_cast<char>(log_path.size());
  bytes.replace(1411, log_path.size(), log_path);
  return bytes;
}

// One 464-byte menu record of the given entry type and optional data.
inline std::string MenuRecord(int type, const std::string& data) {
  std::string record(464, '\0');
  record[0] = static_cast<char>(type);
  record[276] = static_cast<char>(data.size());
  record.replace(277, data.size(), data);
  return record;
}

// The first record of a menu file: the prompt, in light grey (7), with its flags.
inline std::string MenuPrompt() { return MenuRecord(7, " /BS=0"); }

// The board: drive C: is /c on the host, RA=C:\RA, the current directory is /run.
struct TestBoard {
  MemoryFileSystem host;
  FakeEnvironment env;
  DosFileSystem files{&host, &env};
  FakeConsole console{false};
  FakeKeyboard keyboard;
  Platform platform;

  TestBoard() {
    env.Set("LOGTALY_DRIVE_C", "/c");
    env.Set("RA", "C:\\RA");
    host.AddDirectory("/c/RA/MENUS");
    host.AddDirectory("/run");
    std::string err;
    host.ChangeDirectory("/run", &err);
    platform.files = &files;
    platform.console = &console;
    platform.env = &env;
    platform.keyboard = &keyboard;
  }

  void SetConfigRa(const std::string& log_path, const std::string& menu_directory = "C:\\RA\\MENUS\\") {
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
