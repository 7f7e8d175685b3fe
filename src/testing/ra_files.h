// Builders for the binary board files the tools write: CONFIG.RA and menu files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The CONFIG.RA fields our programs read, as a readable description.
struct ConfigRaFields {
  std::string log_path;        // e.g. C:\RA\RA*N.LOG, at most 80 characters
  std::string menu_directory;  // e.g. C:\RA\MENUS\, at most 60 characters
};

// One record of a menu file.
struct MenuEntry {
  int type = 0;               // 7 runs the optional data as a program
  std::string optional_data;  // at most 135 characters
};

// The CONFIG.RA bytes (1491, every unused byte zero). False when a field is too long.
bool BuildConfigRa(const ConfigRaFields& fields, std::string* bytes, std::string* err);
// The menu file bytes, 464 per record: the prompt record (type 7, optional data
// " /BS=0"), then one record an entry. False when an entry does not fit its record.
bool BuildMenuFile(const std::vector<MenuEntry>& entries, std::string* bytes, std::string* err);

// For tests: the CONFIG.RA bytes with these fields, each cut to its size.
std::string ConfigRaBytes(const std::string& menu_directory, const std::string& log_path);
// For tests: one 464-byte menu record of the given type (a byte) and optional data (cut to
// its size).
std::string MenuRecord(int type, const std::string& optional_data);
// For tests: the first record of a menu file, the prompt, as BuildMenuFile writes it.
std::string MenuPrompt();

// Reads "log_path = ..." and "menu_directory = ..." lines; '#' and ';' lines are comments.
// The value is the text after the first "=" with blanks around it removed.
bool ParseConfigRaDescription(std::string_view text, ConfigRaFields* fields, std::string* err);
// Reads one record a line: the type number, one blank, then the optional data as written
// (the rest of the line). '#' lines and empty lines are skipped.
bool ParseMenuDescription(std::string_view text, std::vector<MenuEntry>* entries, std::string* err);

// Reads a whole file / writes a whole file. False with a message on failure.
bool ReadHostFile(const std::string& path, std::string* bytes, std::string* err);
bool WriteHostFile(const std::string& path, std::string_view bytes, std::string* err);
