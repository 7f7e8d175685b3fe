// A Windows program that holds a file the way another program on the board would, for
// the whole-program tests under Wine (sharing and locks hold only between Windows
// processes there):
//   hold_file open FILE   opens FILE for reading and writing, sharing both but not
//                         delete, as a node that keeps its log open
//   hold_file lock DIR    holds the run lock of DIR as a running LOGTALY does
// It says "held" on standard output, then holds until standard input ends.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "open") != 0 && std::strcmp(argv[1], "lock") != 0)) {
    std::fputs("usage: hold_file open FILE | lock DIR\n", stderr);
    return 64;
  }
  bool lock = std::strcmp(argv[1], "lock") == 0;
  std::string path = argv[2];
  if (lock) path += "\\logtaly.lck";
  DWORD share = lock ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                     : FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | (lock ? DELETE : 0), share,
                            nullptr, lock ? OPEN_ALWAYS : OPEN_EXISTING,
                            lock ? FILE_FLAG_DELETE_ON_CLOSE : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: can't open %s: error %lu\n", path.c_str(), GetLastError());
    return 1;
  }
  if (lock) {
    OVERLAPPED at = {};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      std::fprintf(stderr, "hold_file: can't lock %s: error %lu\n", path.c_str(), GetLastError());
      return 1;
    }
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  char buffer[64];
  while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
  }
  CloseHandle(file);
  return 0;
}
