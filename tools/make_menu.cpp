// Builds a menu file (*.MNU) from a readable description, one menu entry a line.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "testing/ra_files.h"

namespace {

// Collects two required paths, then runs read, parse, build and write as one chain that passes
// text, entries and bytes along in memory. The first step to fail ends the chain and gives exit
// status 1, while command-line errors give 64.
const char kUsage[] =
    "usage: make_menu --from DESCRIPTION --out FILE.MNU\n"
    "DESCRIPTION holds one entry a line: the entry type, a blank, the optional data\n"
    "(for example '7 C:\\DOORS\\CASINO.BAT *N'); lines beginning '#' are comments.\n"
    "The file's first record is the menu's prompt (type 7, optional data ' /BS=0'),\n"
    "written before the entries.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string from, out, err, text;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // The bounds test comes first, so a trailing --from with no value falls through to the
    // bad-argument message. With '--from A --out B', i goes 1, 2, then 3, 4.
    if (i + 1 < argc && (arg == "--from" || arg == "--out")) {
      (arg == "--from" ? from : out) = argv[++i];
    } else {
      std::fprintf(stderr, "make_menu: bad argument %s\n%s", argv[i], kUsage);
      return 64;
    }
  }
  // An empty string passed as a value counts as missing too.
  if (from.empty() || out.empty()) {
    std::fprintf(stderr, "make_menu: --from and --out are needed\n%s", kUsage);
    return 64;
  }
  std::vector<MenuEntry> entries;
  std::string bytes;
  // The order matters: the output is written only once the whole menu has been built.
  if (!ReadHostFile(from, &text, &err) || !ParseMenuDescription(text, &entries, &err) ||
      !BuildMenuFile(entries, &bytes, &err) || !WriteHostFile(out, bytes, &err)) {
    std::fprintf(stderr, "make_menu: %s: %s\n", from.c_str(), err.c_str());
    return 1;
  }
  return 0;
}
