// Builders for the binary board files the tools write: CONFIG.RA and menu files.
#include "testing/ra_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kConfigRaSize = 1491;
constexpr size_t kMenuDirectoryOffset = 751, kMenuDirectorySize = 60;
// An area is a length byte and then `size` characters, so the log path's text takes bytes 1411 to
// 1490, the last of the 1491. A larger size would write past the end.
constexpr size_t kLogPathOffset = 1410, kLogPathSize = 80;
constexpr size_t kMenuRecordSize = 464;
constexpr size_t kOptionalDataOffset = 276, kOptionalDataSize = 135;
constexpr int kPromptColour = 7;
const char kPromptFlags[] = " /BS=0";

// A length byte followed by the text; the rest of the area stays zero.
bool PutField(std::string* bytes, size_t offset, size_t size, std::string_view text,
              const char* name, std::string* err) {
  // Checked before anything is written, so a refused text leaves the bytes as they were. The sizes
  // must stay at 255 or less for the length to fit its byte; one above 127, such as 135, has to be
  // read back as unsigned.
  if (text.size() > size) {
    *err = std::string(name) + " is longer than " + std::to_string(size) + " characters";
    return false;
  }
  (*bytes)[offset] = static_cast<char>(text.size());
  // No terminator is written. The caller must have made `bytes` long enough for offset + 1 + size.
  text.copy(bytes->data() + offset + 1, text.size());
  return true;
}

// The result is a view into the caller's text and lives no longer than that text. A CR is removed
// at the end only.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Calls `visit` with each line (CR before the LF removed) and its number.
template <typename Visit>
bool ForEachLine(std::string_view text, Visit visit) {
  int number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Numbers start at 1 and count blank and comment lines too, so messages match the text. A
    // false from `visit` ends the walk and becomes the result.
    if (!visit(line, ++number)) return false;
    // A last line without LF ends here; npos + 1 would wrap to 0, remove nothing and loop for
    // ever. A final LF adds no empty line: "a\n" is one visit.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace

bool BuildConfigRa(const ConfigRaFields& fields, std::string* bytes, std::string* err) {
  // Built apart and moved out only on success, so *bytes keeps its old value when a field is
  // refused.
  std::string out(kConfigRaSize, '\0');
  if (!PutField(&out, kMenuDirectoryOffset, kMenuDirectorySize, fields.menu_directory,
                "menu directory", err) ||
      !PutField(&out, kLogPathOffset, kLogPathSize, fields.log_path, "log path", err))
    return false;
  *bytes = std::move(out);
  return true;
}

bool BuildMenuFile(const std::vector<MenuEntry>& entries, std::string* bytes, std::string* err) {
  // Record 1 is the menu's prompt, as a board writes it: light grey with its flags.
  std::vector<MenuEntry> records = {{kPromptColour, kPromptFlags}};
  // The prompt takes index 0, so entry i becomes record i + 1: 4 entries make 5 records, 2320
  // bytes.
  records.insert(records.end(), entries.begin(), entries.end());
  std::string out(records.size() * kMenuRecordSize, '\0');
  for (size_t i = 0; i < records.size(); ++i) {
    const MenuEntry& entry = records[i];
    // Without this check the cast below would keep only the low byte, and 256 would be written as
    // type 0.
    if (entry.type < 0 || entry.type > 255) {
      *err = "menu entry type " + std::to_string(entry.type) + " is not a byte";
      return false;
    }
    size_t record = i * kMenuRecordSize;
    out[record] = static_cast<char>(entry.type);
    if (!PutField(&out, record + kOptionalDataOffset, kOptionalDataSize, entry.optional_data,
                  "optional data", err))
      return false;
  }
  *bytes = std::move(out);
  return true;
}

std::string ConfigRaBytes(const std::string& menu_directory, const std::string& log_path) {
  // The struct has log_path first, the reverse of this function's parameters. Both are strings, so
  // a swap would compile.
  ConfigRaFields fields{log_path.substr(0, kLogPathSize),
                        menu_directory.substr(0, kMenuDirectorySize)};
  std::string bytes, err;
  BuildConfigRa(fields, &bytes, &err);  // the fields fit
  return bytes;
}

std::string MenuRecord(int type, const std::string& optional_data) {
  std::string record(kMenuRecordSize, '\0');
  // The type is not checked here, unlike in BuildMenuFile: the caller keeps it within 0 to 255.
  record[0] = static_cast<char>(type);
  std::string err;
  PutField(&record, kOptionalDataOffset, kOptionalDataSize,
           std::string_view(optional_data).substr(0, kOptionalDataSize), "optional data", &err);
  return record;
}

// Built from the same constants as BuildMenuFile's first record, so the two stay alike.
std::string MenuPrompt() { return MenuRecord(kPromptColour, kPromptFlags); }

// Fields the text doesn't name keep their old values, and a repeated key takes its last value.
// Lines before a bad one have already been stored when this returns false.
bool ParseConfigRaDescription(std::string_view text, ConfigRaFields* fields, std::string* err) {
  return ForEachLine(text, [&](std::string_view line, int number) {
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') return true;
    size_t equals = trimmed.find('=');
    std::string_view key = Trim(trimmed.substr(0, equals));
    if (equals == std::string_view::npos) {
      *err = "line " + std::to_string(number) + ": no '='";
      return false;
    }
    std::string_view value = Trim(trimmed.substr(equals + 1));
    if (key == "log_path") {
      fields->log_path = value;
    } else if (key == "menu_directory") {
      fields->menu_directory = value;
    } else {
      *err = "line " + std::to_string(number) + ": unknown field '" + std::string(key) + "'";
      return false;
    }
    return true;
  });
}

bool ParseMenuDescription(std::string_view text, std::vector<MenuEntry>* entries,
                          std::string* err) {
  // Entries are added to what the vector already holds, and those read before a bad line stay in
  // it.
  return ForEachLine(text, [&](std::string_view line, int number) {
    // Only a '#' in the first column starts a comment; an indented one is refused below as a
    // missing type number.
    if (Trim(line).empty() || line[0] == '#') return true;
    size_t digits = 0;
    int type = 0;
    // At most three digits are read, so `type` can't overflow: "1234" stops at the 4, which is not
    // a blank, and is refused. "999" passes here and is refused by BuildMenuFile.
    while (digits < line.size() && digits < 3 && line[digits] >= '0' && line[digits] <= '9')
      type = type * 10 + (line[digits++] - '0');
    if (digits == 0 || (digits < line.size() && line[digits] != ' ')) {
      *err = "line " + std::to_string(number) + ": expected a type number and a blank";
      return false;
    }
    MenuEntry entry;
    entry.type = type;
    // Just one blank is dropped, so "7  X" gives " X" and trailing blanks stay. A bare "0" leaves
    // the data empty.
    if (digits < line.size()) entry.optional_data = line.substr(digits + 1);
    entries->push_back(entry);
    return true;
  });
}

bool ReadHostFile(const std::string& path, std::string* bytes, std::string* err) {
  // Binary mode keeps CR LF pairs and 0x1A bytes as they are on Windows.
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  bytes->clear();
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes->append(block, got);
  // fread returns 0 at the end and on an error alike, so the error flag decides, and it must be
  // read before fclose. After a failed read `bytes` holds the part that was read.
  bool ok = !std::ferror(file);
  if (!ok) *err = path + ": read failed";
  std::fclose(file);
  return ok;
}

bool WriteHostFile(const std::string& path, std::string_view bytes, std::string* err) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that it runs even after a short write. Its result counts because
  // buffered bytes may reach the disk only then. A failure can leave a partial file, the old
  // contents being gone since fopen.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) *err = path + ": write failed";
  return ok;
}
