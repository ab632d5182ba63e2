#pragma once

// What the hardening tests share: a scratch folder, file helpers, and the
// batch front end run as a separate program.

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace tessary::testing {

namespace fs = std::filesystem;

inline const std::string kLoadFailed = "ERROR! Problem Loading image!";
inline const std::string kLoaded = "Matrix Created Successfully";
inline const std::string kPosted = "posting complete";
inline const std::string kNoImage = "You must load an image before any operations can be done!";

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}


struct BatchResult {
  int exit_code = -1;  // -1: ended by a signal
  int signal = 0;
  std::string out, err;
};

// Runs command (a shell command line) and collects what it printed.
inline BatchResult RunShell(const std::string& command, const fs::path& scratch) {
  BatchResult result;
  const fs::path err = scratch / ".stderr";
  const std::string line = command + " 2>" + err.string();
  FILE* pipe = ::popen(line.c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.err = ReadFile(err);
  fs::remove(err);
  return result;
}

// A word for the shell, in single quotes.
inline std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline BatchResult RunBatch(const std::vector<std::string>& arguments, const fs::path& scratch,
                            const std::string& prefix = "") {
  std::string command = prefix + Quoted(TESSARY_BATCH);
  for (const std::string& a : arguments) command += " " + Quoted(a);
  return RunShell(command, scratch);
}

}  // namespace tessary::testing
