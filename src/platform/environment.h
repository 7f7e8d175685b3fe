// The process environment.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_path.h"

struct Environment {
  virtual ~Environment() = default;
  // The value of one variable; nullopt when it is not set.
  virtual std::optional<std::string> Get(const std::string& name) const = 0;
  // Every "NAME=value" string, in the order the environment holds them.
  virtual std::vector<std::string> All() const = 0;
  // The value of a variable that names a host directory (LOGTALY_DRIVE_X); nullopt when it
  // is not set. Get's text, but where texts and host paths are spelled apart (Windows).
  virtual std::optional<HostPath> GetHostPath(const std::string& name) const {
    std::optional<std::string> value = Get(name);
    if (!value) return std::nullopt;
    return HostPath(std::move(*value));
  }
};
