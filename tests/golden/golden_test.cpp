// Every folder of tests/golden is a job: its picture and arguments go
// through the real tessary-batch, and each file the folder expects must be
// written byte for byte. See README.md.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/read_file.h"
#include "support/run_batch.h"
#include "support/scratch_dir.h"

namespace tessary::testing {
namespace {

namespace fs = std::filesystem;

// Runs a batch job for each subfolder of GOLDEN_DIR that holds an args file and compares what the
// job wrote with the expected files kept there. The folder names become test parameters, so a new
// folder becomes a test without a change here. Each test fills the placeholders in args, one
// argument per line, runs the job in its own scratch folder, then reads both sides back.
// FirstDifference gives an empty string for equal texts, and any other result is reported as a
// failure.
std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(GOLDEN_DIR))
    if (entry.is_directory() && fs::exists(entry.path() / "args"))
      names.push_back(entry.path().filename().string());
  // A directory iterator promises no order, so sorting keeps the tests in the same order on each
  // machine.
  std::sort(names.begin(), names.end());
  return names;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the placeholder is
  // not expanded again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Empty when equal; otherwise where the bytes first differ, by line.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  // When one text is a prefix of the other, the mismatch lies at the end of the shorter one.
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first - expected.begin());
  const std::size_t line_start = expected.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = at == 0 || line_start == std::string::npos ? 0 : line_start + 1;
  // The texts agree up to the difference, so one line start serves both.
  auto line_of = [from](const std::string& text) {
    if (from >= text.size()) return std::string("<end of file>");
    return text.substr(from, text.find('\n', from) - from);
  };
  const auto line =
      std::count(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
  return "first difference in line " + std::to_string(line) + " (byte " + std::to_string(at) +
         ")\n  expected: " + line_of(expected) + "\n  written:  " + line_of(actual) + "\n  sizes " +
         std::to_string(expected.size()) + " and " + std::to_string(actual.size());
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, WritesTheExpectedFiles) {
  const fs::path folder = fs::path(GOLDEN_DIR) / GetParam();
  ScratchDir scratch;
  const std::string out = scratch / "out.nc", heights = scratch / "heights.csv";
  std::vector<std::string> arguments;
  std::ifstream args(folder / "args");
  for (std::string line; std::getline(args, line);) {
    if (line.empty()) continue;
    ReplaceAll(line, "{picture}", (folder / "picture.bmp").string());
    ReplaceAll(line, "{out}", out);
    ReplaceAll(line, "{heights}", heights);
    arguments.push_back(line);
  }
  const BatchResult run = RunBatch(arguments, scratch.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const struct {
    const char* expected;
    std::string written;
  } files[] = {{"expected.nc", out}, {"expected.nc.cdl", out + ".cdl"}, {"expected-heights.csv", heights},
                 // a roughing job's own pair
                 {"expected-rough.nc", scratch / "out-rough.nc"}, {"expected-rough.nc.cdl", scratch / "out-rough.nc.cdl"}};
  int compared = 0;
  for (const auto& file : files) {
    const std::optional<std::string> expected = TryReadFile(folder / file.expected);
    // A missing expected file means that output is not checked for this case.
    if (!expected) continue;
    ++compared;
    const std::optional<std::string> written = TryReadFile(file.written);
    if (!written) {
      ADD_FAILURE() << file.expected << ": the job wrote no such file";
      continue;
    }
    const std::string difference = FirstDifference(*expected, *written);
    if (!difference.empty()) ADD_FAILURE() << file.expected << ": " << difference;
  }
  // Fewer than two comparisons fail the test, so a folder without its expected files cannot pass
  // unnoticed.
  EXPECT_GE(compared, 2) << "the folder expects no files";
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           // Test names may not contain a dash.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace tessary::testing
