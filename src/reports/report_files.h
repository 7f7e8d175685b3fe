// Saving a finished report file, with the warning when it cannot be saved.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "run/warnings.h"

// Replaces the file `name` (a path text as built from the settings) by `bytes`. On
// failure the earlier file stays, and one warning names the file. The temporaries of
// `name` that killed runs left are removed first.
void SaveReport(FileSystem* fs, const std::string& name, std::string_view bytes,
                Warnings* warnings);
