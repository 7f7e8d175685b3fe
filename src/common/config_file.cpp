// Which file is the configuration, by one rule for both programs, and its size limit.
#include "common/config_file.h"

#include <algorithm>

#include "common/number_reader.h"
#include "platform/ascii_case.h"

std::string ConfigurationName(FileSystem* fs, std::vector<std::string>* variants) {
  variants->clear();
  std::vector<std::string> names;
  std::string err;
  // A failed listing is treated like a directory with no match: variants stays empty, the default
  // name is returned, and err goes no further.
  if (fs->ListDirectory(".", &names, &err)) {
    for (const std::string& name : names)
      if (EqualIgnoringCase(name, "LOGTALY.CFG")) variants->push_back(name);
  }
  std::sort(variants->begin(), variants->end());
  // Capitals sort before small letters, so the all-lowercase name comes last and front() would
  // pick LOGTALY.CFG or Logtaly.cfg ahead of it; hence this test comes first.
  if (std::find(variants->begin(), variants->end(), "logtaly.cfg") != variants->end())
    return "logtaly.cfg";
  if (!variants->empty()) return variants->front();
  return "LOGTALY.CFG";
}

std::string SeveralConfigurationsWarning(const std::string& program,
                                         const std::vector<std::string>& variants,
                                         const std::string& used) {
  std::string list;
  // The list is empty only before the first name, so two names give "A, B" with no leading comma.
  for (const std::string& name : variants) list += (list.empty() ? "" : ", ") + name;
  return program + ": several configuration files differ only in case (" + list + "); using " +
         used;
}
