#pragma once

// Whole files in and out, bytes as they are.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace tessary::testing {

// The bytes of a file, or nothing when it cannot be opened.
inline std::optional<std::string> TryReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of a file; "<missing>" when it cannot be opened, which no file
// of ours holds.
inline std::string ReadFile(const std::filesystem::path& path) {
  return TryReadFile(path).value_or("<missing>");
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tessary::testing
