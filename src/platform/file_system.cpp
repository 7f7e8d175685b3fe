// Whole-file reading on top of any FileSystem.
#include "platform/file_system.h"

bool ReadWholeFile(FileSystem* fs, const std::string& path, std::string* contents, std::string* err) {
  std::unique_ptr<InputFile> file = fs->OpenRead(path, err);
  if (!file) return false;
  contents->clear();
  char buffer[1 << 16];
  for (;;) {
    int64_t got = file->Read(buffer, sizeof buffer, err);
    if (got < 0) return false;
    if (got == 0) return true;
    contents->append(buffer, static_cast<size_t>(got));
  }
}
