// The fields both programs read from the board's CONFIG.RA record.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

struct ConfigRa {
  std::string menu_directory;  // offset 751, 1 + 60 bytes
  std::string log_path;        // offset 1410, 1 + 80 bytes
};

constexpr size_t kConfigRaMenuBytes = 812;  // what the set-up program's menu scan reads
constexpr size_t kConfigRaLogBytes = 1491;  // what reading the log path needs

// Takes the fields from the first bytes of the record; missing bytes read as zeros.
// A length byte larger than its field takes the whole field.
ConfigRa ParseConfigRa(std::string_view bytes);
// Reads the first `bytes` bytes of the file (read-only, never creating it). False when it
// cannot be opened or read; a short file gives fewer bytes in `*data`.
bool ReadConfigRaBytes(FileSystem* fs, const std::string& path, size_t bytes, std::string* data,
                       std::string* err);
