// tessary-batch's exit codes through the real program: what each one
// promises about stdout, stderr and the files.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/read_file.h"
#include "support/scratch_dir.h"

namespace tessary {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Runs the batch program once for each row of a table and checks that its exit code agrees with
// its output and with which files changed. A row's arguments and expected messages use placeholder
// words that Expand turns into paths in the test's folder, and RunBatch adds a picture when the
// row names none. Before each row the output files are filled with known text, so a replaced file
// can be told from an untouched one. Further tests compare a skipped compensation with a plain
// job, and check strict mode in a folder without earlier output.
struct Outcome {
  int exit_code = -1;
  std::string out, err;
};

// Ends in its line feed because stderr is compared whole. Where a job also fails on the clearance,
// this warning comes first and kClearance follows it.
const char* const kRadius = "The radius for cutter compensation must be more than zero.\n";
const char* const kClearance = "the clearance on Z must be more than the top of stock\n";

struct Case {
  const char* what;
  // Goes through the shell after expansion, so '' in a row reaches the program as an empty
  // argument.
  std::string arguments;  // OUT, HEIGHTS, PREVIEW and DIR stand for paths in the folder
  int exit_code;
  std::string out;
  // Expanded like the arguments, so DIR in an expected message becomes the real folder before the
  // comparison.
  std::string err;  // exactly, or when it ends in "*" its beginning
};

// A failure on one output leaves the others as they were, even those the program deals with
// earlier. Skipped compensation gives 3, or 1 under --strict, and a post refused after that
// warning gives 1 as well. The notes for fields read in part come in an order of their own:
// --left-x is reported first though it is given last.
const Case kCases[] = {
    {"all three files", "--out OUT --heights HEIGHTS --preview PREVIEW", 0, "posting complete\n", ""},
    {"heights and preview without a post", "--heights HEIGHTS --preview PREVIEW", 0, "", ""},
    {"nothing to write", "", 0, "",
     "Nothing to write: give --out PATH for the toolpath, or --heights, --preview or --simulate.\n"},
    {"compensation skipped, then posted",
     "--cutter-comp --cutter-dia 0 --out OUT --heights HEIGHTS --preview PREVIEW", 3, "posting complete\n",
     kRadius},
    {"compensation skipped, no post", "--cutter-comp --cutter-dia 1e999 --heights HEIGHTS", 3, "",
     "The number in \"Cutter Dia.:\" is too large.\n"},
    {"grid refused", "--horz-cuts 5 --out OUT --heights HEIGHTS --preview PREVIEW", 1, "",
     "The number of cuts must be 10 or more\n"},
    {"post refused after the heights and preview",
     "--z-clearance -1 --out OUT --heights HEIGHTS --preview PREVIEW", 1, "", kClearance},
    {"warning, then the post refused",
     "--cutter-comp --cutter-dia 0 --z-clearance -1 --out OUT --heights HEIGHTS", 1, "",
     std::string(kRadius) + kClearance},
    {"toolpath cannot be written", "--out DIR/missing/job.nc --heights HEIGHTS --preview PREVIEW", 1, "",
     "Could not write \"DIR/missing/job.nc\": No such file or directory\n"},
    {"heights cannot be written", "--out OUT --heights DIR/missing/h.csv --preview PREVIEW", 1, "",
     "Could not write \"DIR/missing/h.csv\": No such file or directory\n"},
    {"preview cannot be written", "--out OUT --heights HEIGHTS --preview DIR/missing/p.png", 1, "",
     "Could not write \"DIR/missing/p.png\": No such file or directory\n"},
    // The simulation's files are written before the toolpath is put in place.
    {"report cannot be written", "--out OUT --heights HEIGHTS --report DIR/missing/r.json", 1, "",
     "Could not write \"DIR/missing/r.json\": No such file or directory\n"},
    {"render cannot be written", "--out OUT --preview PREVIEW --render DIR/missing/r.png", 1, "",
     "Could not write \"DIR/missing/r.png\": No such file or directory\n"},
    {"not a picture", "--image DIR/not-a-picture.bmp --out OUT --heights HEIGHTS", 1, "",
     "ERROR! Problem Loading image!\nCannot load picture \"DIR/not-a-picture.bmp\": not a picture, or a "
     "format no "
     "image plugin reads.\n"},
    {"no picture file", "--image DIR/none.bmp --out OUT", 1, "",
     "ERROR! Problem Loading image!\nCannot load picture \"DIR/none.bmp\": no such file.\n"},
    {"fields read in part", "--width 1,5 --feed-rate 15ipm --left-x '' --out OUT", 0, "posting complete\n",
     "Note: --left-x \"\" is read as 0.\nNote: --width \"1,5\" is read as 1.\n"
     "Note: --feed-rate \"15ipm\" is read as 15.\n"},
    {"strict, no warning", "--strict --out OUT --heights HEIGHTS --preview PREVIEW", 0, "posting complete\n",
     ""},
    {"strict, compensation skipped",
     "--strict --cutter-comp --cutter-dia 0 --out OUT --heights HEIGHTS --preview PREVIEW", 1, "", kRadius},
    {"strict, compensation skipped, no post", "--cutter-comp --cutter-dia 1e999 --heights HEIGHTS --strict",
     1, "", "The number in \"Cutter Dia.:\" is too large.\n"},
    {"usage error", "--frobnicate --out OUT", 2, "", "tessary-batch: Unknown option 'frobnicate'.\nUsage: *"},
    {"a dialect with no feed rate",
     "--dialect grbl --feed-rate 0 --out OUT --heights HEIGHTS --preview PREVIEW", 1, "",
     "The \"Feed Rate:\" must be a number more than zero to write a grbl toolpath: it is the cutting feed in "
     "units per minute.\n"},
    {"an unknown dialect", "--dialect fanuc --out OUT", 2, "",
     "tessary-batch: --dialect must be one of plain, linuxcnc, grbl, not 'fanuc'\nUsage: *"},
};

class BatchExitCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    QImage picture(30, 20, QImage::Format_RGB32);
    // Red reaches 29 x 8 = 232 and green 19 x 12 = 228, so both fit a byte. Blue would reach 29 x
    // 19 = 551 and is wrapped, there to 39.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) picture.setPixel(x, y, qRgb(x * 8, y * 12, (x * y) % 256));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir_ / "picture.bmp"), "BMP"));
    // The name ends in .bmp but the content is text, so the refusal must come from reading the
    // file and not from its extension.
    WriteFile(dir_ / "not-a-picture.bmp", "plain text");
  }

  // Replaces each placeholder wherever it occurs, so DIR/missing/job.nc becomes a path in a folder
  // that does not exist. The search starts from the beginning again after each replacement, so the
  // scratch folder's own path must contain none of the four words, or the loop would not end.
  std::string Expand(std::string text) const {
    const std::pair<std::string, std::string> names[] = {{"OUT", dir_ / "job.nc"},
                                                         {"HEIGHTS", dir_ / "h.csv"},
                                                         {"PREVIEW", dir_ / "p.png"},
                                                         {"DIR", dir_.path()}};
    for (const auto& [name, path] : names)
      for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), path);
    return text;
  }

  Outcome RunBatch(const std::string& arguments) {
    // A row that gives --image itself, such as the one for a missing picture, gets no second one.
    // The check looks at the unexpanded text.
    const std::string image =
        arguments.find("--image") == std::string::npos ? "--image " + (dir_ / "picture.bmp") : "";
    const std::string command =
        std::string(TESSARY_BATCH) + " " + image + " " + Expand(arguments) + " 2>" + (err_dir_ / "stderr");
    Outcome run;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    // Waits for the program to end, so the stderr file read below is complete.
    const int status = ::pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadFile(err_dir_ / "stderr");
    return run;
  }

  // Stderr goes to a second folder so that the listing of dir_ shows nothing but the inputs and
  // what the program wrote.
  ScratchDir dir_, err_dir_;
};

TEST_F(BatchExitCodes, EachCodeKeepsItsPromiseAboutTheFiles) {
  const std::string files[] = {"job.nc", "job.nc.cdl", "h.csv", "p.png"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Written again for every row, because the row before may have replaced some of them. Each
    // text holds its file's name, so one output landing in another's place would show too.
    for (const std::string& name : files) WriteFile(dir_ / name, "earlier " + name);
    const Outcome run = RunBatch(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(run.out, c.out);
    const std::string err = Expand(c.err);
    // The star is dropped and the rest must match from position 0; this serves messages followed
    // by the long usage text.
    if (!err.empty() && err.back() == '*')
      EXPECT_EQ(run.err.rfind(err.substr(0, err.size() - 1), 0), 0u) << run.err;
    else
      EXPECT_EQ(run.err, err);

    // 0 and 3: every file asked for is new, the others as they were;
    // 1 and 2: every file as it was.
    const bool written = c.exit_code == 0 || c.exit_code == 3;
    // The added space lets a path at the very end match the search below, which looks for the path
    // and a space. That space also keeps a longer name from passing for a shorter one.
    const std::string arguments = Expand(c.arguments) + " ";
    for (const std::string& name : files) {
      // No option names the .cdl file; it is written along with the toolpath, so it counts as
      // asked for when job.nc is.
      const std::string asked = name == "job.nc.cdl" ? "job.nc" : name;
      const bool replaced = written && arguments.find(dir_ / asked + " ") != std::string::npos;
      // Checks both directions: a file asked for in a successful job must have lost its earlier
      // text, and any other must still hold exactly that text.
      EXPECT_EQ(ReadFile(dir_ / name) == "earlier " + name, !replaced) << name;
    }
    // No temporary is left behind, whatever the outcome.
    EXPECT_EQ(dir_.Names(), (std::set<std::string>{"picture.bmp", "not-a-picture.bmp", "job.nc", "job.nc.cdl",
                                                   "h.csv", "p.png"}));
  }
}

TEST_F(BatchExitCodes, AWarnedJobWritesWhatAPlainOneWritesWithoutCompensation) {
  ASSERT_EQ(RunBatch("--out OUT --heights HEIGHTS --preview PREVIEW").exit_code, 0);
  // Read now, because the second run writes to the same four paths.
  const std::string plain[] = {ReadFile(dir_ / "job.nc"), ReadFile(dir_ / "job.nc.cdl"),
                               ReadFile(dir_ / "h.csv"), ReadFile(dir_ / "p.png")};
  // A diameter of -1 makes the radius negative, so compensation is skipped with a warning and the
  // heights stay as the filters left them.
  ASSERT_EQ(RunBatch("--cutter-comp --cutter-dia -1 --out OUT --heights HEIGHTS --preview PREVIEW").exit_code,
            3);
  EXPECT_EQ(ReadFile(dir_ / "job.nc"), plain[0]);
  EXPECT_EQ(ReadFile(dir_ / "job.nc.cdl"), plain[1]);
  EXPECT_EQ(ReadFile(dir_ / "h.csv"), plain[2]);
  EXPECT_EQ(ReadFile(dir_ / "p.png"), plain[3]);
  QImage preview(QString::fromStdString(dir_ / "p.png"));
  // 50 cuts have 51 vertices along each side, and the preview has one pixel for each.
  EXPECT_EQ(preview.size(), QSize(51, 51));  // the default 50 x 50 cuts
}

TEST_F(BatchExitCodes, AStrictJobThatWarnsCreatesNoFile) {
  const Outcome run =
      RunBatch("--strict --cutter-comp --cutter-dia -1 --out OUT --heights HEIGHTS --preview PREVIEW");
  // The same arguments without --strict exit with 3 and write their files.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, kRadius);
  // No earlier output was put here, so this shows that none is created; the table shows that
  // existing files are not replaced.
  EXPECT_EQ(dir_.Names(), (std::set<std::string>{"picture.bmp", "not-a-picture.bmp"}));
}

TEST_F(BatchExitCodes, HelpListsTheFourCodes) {
  const Outcome run = RunBatch("--help");
  EXPECT_EQ(run.exit_code, 0);
  const std::size_t codes = run.out.find("\nExit codes:\n");
  ASSERT_NE(codes, std::string::npos) << run.out;
  // The search starts at the heading, so a similar line in the options above cannot satisfy it.
  // The leading line feed ties each code to the start of a line.
  for (const char* line : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  "})
    EXPECT_NE(run.out.find(line, codes), std::string::npos) << line;
  // Limited to the text before the heading, so --strict must be listed among the options and not
  // merely mentioned beside a code.
  EXPECT_NE(run.out.substr(0, codes).find("\n  --strict  "), std::string::npos);
}

}  // namespace
}  // namespace tessary
