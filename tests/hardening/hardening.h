#pragma once

// What the hardening tests share: a scratch folder, file helpers, and the
// batch front end run as a separate program.

#include <gtest/gtest.h>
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

// A fresh folder for one test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = fs::temp_directory_path() / ("tessary-hard-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // The names in the folder (not below it).
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.insert(entry.path().filename().string());
    return names;
  }

 private:
  fs::path path_;
};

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
