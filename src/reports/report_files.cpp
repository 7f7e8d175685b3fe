// Saving a finished report file, with the warning when it cannot be saved.
#include "reports/report_files.h"

#include "common/report_pair.h"

void SaveReport(FileSystem* fs, const std::string& name, std::string_view bytes,
                Warnings* warnings) {
  // A killed run's temporaries of the file would pile up: those whose lock no run holds go.
  RemoveLeftTemporaries(fs, name);
  std::string err;
  if (!ReplaceFile(fs, name, bytes, &err)) warnings->CantWrite(name, err);
}
