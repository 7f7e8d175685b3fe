// Fuzzes the menu-file record reader, alone and inside the whole set-up dialogue: the
// input is a main batch file and up to four menu files separated by kSeparator. The
// record reader must find exactly the Type 7 records a plain walk over the 464-byte
// records after the prompt record finds, and the dialogue must write their optional data, and the
// batch file's errorlevel lines, into LOGTALY.CFG and type7.mns in listing order.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_file.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "logtset/door_exit_import.h"
#include "logtset/run_setup.h"
#include "testing/test_board.h"

namespace {

// Listed in this order: capitals first, then the names' own bytes.
const char* const kMenuNames[] = {"A.MNU", "b.mnu", "C.MNU", "D.MNU"};

// Record k at byte (k - 1) * 464, of which 414 bytes are read; record 1 is the menu's
// prompt and is skipped; a record read short is still examined, its missing bytes zero,
// and ends the file.
std::vector<std::string> ReferenceType7(std::string_view bytes) {
  std::vector<std::string> entries;
  for (size_t offset = 464;; offset += 464) {
    std::string record(414, '\0');
    size_t got = offset < bytes.size() ? std::min<size_t>(414, bytes.size() - offset) : 0;
    for (size_t i = 0; i < got; ++i) record[i] = bytes[offset + i];
    if (record[0] == 7) {
      size_t length = std::min<size_t>(static_cast<uint8_t>(record[276]), 135);
      entries.push_back(record.substr(277, length));
    }
    if (got < 414) break;
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts =
      SplitFuzzInput(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string batch = parts[0];
  std::vector<std::string> menus(parts.begin() + 1, parts.end());
  if (menus.size() > 4) menus.resize(4);

  for (const std::string& menu : menus) FUZZ_CHECK(Type7Entries(menu) == ReferenceType7(menu));
  FUZZ_CHECK(Type7Entries(batch) == ReferenceType7(batch));

  TestBoard board;
  MemoryFileSystem& host = board.host;
  board.SetConfigRa("C:\\RA\\RA*N.LOG");
  host.AddFile("/c/RA/BBS.BAT", batch);
  for (size_t i = 0; i < menus.size(); ++i)
    host.AddFile(std::string("/c/RA/MENUS/") + kMenuNames[i], menus[i]);
  // Nine defaults (the node question is not asked), the batch file, its confirmation
  // and yes to the Type 7 exits.
  board.Type(std::vector<std::string>(9, ""));
  board.Type({"C:\\RA\\BBS.BAT", "Y", "Y"});
  FUZZ_CHECK(RunSetup(board.platform) == 0);

  const std::string cfg = host.Contents("/run/LOGTALY.CFG");
  std::string type15, type7, list;
  for (const std::string& line : SplitTextLines(batch))
    if (IsErrorlevelLine(line)) type15 += Type15Entry(line) + "\r\n";
  for (size_t i = 0; i < menus.size(); ++i) {
    for (const std::string& entry : ReferenceType7(menus[i])) {
      type7 += entry + "=\r\n";
      list += std::string(kMenuNames[i]) + "     " + entry + "\r\n";
    }
  }
  const std::string type15_header = "[Type_15_Games]\r\n";
  const std::string type7_header = "[Type_7_Games]\r\n";
  size_t at15 = cfg.find(type15_header);
  FUZZ_CHECK(at15 != std::string::npos);
  FUZZ_CHECK(cfg.compare(at15 + type15_header.size(), type15.size(), type15) == 0);
  // The file ends with the Type 7 section and the empty line that ends it.
  const std::string tail = type7_header + type7 + "\r\n";
  FUZZ_CHECK(cfg.size() >= tail.size());
  FUZZ_CHECK(cfg.compare(cfg.size() - tail.size(), std::string::npos, tail) == 0);
  FUZZ_CHECK(host.Contents("/run/type7.mns") == list);
  FUZZ_CHECK(!host.Exists("/run/LOGTALY.CFG.new"));
  return 0;
}
