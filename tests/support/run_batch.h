#pragma once

// Runs a program as a script would and collects its exit code and what it
// printed. RunBatch runs tessary-batch, whose path the test's build gives
// as TESSARY_BATCH.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/read_file.h"

namespace tessary::testing {

struct BatchResult {
  int exit_code = -1;  // -1: ended by a signal
  int signal = 0;
  std::string out, err;
};

// A word for the shell, in single quotes.
inline std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs command (a shell command line); its standard error goes through a
// file in scratch, which is removed again.
inline BatchResult RunShell(const std::string& command, const std::filesystem::path& scratch) {
  BatchResult result;
  const std::filesystem::path err = scratch / ".stderr";
  const std::string line = command + " 2>" + Quoted(err.string());
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.err = ReadFile(err);
  std::filesystem::remove(err);
  return result;
}

inline BatchResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& scratch, const std::string& prefix = "") {
  std::string command = prefix + Quoted(program);
  for (const std::string& a : arguments) command += " " + Quoted(a);
  return RunShell(command, scratch);
}

#ifdef TESSARY_BATCH
inline BatchResult RunBatch(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                            const std::string& prefix = "") {
  return RunProgram(TESSARY_BATCH, arguments, scratch, prefix);
}
#endif

}  // namespace tessary::testing
