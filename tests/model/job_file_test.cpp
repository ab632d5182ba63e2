/*
 * Checks that a job survives being written as text and read back, that each file gets the lowest
 * version able to hold its settings, and that damaged input is refused without touching the
 * caller's values. The first tests work on strings through JobFileText and ReadJobText, mostly
 * with the job from OddJob and compared by ExpectSameJob. The fixture's tests go through real
 * files in a temporary folder, where the paths named in a job are also resolved and system errors
 * are reported.
 */
#include "model/job_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/field_table.h"
#include "platform/text_output.h"

namespace tessary {
namespace {

// A job with every kind of text a field or a name can hold.
FieldValues OddJob() {
  FieldValues job;
  job.bound[kHorzCuts] = "1500";
  job.bound[kZBottom] = " -.25 ";  // blanks at both ends, kept as typed
  job.bound[kPartWidth] = "2,5";
  // Backslash, equals sign and hash are the file's own escape, separator and comment signs, so
  // they have to come back as plain text when they occur inside a value.
  job.bound[kFeedRate] = "a\\b=c#d";
  job.color[kIgnoreBlue] = true;
  // This box starts ticked, so the file has to state that it is clear. An entry left out would
  // read back as ticked.
  job.dir[kCutUp] = false;
  job.dir[kCutRight] = true;
  job.filter[kTopBottomAmp] = true;
  job.cutter_comp = true;
  job.pic_name = "/home/me/caf\xe9 [1].jpg";  // not UTF-8
  // A raw line break would end the entry halfway through the name, so it is written as a backslash
  // and an n.
  job.out_file = "/home/me/line\nbreak.nc";
  return job;
}

void ExpectSameJob(const FieldValues& a, const FieldValues& b) {
  EXPECT_EQ(a.bound, b.bound);
  EXPECT_EQ(a.color, b.color);
  EXPECT_EQ(a.filter, b.filter);
  EXPECT_EQ(a.dir, b.dir);
  EXPECT_EQ(a.cutter_comp, b.cutter_comp);
  EXPECT_EQ(a.pic_name, b.pic_name);
  EXPECT_EQ(a.out_file, b.out_file);
}

TEST(JobFile, EveryFieldBoxAndNameComesBackAsItWas) {
  const FieldValues job = OddJob();
  const std::string text = JobFileText(job);
  EXPECT_NE(text.find("[tessary-job]\nversion = 1\n"), std::string::npos);
  EXPECT_NE(text.find("horz-cuts = 1500\n"), std::string::npos);  // readable as it stands
  EXPECT_NE(text.find("cutter-comp = yes\n"), std::string::npos);
  EXPECT_NE(text.find("output = /home/me/line\\nbreak.nc\n"), std::string::npos);
  // Starts from the defaults, so every value in which the odd job differs from them can only have
  // come from the text.
  FieldValues read;
  EXPECT_EQ(ReadJobText(text, read), std::nullopt);
  ExpectSameJob(read, job);
}

// The cutter comes with version 2; a job with the default cutter stays a
// version 1 file that an older program still opens, and a version 1 file
// reads as the default cutter.
TEST(JobFile, TheCutterComesBackAndADefaultOneKeepsVersion1) {
  // The tool's second number, 0, does not appear in the written form: 0.5, 0, 60, 0.02 becomes
  // vbit:0.5:60:0.02. The two flags differ from each other, so swapping them would show.
  const JobCutter vbit{ToolSetting{ToolSetting::Shape::kVBit, 0.5, 0, 60, 0.02}, false, true, {}, {}};
  const std::string text = JobFileText(OddJob(), vbit);
  EXPECT_NE(text.find("[tessary-job]\nversion = 2\n"), std::string::npos);
  EXPECT_NE(text.find("\n[cutter]\ntool = vbit:0.5:60:0.02\nprecise-heights = no\narea-sampling = yes\n"),
            std::string::npos)
      << text;
  FieldValues read;
  JobCutter cutter;
  ASSERT_EQ(ReadJobText(text, read, &cutter), std::nullopt);
  EXPECT_EQ(cutter, vbit);
  ExpectSameJob(read, OddJob());

  // Passing a default cutter gives the same text, byte for byte, as passing none.
  EXPECT_EQ(JobFileText(OddJob(), JobCutter{}), JobFileText(OddJob()));
  EXPECT_EQ(JobFileText(OddJob()).find("[cutter]"), std::string::npos);
  // The cutter holds the V-bit before the read, so the comparison below shows that a version 1
  // file sets it back to the default and does not just leave it alone.
  cutter = vbit;
  ASSERT_EQ(ReadJobText(JobFileText(OddJob()), read, &cutter), std::nullopt);
  EXPECT_EQ(cutter, JobCutter{});
}

// Roughing and zig-zag come with version 3, the cutter's section written
// with them; a job without them keeps the older version, and the entries
// left unset are left out and read back unset.
TEST(JobFile, TheRoughingComesBackAndOnlyItMakesVersion3) {
  JobCutter job;
  job.roughing.zigzag = true;
  const std::string zigzag_only = JobFileText(OddJob(), job);
  EXPECT_NE(zigzag_only.find("[tessary-job]\nversion = 3\n"), std::string::npos);
  // The tool here is the default one, which a version 2 file would not be written for; from
  // version 3 on its section appears beside the roughing.
  EXPECT_NE(zigzag_only.find("\n[cutter]\ntool = ball\n"), std::string::npos) << zigzag_only;
  // The stepover has a default and is written even with roughing off. No rough-tool line stands
  // between rough and stepover, because that entry is unset.
  EXPECT_NE(zigzag_only.find("\n[roughing]\nzigzag = yes\nrough = no\nstepover = 0.4\n"), std::string::npos)
      << zigzag_only;
  EXPECT_EQ(zigzag_only.find("step-down"), std::string::npos);

  job.tool = ToolSetting{ToolSetting::Shape::kBall, 0.125};
  // A stock allowance of 0.0 is a set value and is written as 0, unlike an unset one, which gets
  // no line. Were the two treated alike, the job would not compare equal after reading.
  job.roughing = RoughingJob{false, true, ToolSetting{ToolSetting::Shape::kFlat, 0.25}, 0.05, 0.5, 0.0};
  const std::string text = JobFileText(OddJob(), job);
  EXPECT_NE(text.find("\n[roughing]\nzigzag = no\nrough = yes\nrough-tool = flat:0.25\nstep-down = 0.05\n"
                      "stepover = 0.5\nstock-allowance = 0\n"),
            std::string::npos)
      << text;
  for (const std::string& written : {zigzag_only, text}) {
    FieldValues read;
    JobCutter cutter;
    ASSERT_EQ(ReadJobText(written, read, &cutter), std::nullopt);
    JobCutter zigzag;
    zigzag.roughing.zigzag = true;
    // The expected cutter depends on which of the two texts was read: the full roughing job, or a
    // default cutter with just zig-zag on.
    EXPECT_EQ(cutter, written == text ? job : zigzag);
    ExpectSameJob(read, OddJob());
  }
  // A version 2 file reads as no roughing, whatever cutter held.
  JobCutter cutter = job;
  JobCutter flat;
  flat.tool = ToolSetting{ToolSetting::Shape::kFlat, 0.25};
  const std::string version2 = JobFileText(OddJob(), flat);
  EXPECT_NE(version2.find("version = 2\n"), std::string::npos);
  FieldValues read;
  ASSERT_EQ(ReadJobText(version2, read, &cutter), std::nullopt);
  EXPECT_EQ(cutter, flat);
}

// Transparent pixels taken as white or black come with version 4; taken
// as stored (the default) they leave the file as it was.
TEST(JobFile, TransparencyComesBackAndOnlyItMakesVersion4) {
  JobCutter job;
  // Zig-zag alone already needs version 3, so the step to version 4 below can only come from the
  // transparency.
  job.roughing.zigzag = true;
  const std::string stored = JobFileText(OddJob(), job);
  EXPECT_NE(stored.find("version = 3\n"), std::string::npos);
  EXPECT_EQ(stored.find("transparent"), std::string::npos);
  for (const Transparency t : {Transparency::kWhite, Transparency::kBlack}) {
    job.transparent = t;
    const std::string text = JobFileText(OddJob(), job);
    EXPECT_NE(text.find("version = 4\n"), std::string::npos);
    // The entry belongs to the [cutter] section and follows area-sampling directly, although it
    // came with a later version than the rest of that section.
    EXPECT_NE(text.find("area-sampling = no\ntransparent = " + std::string(TransparencyName(t)) + "\n"),
              std::string::npos)
        << text;
    FieldValues read;
    JobCutter cutter;
    ASSERT_EQ(ReadJobText(text, read, &cutter), std::nullopt);
    EXPECT_EQ(cutter, job);
  }
}

// Written by hand: the byte order mark some editors put first, comments,
// blank lines, CR LF ends, entries left out (the defaults stay) and in any
// order.
TEST(JobFile, AHandWrittenFileReads) {
  FieldValues read;
  // The comment and the blank line come before the header, the boxes before the fields, and the
  // last entry is indented with no blanks around its equals sign. None of this may matter to the
  // reader.
  ASSERT_EQ(
      ReadJobText("\xEF\xBB\xBF# mine\r\n\r\n[tessary-job]\r\nversion = 1\r\n[boxes]\r\ncut-left = yes\r\n"
                  "[fields]\r\n  max-dip=.5\r\n",
                  read),
      std::nullopt);
  // The text is kept as typed and not rewritten as 0.5, since fields hold text and not numbers.
  EXPECT_EQ(read.bound[kMaxDip], ".5");
  EXPECT_EQ(read.bound[kHorzCuts], "50");
  // The file names just cut-left, so cut-up keeps its default tick.
  EXPECT_TRUE(read.dir[kCutUp] && read.dir[kCutLeft]);
  EXPECT_TRUE(read.pic_name.empty());
}

TEST(JobFile, ADamagedFileIsRefusedNamingTheLineAndEntryAndChangesNothing) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"G00Z0.1\n", "line 1: this is not a Tessary job file"},
      {"", "this is not a Tessary job file"},
      {"[tessary-job]\nversion = 5\n", "line 2, entry \"version\": version \"5\" is not known"},
      {"[tessary-job]\nversion = 3\n[cutter]\ntransparent = white\n",
       "line 4, entry \"transparent\": not known in version 3 (it came with version 4)"},
      {"[tessary-job]\nversion = 4\n[cutter]\ntransparent = clear\n",
       "line 4, entry \"transparent\": \"clear\" is not stored, white or black"},
      {"[tessary-job]\nversion = 2\n[roughing]\n",
       "line 3: the section \"[roughing]\" is not known in version 2 (it came with version 3)"},
      {"[tessary-job]\nversion = 3\n[roughing]\nzigzag = on\n",
       "line 4, entry \"zigzag\": \"on\" is neither"},
      {"[tessary-job]\nversion = 3\n[roughing]\nrough-tool = drill\n", "line 4, entry \"rough-tool\": "},
      {"[tessary-job]\nversion = 3\n[roughing]\nrough-tool = ball\n",
       "line 4, entry \"rough-tool\": needs the tool's own diameter"},
      {"[tessary-job]\nversion = 3\n[roughing]\nstep-down = 0\n",
       "line 4, entry \"step-down\": \"0\" is not a length more than 0"},
      {"[tessary-job]\nversion = 3\n[roughing]\nstepover = 1.5\n",
       "line 4, entry \"stepover\": \"1.5\" is not a share more than 0 and at most 1"},
      {"[tessary-job]\nversion = 3\n[roughing]\nstock-allowance = -1\n",
       "line 4, entry \"stock-allowance\": \"-1\" is not a length of 0 or more"},
      {"[tessary-job]\nversion = 3\n[roughing]\nstock-allowance = 1mm\n",
       "line 4, entry \"stock-allowance\""},
      {"[tessary-job]\nversion = 3\n[roughing]\nfeed = 1\n",
       "line 4, entry \"feed\": no such entry in [roughing]"},
      {"[tessary-job]\nversion = 1\n[cutter]\n",
       "line 3: the section \"[cutter]\" is not known in version 1"},
      {"[tessary-job]\nversion = 2\n[cutter]\ntool = drill:3\n", "line 4, entry \"tool\": "},
      {"[tessary-job]\nversion = 2\n[cutter]\narea-sampling = 1\n", "line 4, entry \"area-sampling\": \"1\""},
      {"[tessary-job]\nversion = 2\n[cutter]\nspeed = 1\n", "line 4, entry \"speed\": no such entry"},
      {"[tessary-job]\npicture = a.jpg\n", "the entry \"version\" is missing"},
      {"[tessary-job]\n[fields]\n", "line 2: the entry \"version\" is missing before it"},
      {"[tessary-job]\nversion = 1\n[fields]\nhorz-cut = 5\n", "line 4, entry \"horz-cut\": no such entry"},
      {"[tessary-job]\nversion = 1\n[fields]\ncut-up = yes\n", "line 4, entry \"cut-up\": no such entry"},
      {"[tessary-job]\nversion = 1\n[boxes]\ncut-up = 1\n", "line 4, entry \"cut-up\": \"1\" is neither"},
      {"[tessary-job]\nversion = 1\n[fields]\nwidth = 2\\q\n", "line 4, entry \"width\": a backslash"},
      {"[tessary-job]\nversion = 1\n[fields]\nwidth = 2\\x4\n", "line 4, entry \"width\": a backslash"},
      {"[tessary-job]\nversion = 1\nwidth\n", "line 3: \"width\" is not an entry"},
      {"[tessary-job]\nversion = 1\n[machine]\n", "line 3: the section \"[machine]\" is not known"},
  };
  for (const auto& c : cases) {
    // Fields and cutter start with values other than the defaults, so a reset to the defaults
    // would show just as a half-finished read would.
    FieldValues fields = OddJob();
    JobCutter cutter{ToolSetting{ToolSetting::Shape::kFlat, 0.25}, true, false, {}, {}};
    const JobCutter before = cutter;
    const std::optional<std::string> problem = ReadJobText(c.text, fields, &cutter);
    // This must stop the test on failure, because the message is dereferenced next.
    ASSERT_TRUE(problem) << c.text;
    // A search backwards from position 0 can match only at the start, so the message has to begin
    // with the expected words while its ending stays free.
    EXPECT_EQ(problem->rfind(c.says, 0), 0u) << *problem;
    ExpectSameJob(fields, OddJob());
    EXPECT_EQ(cutter, before);
  }
}

// Gives each test an empty folder of its own and removes it with its contents afterwards, also
// when an assertion ended the test early. The process id in the name keeps test programs that run
// at the same time apart.
class JobFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("job_file_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const char* name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_;
};

TEST_F(JobFileOnDisk, WrittenInPlaceOfTheOldFileWithNothingBeside) {
  const std::string path = Path("part.tessary");
  // The unnamed stream closes at the end of the statement, so the old content is on disk before
  // the job is written over it.
  std::ofstream(path) << "old";
  FileOutput output;
  EXPECT_EQ(WriteJobFile(output, path, OddJob()), std::nullopt);
  FieldValues read;
  std::ostringstream text;
  // Read in binary, so the bytes reach the parser exactly as they were written.
  text << std::ifstream(path, std::ios::binary).rdbuf();
  EXPECT_EQ(ReadJobText(text.str(), read), std::nullopt);
  ExpectSameJob(read, OddJob());
  // One entry in the folder means that the job replaced the old file and no temporary file stayed
  // beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);

  // The parent folder does not exist, so the write has to fail, and the message names the path
  // that was asked for, not a temporary one.
  const std::optional<Message> failed = WriteJobFile(output, Path("no/such/folder.tessary"), OddJob());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text.rfind("Could not write \"" + Path("no/such/folder.tessary") + "\"", 0), 0u);
}

// A job copied with its files to another folder or machine finds them
// beside it; what it names where it names it is taken as it is.
TEST_F(JobFileOnDisk, FindsWhatIsNotWhereItSaysBesideTheJob) {
  namespace fs = std::filesystem;
  const std::string elsewhere = Path("elsewhere");
  fs::create_directories(elsewhere);
  // The same picture name exists beside the job and in the other folder, so a path that is still
  // valid can be told from one that was replaced.
  for (const char* name : {"pic.jpg", "elsewhere/pic.jpg"}) std::ofstream(Path(name)) << "a picture";
  const std::string job = Path("part.tessary");
  struct Case {
    std::string picture, output;  // as the job file names them
    std::string found_picture, found_output;
    int moved;  // how many are named as taken from beside the job
  } const cases[] = {
      {"/gone/pic.jpg", "/gone/part.nc", Path("pic.jpg"), Path("part.nc"), 2},
      {"/gone/other.jpg", "", "/gone/other.jpg", "", 0},                    // nothing beside the job either
      {"pic.jpg", "sub/part.nc", Path("pic.jpg"), Path("sub/part.nc"), 0},  // relative: from the job's folder
      {elsewhere + "/pic.jpg", elsewhere + "/part.nc", elsewhere + "/pic.jpg", elsewhere + "/part.nc", 0},
      {"", "-", "", "-", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture + " " + c.output);
    FieldValues fields;
    fields.pic_name = c.picture;
    fields.out_file = c.output;
    // Each case overwrites the same job file, and the stream has closed again before the read
    // below.
    std::ofstream(job, std::ios::trunc) << JobFileText(fields);
    FieldValues read;
    std::vector<MovedJobPath> moved;
    ASSERT_EQ(ReadJobFile(job, read, nullptr, &moved), std::nullopt);
    EXPECT_EQ(read.pic_name, c.found_picture);
    EXPECT_EQ(read.out_file, c.found_output);
    // The count has to hold before the entries are indexed: the picture comes first, the output
    // second.
    ASSERT_EQ(static_cast<int>(moved.size()), c.moved);
    if (c.moved == 2) {
      EXPECT_TRUE(moved[0].picture);
      EXPECT_EQ(moved[0].named, "/gone/pic.jpg");
      EXPECT_EQ(moved[0].taken, Path("pic.jpg"));
      EXPECT_FALSE(moved[1].picture);
      EXPECT_EQ(moved[1].taken, Path("part.nc"));
    }
  }

  // A relative picture that is only where the command runs is taken from there.
  std::ofstream(Path("elsewhere/only-here.jpg")) << "a picture";
  // The working folder belongs to the whole process, so it is saved here and put back before the
  // test ends. The other folder is deleted in TearDown and later tests must not be left standing
  // in it.
  const fs::path was = fs::current_path();
  fs::current_path(elsewhere);
  FieldValues fields;
  fields.pic_name = "only-here.jpg";
  std::ofstream(job, std::ios::trunc) << JobFileText(fields);
  FieldValues read;
  // Not an assertion that ends the test, since the working folder has to be restored below even
  // when the read fails.
  EXPECT_EQ(ReadJobFile(job, read), std::nullopt);
  fs::current_path(was);
  // The name stays relative, as the job gave it, and is not turned into a full path.
  EXPECT_EQ(read.pic_name, "only-here.jpg");
}

TEST_F(JobFileOnDisk, TheMessageNamesTheFile) {
  const std::string path = Path("bad.tessary");
  std::ofstream(path) << "[tessary-job]\nversion = 7\n";
  FieldValues fields;
  std::optional<Message> problem = ReadJobFile(path, fields);
  ASSERT_TRUE(problem);
  // The whole text is compared here, from the path to the closing promise, while the cases above
  // check only how the parser's part begins.
  EXPECT_EQ(problem->text, "The job file \"" + path +
                               "\" cannot be opened: line 2, entry \"version\": version \"7\" is not known; "
                               "this program reads versions 1 to 4. Nothing was changed.");
  problem = ReadJobFile(Path("missing.tessary"), fields);
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->text.find("No such file or directory"), std::string::npos) << problem->text;
  // On POSIX a folder can be opened for reading and the error comes with the first read, so this
  // needs a check of its own beyond the one for a failed open.
  problem = ReadJobFile(folder_, fields);  // opens, but cannot be read
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->text.find("cannot be opened: Is a directory."), std::string::npos) << problem->text;
}

}  // namespace
}  // namespace tessary
