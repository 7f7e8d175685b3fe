// Report files written whole under a temporary name and moved into place, and the pair
// of a coloured (.ANS) and a plain (.ASC) rendering of one report.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

// One report being built in memory: items and CR LF line ends.
struct ReportText {
  std::string bytes;
  void Item(std::string_view text) { bytes += text; }
  void EndLine() { bytes += "\r\n"; }
  void Line(std::string_view text) {
    Item(text);
    EndLine();
  }
};

// The coloured and plain renderings of one report.
struct ReportPair {
  ReportText coloured;  // base + ".ANS"
  ReportText plain;     // base + ".ASC"
};

// ESC "[0m" ESC "[255D" CR LF, the last line of every coloured file.
void WriteResetLine(ReportText* text);

// Writes `bytes` as `name` + "." + a tag of this run's own + ".new" (synced), then renames
// it over `name`. On failure the temporary is removed, the earlier file is left as it
// was, and false is returned; a `name` that is not a regular file is not touched.
bool ReplaceFile(FileSystem* fs, const std::string& name, std::string_view bytes, std::string* err);
// Removes the temporaries of `name` (NAME.tag.new) that killed processes left; one a live
// process is writing is locked by it and stays.
void RemoveLeftTemporaries(FileSystem* fs, const std::string& name);
