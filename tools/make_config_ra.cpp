// Builds a board's CONFIG.RA from a readable description, so no binary is committed.

#include <cstdio>
#include <string>
#include <string_view>

#include "testing/ra_files.h"

namespace {

// Turns command-line options, and optionally a description, into one ConfigRaFields, then builds
// the bytes in memory and writes them to the --out path. Arguments take effect left to right, so
// an option placed after --from replaces what the description set for that field. Exit status is
// 64 for a command-line error and 1 when reading, parsing, building or writing fails.
const char kUsage[] =
    "usage: make_config_ra --out FILE [--from DESCRIPTION] [--log-path TEXT] [--menu-dir TEXT]\n"
    "Writes the CONFIG.RA fields LOGTALY and LOGTSET read. DESCRIPTION holds lines\n"
    "'log_path = C:\\RA\\RA*N.LOG' and 'menu_directory = C:\\RA\\MENUS\\'; options override it.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string out, err, text;
  ConfigRaFields fields;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Guarantees that argv[++i] below stays inside the arguments; a lone unknown option in last
    // place is also reported here.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "make_config_ra: %s needs a value\n%s", argv[i], kUsage);
      return 64;
    }
    const char* value = argv[++i];
    if (arg == "--out") {
      out = value;
    } else if (arg == "--from") {
      if (!ReadHostFile(value, &text, &err) || !ParseConfigRaDescription(text, &fields, &err)) {
        std::fprintf(stderr, "make_config_ra: %s: %s\n", value, err.c_str());
        return 1;
      }
    } else if (arg == "--log-path") {
      fields.log_path = value;
    } else if (arg == "--menu-dir") {
      fields.menu_directory = value;
    } else {
      // i already points at the value, so the option's name is at i - 1.
      std::fprintf(stderr, "make_config_ra: unknown option %s\n%s", argv[i - 1], kUsage);
      return 64;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "make_config_ra: --out FILE is needed\n%s", kUsage);
    return 64;
  }
  std::string bytes;
  // Short-circuiting means a failed build never reaches the write.
  if (!BuildConfigRa(fields, &bytes, &err) || !WriteHostFile(out, bytes, &err)) {
    std::fprintf(stderr, "make_config_ra: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
