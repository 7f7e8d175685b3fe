// The process environment.
#include <cstdlib>

#include "platform/real_platform.h"

// Copies variables out of the process environment, keeping an unset one (nullopt) distinct from
// one set to empty.
extern char** environ;

std::optional<std::string> RealEnvironment::Get(const std::string& name) const {
  const char* value = getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> RealEnvironment::All() const {
  std::vector<std::string> strings;
  // environ itself can be null, as after clearenv.
  for (char** s = environ; s && *s; ++s) strings.emplace_back(*s);
  return strings;
}
