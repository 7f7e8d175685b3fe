// The fields both programs read from the board's CONFIG.RA record.
#include "common/config_ra.h"

#include <algorithm>

namespace {

constexpr size_t kMenuDirectoryOffset = 751;
constexpr size_t kMenuDirectorySize = 60;
constexpr size_t kLogPathOffset = 1410;
constexpr size_t kLogPathSize = 80;

// A length byte and a fixed text area; bytes past the end of `bytes` read as zeros.
std::string LengthPrefixed(std::string_view bytes, size_t offset, size_t size) {
  auto byte_at = [&](size_t i) { return i < bytes.size() ? bytes[i] : '\0'; };
  size_t length = std::min<size_t>(static_cast<unsigned char>(byte_at(offset)), size);
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) text[i] = byte_at(offset + 1 + i);
  return text;
}

}  // namespace

ConfigRa ParseConfigRa(std::string_view bytes) {
  ConfigRa config;
  config.menu_directory = LengthPrefixed(bytes, kMenuDirectoryOffset, kMenuDirectorySize);
  config.log_path = LengthPrefixed(bytes, kLogPathOffset, kLogPathSize);
  return config;
}

bool ReadConfigRaBytes(FileSystem* fs, const std::string& path, size_t bytes, std::string* data,
                       std::string* err) {
  data->clear();
  std::unique_ptr<InputFile> file = fs->OpenRead(path, err);
  if (!file) return false;
  data->resize(bytes);
  size_t have = 0;
  while (have < bytes) {
    int64_t got = file->Read(&(*data)[have], bytes - have, err);
    if (got < 0) {
      data->resize(have);
      return false;
    }
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  data->resize(have);
  return true;
}
