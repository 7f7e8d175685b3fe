// The files one fuzz input stands for: their bytes one after another, with kSeparator
// between two files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr std::string_view kSeparator =
    "\x01\x01"
    "FILE\x01\x01";

// The parts of `input` between separators, in order; one part when there is none.
inline std::vector<std::string> SplitFuzzInput(std::string_view input) {
  std::vector<std::string> parts;
  while (true) {
    size_t at = input.find(kSeparator);
    parts.emplace_back(input.substr(0, at));
    if (at == std::string_view::npos) break;
    input.remove_prefix(at + kSeparator.size());
  }
  return parts;
}
