// Fuzzes the CONFIG.RA record reader: any bytes, short or long, give fields no longer
// than their areas, taken from the bytes at their offsets; reading the file through the
// file system layer gives the same fields.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/config_ra.h"
#include "fuzz/fuzz_check.h"
#include "platform/dos_file_system.h"
#include "testing/fake_platform.h"
#include "testing/memory_file_system.h"

namespace {

// The field's bytes as the record holds them (missing bytes are zeros).
std::string FieldBytes(std::string_view bytes, size_t offset, size_t area) {
  size_t length = offset < bytes.size() ? static_cast<uint8_t>(bytes[offset]) : 0;
  if (length > area) length = area;
  std::string field;
  for (size_t i = 0; i < length; ++i) {
    size_t at = offset + 1 + i;
    field.push_back(at < bytes.size() ? bytes[at] : '\0');
  }
  return field;
}

// The field must be the record's bytes, or those bytes up to a NUL where it ends early.
bool FieldMatches(const std::string& got, const std::string& want) {
  if (got == want) return true;
  return got.size() < want.size() && want.compare(0, got.size(), got) == 0 &&
         want[got.size()] == '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ConfigRa record = ParseConfigRa(bytes);
  FUZZ_CHECK(record.menu_directory.size() <= 60);
  FUZZ_CHECK(record.log_path.size() <= 80);
  FUZZ_CHECK(FieldMatches(record.menu_directory, FieldBytes(bytes, 751, 60)));
  FUZZ_CHECK(FieldMatches(record.log_path, FieldBytes(bytes, 1410, 80)));

  MemoryFileSystem host;
  host.AddFile("/board/ra/config.ra", bytes);
  FakeEnvironment env;
  env.Set("LOGTALY_DRIVE_C", "/board");
  DosFileSystem dos(&host, &env);
  for (size_t want : {kConfigRaMenuBytes, kConfigRaLogBytes}) {
    std::string read, err;
    FUZZ_CHECK(ReadConfigRaBytes(&dos, "C:\\RA\\CONFIG.RA", want, &read, &err));
    FUZZ_CHECK(read.size() <= want);
    FUZZ_CHECK(read == bytes.substr(0, want));
    const ConfigRa again = ParseConfigRa(read);
    if (want == kConfigRaLogBytes) {
      FUZZ_CHECK(again.log_path == record.log_path);
      FUZZ_CHECK(again.menu_directory == record.menu_directory);
    } else {
      FUZZ_CHECK(again.menu_directory == record.menu_directory);
    }
  }
  return 0;
}
