// Shows CP437 text on a UTF-8 terminal: every byte but CR and LF becomes its CP437
// character, the graphic ones below 32 included (the usage graph draws with 0x10 and 0x1F,
// which converters that treat them as control codes drop).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/binary_streams.h"
#include "platform/cp437.h"

namespace {

bool Convert(FILE* in, const char* name) {
  unsigned char block[65536];
  std::string out;
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) {
    out.clear();
    for (size_t i = 0; i < got; ++i) {
      if (block[i] == '\r' || block[i] == '\n') {
        out += static_cast<char>(block[i]);
      } else {
        AppendCp437Glyph(block[i], &out);
      }
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
      std::fprintf(stderr, "cp437_to_utf8: write failed: %s\n", std::strerror(errno));
      return false;
    }
  }
  if (std::ferror(in)) {
    std::fprintf(stderr, "cp437_to_utf8: %s: read failed\n", name);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::puts("usage: cp437_to_utf8 [FILE...]\nWrites CP437 files (or standard input) as UTF-8.");
    return 0;
  }
  MakeStandardStreamsBinary();
  bool ok = true;
  if (argc < 2) ok = Convert(stdin, "standard input");
  for (int i = 1; i < argc; ++i) {
    FILE* in = std::fopen(argv[i], "rb");
    if (!in) {
      std::fprintf(stderr, "cp437_to_utf8: %s: %s\n", argv[i], std::strerror(errno));
      ok = false;
      continue;
    }
    ok = Convert(in, argv[i]) && ok;
    std::fclose(in);
  }
  if (std::fflush(stdout) != 0) ok = false;
  return ok ? 0 : 1;
}
