// The process environment.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Environment {
  virtual ~Environment() = default;
  // The value of one variable; nullopt when it is not set.
  virtual std::optional<std::string> Get(const std::string& name) const = 0;
  // Every "NAME=value" string, in the order the environment holds them.
  virtual std::vector<std::string> All() const = 0;
};
