// Fuzzes the configuration reader and its checks: any file must give a record within
// its limits, and the checks must print nothing but "Can't run!" lines, one per failure.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "run/settings.h"
#include "testing/fake_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool count_today = data[0] & 1;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  Settings settings;
  ReadSettings(text, count_today, &settings);
  FUZZ_CHECK(settings.type15.size() <= static_cast<size_t>(kMaxDoorEntries));
  FUZZ_CHECK(settings.type7.size() <= static_cast<size_t>(kMaxDoorEntries));
  FUZZ_CHECK(settings.entry_count >= 0);
  FUZZ_CHECK(settings.entry_count <= 2 * kMaxDoorEntries);
  if (settings.number_of_days_given && std::isfinite(settings.number_of_days)) {
    float want = count_today ? settings.number_of_days : settings.number_of_days - 1;
    FUZZ_CHECK(settings.day_divisor == want || std::isnan(want));
  }

  FakeConsole console(/*terminal=*/false);
  const bool failed = CheckSettings(settings, &console);
  int lines = 0;
  bool hints = false;
  size_t at = 0;
  const std::string& out = console.output_;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string_view line(out.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The hints of the slips come after the "Can't run!" lines, and only with them.
    const bool hint = line == "logtaly.cfg has Unix line ends; LOGTALY reads CR LF lines" ||
                      (line.size() > 2 && line[0] == '\'' &&
                       line.find("' has a blank before ") != std::string_view::npos);
    if (!line.empty() && hint) {
      FUZZ_CHECK(lines > 0);
      hints = true;
    } else if (!line.empty()) {
      FUZZ_CHECK(line.substr(0, 12) == "Can't run!  ");
      FUZZ_CHECK(!hints);
      ++lines;
    }
    at = end + 1;
  }
  FUZZ_CHECK(failed == (lines > 0));
  FUZZ_CHECK(console.errors_.empty());

  // The checks read the record only.
  Settings again;
  ReadSettings(text, count_today, &again);
  FUZZ_CHECK(again.type15.size() == settings.type15.size());
  FUZZ_CHECK(again.type7.size() == settings.type7.size());
  FUZZ_CHECK(again.output_name == settings.output_name);
  return 0;
}
