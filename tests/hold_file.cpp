// A Windows program that holds a file the way another program on the board would, for
// the whole-program tests under Wine (sharing and locks hold only between Windows
// processes there):
//   hold_file open FILE   opens FILE for reading and writing, sharing both but not
//                         delete, as a node that keeps its log open
//   hold_file lock DIR    holds the run lock of DIR as a running LOGTALY does
//   hold_file log FILE    holds the lock of the node log FILE as a running LOGTALY does
// It says "held" on standard output, then holds until standard input ends.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/real_platform.h"

int main(int argc, char** argv) {
  const std::string how = argc == 3 ? argv[1] : "";
  if (how != "open" && how != "lock" && how != "log") {
    std::fputs("usage: hold_file open FILE | lock DIR | log FILE\n", stderr);
    return 64;
  }
  const std::string path = argv[2];
  RealFileSystem files;
  std::unique_ptr<FileLock> log_lock;
  HANDLE file = INVALID_HANDLE_VALUE;
  bool held_elsewhere = false, ok = false;
  std::string err;
  if (how == "open") {
    file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ok = file != INVALID_HANDLE_VALUE;
    if (!ok) err = "error " + std::to_string(GetLastError());
  } else if (how == "lock") {
    ok = files.LockDirectory(HostPath(path), &held_elsewhere, &err);
  } else {
    log_lock = files.LockFile(HostPath(path), 0, &held_elsewhere, &err);
    ok = log_lock != nullptr;
  }
  if (!ok) {
    std::fprintf(stderr, "hold_file: can't hold %s: %s\n", path.c_str(), err.c_str());
    return 1;
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  char buffer[64];
  while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return 0;
}
