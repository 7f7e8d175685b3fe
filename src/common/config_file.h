// Which file is the configuration, by one rule for both programs, and its size limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

// The configuration is read whole; a larger file is refused, not taken as empty.
constexpr uint64_t kConfigurationLimit = 1 << 20;

// The name of the configuration in the current directory: "logtaly.cfg" when that exact
// name exists, else the first of its case variants in byte order, else "LOGTALY.CFG".
// *variants gets every case variant present, in byte order.
std::string ConfigurationName(FileSystem* fs, std::vector<std::string>* variants);

// PROGRAM + ": several configuration files differ only in case (A, B); using USED"
std::string SeveralConfigurationsWarning(const std::string& program,
                                         const std::vector<std::string>& variants,
                                         const std::string& used);
