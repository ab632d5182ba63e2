#pragma once

// The jobs of tests/golden, for the tests that run them (see README.md).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tessary::testing {

inline std::vector<std::string> GoldenCaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(GOLDEN_DIR))
    if (entry.is_directory() && std::filesystem::exists(entry.path() / "args"))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The tessary-batch arguments of case `name`, with {picture}, {out} and
// {heights} filled in.
inline std::vector<std::string> GoldenArguments(const std::string& name, const std::string& out,
                                                const std::string& heights) {
  const std::filesystem::path folder = std::filesystem::path(GOLDEN_DIR) / name;
  const std::pair<std::string, std::string> names[] = {
      {"{picture}", (folder / "picture.bmp").string()}, {"{out}", out}, {"{heights}", heights}};
  std::vector<std::string> arguments;
  std::ifstream args(folder / "args");
  for (std::string line; std::getline(args, line);) {
    if (line.empty()) continue;
    for (const auto& [from, to] : names)
      for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
        line.replace(at, from.size(), to);
    arguments.push_back(line);
  }
  return arguments;
}

// A test name for a case: "dip-rise" is "dip_rise".
inline std::string GoldenTestName(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

}  // namespace tessary::testing
