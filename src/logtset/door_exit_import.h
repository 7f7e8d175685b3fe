// The import of the board's door exits into LOGTALY.CFG: Type 15 errorlevels from the
// main batch file, Type 7 optional data from the menu files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text_file.h"
#include "platform/file_system.h"
#include "platform/platform.h"

// Asks for the batch file until the operator confirms its count, writes the Type 15
// section and, when asked for, the Type 7 section (with menunams.tmp and type7.mns).
// `ra_directory` is the RA value. The file ends with an empty line. *unread is appended the
// line naming each file that is there but could not be read, whose exits are missing
// (each shown when met). False when the input ended first.
bool ImportDoorExits(const Platform& platform, TextWriter* cfg, const std::string& ra_directory,
                     std::vector<std::string>* unread);

// Whether a failed open of `name` (with `err`) is taken as a missing file: nothing has
// the name, its drive is not mapped, or it is no regular file (a FIFO or device is never
// waited on). Any other failure is the file's own, never an empty file.
bool TakenAsMissing(FileSystem* fs, const std::string& name, const std::string& err);
// "LOGTSET: can't read NAME: REASON" and, on the line after it, the file's host path and
// the reason (FileDetailLine), shown on standard error and returned as one text (the
// lines joined by a line feed).
std::string CantRead(Console* console, FileSystem* fs, const std::string& name,
                     const std::string& err);
// `line` and, on the line after it, the host path of the file `name` and `reason`
// (FileDetailLine), joined by a line feed; `line` alone when the name can't be resolved.
std::string WithDetail(FileSystem* fs, const std::string& line, const std::string& name,
                       const std::string& reason);
// Shows each line of a text such as CantRead returns on standard error.
void ShowLines(Console* console, const std::string& text);

// A batch line that holds "ERRORLEVEL" in any case.
bool IsErrorlevelLine(std::string_view line);
// The Type 15 entry line of an ERRORLEVEL line: level, "=", the name after its GOTO.
std::string Type15Entry(std::string_view line);
// The bare names of the files the pattern menu directory + "*.mnu" names, in listing
// order (names in capitals, then their own bytes); none when the directory is not there.
// False, with *err, when it is there but can't be listed: an I/O error is no empty one.
bool ListMenuFiles(FileSystem* fs, const std::string& menu_directory,
                   std::vector<std::string>* names, std::string* err);
// The optional data of every Type 7 record of a menu file's bytes, in record order,
// from record 2 on: record 1 holds the menu's prompt.
std::vector<std::string> Type7Entries(std::string_view menu_bytes);
