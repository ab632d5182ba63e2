// Every numeric field with texts at the edges of what a number can be, in
// the real window and through the batch front end: the job is done, or
// refused with one clear message; nothing crashes or hangs, a refusal
// leaves the files as they were, and every number written is plain
// decimal.

#include <QCheckBox>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "batch/batch_options.h"
#include "batch/batch_run.h"
#include "hardening.h"
#include "heightmap/generate_vertices.h"
#include "model/field_values.h"
#include "model/working_state.h"
#include "model/job_settings.h"
#include "output_grammar.h"
#include "platform/text_output.h"
#include "ui_harness.h"

namespace tessary::testing {
namespace {

const char* const kExtremeTexts[] = {"1e999", "-1e999", "&H7FFFFFFF", "&O777", "1e38",
                                     "-3e38", "1e-45",  "-0",         "",      "abc"};
const char* const kExtremeCounts[] = {"2147483647", "1e9", "9.5"};

std::vector<std::string> TextsFor(int field) {
  std::vector<std::string> texts(std::begin(kExtremeTexts), std::end(kExtremeTexts));
  if (field == kHorzCuts || field == kVertCuts) texts.insert(texts.end(), std::begin(kExtremeCounts), std::end(kExtremeCounts));
  return texts;
}

// Messages that may come before the job's last word: compensation refuses
// its own stage only, and the job goes on to post or be refused.
bool CompensationRefusal(const std::string& message) {
  return message.find("cutter compensation") != std::string::npos ||
         message == "The number in \"Cutter Dia.:\" is too large." ||
         message == "The number in \"Z Stock Top:\" is too large." ||
         message == "The number in \"Z Bottom:\" is too large.";
}

// Checks one command's outcome: posted with well-formed files, or refused
// with one message and the old files as they were. Returns the outcome as
// a word for the summary: "posted", or the refusal.
std::string CheckOutcome(const std::vector<std::string>& messages, const std::string& toolpath,
                         const std::string& lines, const std::string& old_toolpath, const std::string& old_lines) {
  if (messages.empty()) {
    ADD_FAILURE() << "no message at all";
    return "<silent>";
  }
  if (messages.back() == kPosted) {
    for (std::size_t k = 0; k + 1 < messages.size(); ++k)
      EXPECT_TRUE(CompensationRefusal(messages[k])) << "before posting complete: " << messages[k];
    const std::string error = CheckPostedFiles(toolpath, lines);
    EXPECT_EQ(error, "");
    EXPECT_NE(toolpath, old_toolpath);
    return messages.size() == 1 ? "posted" : "posted after: " + messages[0];
  }
  for (std::size_t k = 0; k + 1 < messages.size(); ++k)
    EXPECT_TRUE(CompensationRefusal(messages[k])) << "before the refusal: " << messages[k];
  EXPECT_LE(messages.size(), 2u);
  for (const std::string& m : messages) {
    EXPECT_FALSE(m.empty());
    EXPECT_NE(m, kPosted);
  }
  EXPECT_EQ(toolpath, old_toolpath) << "a refused job changed the toolpath";
  EXPECT_EQ(lines, old_lines) << "a refused job changed the line file";
  return messages.size() == 1 ? messages[0] : messages[0] + " / " + messages[1];
}

// What each (field, text) did, for a look when a case fails.
using Summary = std::map<std::string, std::string>;

void PrintSummary(const Summary& summary) {
  if (!::testing::Test::HasFailure() && !std::getenv("TESSARY_SHOW_OUTCOMES")) return;
  for (const auto& [job, outcome] : summary) std::printf("  %-36s %s\n", job.c_str(), outcome.c_str());
}

struct WindowJob {
  ScratchDir& dir;
  Harness h;
  std::string out = dir / "part.nc";

  explicit WindowJob(ScratchDir& scratch) : dir(scratch) {
    QImage picture(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) picture.setPixel(x, y, qRgb(x * 6, 255 - y * 8, (x * y) % 256));
    picture.save(QString::fromStdString(dir / "picture.png"));
    h.LoadPicture(QString::fromStdString(dir / "picture.png"));
    EXPECT_EQ(h.TakeMessages(), std::vector<std::string>{kLoaded});
    h.ChooseOutFile(QString::fromStdString(out));
  }

  // Presses button with text in field (as the field keeps it: at most
  // eight characters) and checks the outcome; the field gets its default
  // back afterwards.
  std::string Press(const char* button, int field, const std::string& text) {
    WriteFile(out, "old toolpath");
    WriteFile(out + ".cdl", "old lines");
    h.SetField(field, QString::fromStdString(text));
    h.Click(button);
    EXPECT_FALSE(h.window.CommandRunning());
    const std::string outcome = CheckOutcome(h.TakeMessages(), ReadFile(out), ReadFile(out + ".cdl"),
                                             "old toolpath", "old lines");
    h.SetField(field, QString::fromStdString(std::string(FieldDefault(field))));
    return outcome;
  }
};

TEST(ExtremeFields, InTheWindowPostOutDoesTheJobOrRefusesIt) {
  ScratchDir dir;
  WindowJob job(dir);
  Summary summary;
  for (int field = 0; field < kFieldCount; ++field)
    for (const std::string& text : TextsFor(field)) {
      SCOPED_TRACE(std::string(FieldCaption(field)) + " \"" + text + "\"");
      summary[std::string(FieldCaption(field)) + " " + text] = job.Press("Command2", field, text);
    }
  // Some outcomes that matter most, word for word. The field keeps eight
  // characters, so "&H7FFFFFFF" reads as &H7FFFFF, 8388607.
  const std::pair<std::string, std::string> pinned[] = {
      {"Horz. Cuts: &H7FFFFFFF",
       "The grid of 8388607 x 50 cuts has too many points: at most 67108864 are possible."},
      {"Vert. Cuts: 1e999", "The number in \"Vert. Cuts:\" is too large."},
      {"Horz. Cuts: 9.5", "posted"},
      {"Horz. Cuts: &O777", "posted"},
      {"Width: 1e999", "The number in \"Width:\" is too large."},
      {"Width: 1e-45", "posted"},
      {"Left X: 1e38", "A coordinate of the toolpath lies outside -32768 ... 32767: X 1e+38."},
      {"Z Clearance: 1e38", "A coordinate of the toolpath lies outside -32768 ... 32767: Z Clearance 1e+38."},
      {"Z Bottom: -1e999", "The number in \"Z Bottom:\" is too large."},
      {"Max Dip: 1e-45", "posted"},
      {"Max Rise: 1e999", "The number in \"Max Rise:\" is too large."},
      {"Max Rise: -0", "the maximum rise must be more than zero. it can be set to a large number to nullify max rise"},
  };
  for (const auto& [case_name, outcome] : pinned) EXPECT_EQ(summary[case_name], outcome) << case_name;
  for (int field : {kHorzCuts, kVertCuts}) {
    const std::string outcome = summary[std::string(FieldCaption(field)) + " 2147483647"];
    EXPECT_TRUE(outcome.find("21474836") != std::string::npos && outcome.find("too") != std::string::npos) << outcome;
  }

  // The window is as usable as before: the default job posts, and "Feed
  // Rate:", which nothing reads, changed nothing.
  job.h.Click("Command2");
  EXPECT_EQ(job.h.TakeMessages(), std::vector<std::string>{kPosted});
  const std::string toolpath = ReadFile(job.out);
  for (const std::string& text : TextsFor(kFeedRate)) {
    SCOPED_TRACE("Feed Rate: " + text);
    job.h.SetField(kFeedRate, QString::fromStdString(text));
    job.h.Click("Command2");
    EXPECT_EQ(job.h.TakeMessages(), std::vector<std::string>{kPosted});
    EXPECT_EQ(ReadFile(job.out), toolpath);
  }
  PrintSummary(summary);
}

// A grid of more points than any job may have is refused before anything
// is allocated, and the earlier grid stays.
TEST(ExtremeFields, GridsBeyondTheMostPointsAreRefused) {
  WorkingState state;
  state.ImageWidth = state.ImageHeight = 1;
  state.ColorMatrix.Resize(0, 0);
  FieldValues fields;
  RecordingMessages messages;
  ASSERT_TRUE(GenerateVertices(state, fields, messages));
  const struct {
    const char *horz, *vert, *message;
  } cases[] = {
      {"8192", "8191", "The grid of 8192 x 8191 cuts has too many points: at most 67108864 are possible."},
      {"&H7FFFFF", "50", "The grid of 8388607 x 50 cuts has too many points: at most 67108864 are possible."},
      {"67108863", "10", "The grid of 67108863 x 10 cuts has too many points: at most 67108864 are possible."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.horz) + " x " + c.vert);
    fields.bound[kHorzCuts] = c.horz;
    fields.bound[kVertCuts] = c.vert;
    messages.shown.clear();
    EXPECT_FALSE(GenerateVertices(state, fields, messages));
    EXPECT_EQ(messages.shown, std::vector<std::string>{c.message});
    EXPECT_EQ(state.GridNX, 50);
    EXPECT_EQ(state.Vmap.Size(), 51u * 51u);
  }
}

TEST(ExtremeFields, InTheWindowWithCompensationTicked) {
  ScratchDir dir;
  WindowJob job(dir);
  job.h.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
  Summary summary;
  for (int field : {kZStockTop, kZBottom, kCutterDia, kPartWidth, kHorzCuts})
    for (const std::string& text : TextsFor(field)) {
      SCOPED_TRACE(std::string(FieldCaption(field)) + " \"" + text + "\"");
      summary[std::string(FieldCaption(field)) + " " + text] = job.Press("Command2", field, text);
    }
  PrintSummary(summary);
}

// The preview and the two Normalize buttons read the part and cut fields.
TEST(ExtremeFields, InTheWindowPreviewAndNormalize) {
  ScratchDir dir;
  WindowJob job(dir);
  for (int field : {kPartLeft, kPartBottom, kPartWidth, kPartHeight, kHorzCuts, kVertCuts})
    for (const std::string& text : TextsFor(field)) {
      SCOPED_TRACE(std::string(FieldCaption(field)) + " \"" + text + "\"");
      job.h.SetField(field, QString::fromStdString(text));
      job.h.Click("Command3");
      const std::vector<std::string> shown = job.h.TakeMessages();
      EXPECT_LE(shown.size(), 1u);  // the preview says nothing when it draws
      for (const std::string& m : shown) EXPECT_FALSE(m.empty());
      job.h.SetField(field, QString::fromStdString(std::string(FieldDefault(field))));
    }
  for (int field : {kPartWidth, kPartHeight})
    for (const std::string& text : TextsFor(field)) {
      SCOPED_TRACE(std::string(FieldCaption(field)) + " \"" + text + "\"");
      job.h.SetField(field, QString::fromStdString(text));
      const int other = field == kPartWidth ? kPartHeight : kPartWidth;
      const QString before = job.h.Field(other)->text();
      job.h.Click(field == kPartWidth ? "cmd_normh" : "cmd_normW");
      const std::vector<std::string> shown = job.h.TakeMessages();
      const std::string written = job.h.Field(other)->text().toStdString();
      if (shown.empty()) {
        std::size_t p = 0;
        EXPECT_TRUE(PlainNumber(written, p) && p == written.size()) << "wrote \"" << written << "\"";
      } else {
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_EQ(QString::fromStdString(written), before) << "a refusal still wrote the field";
      }
      job.h.SetField(field, QString::fromStdString(std::string(FieldDefault(field))));
      job.h.SetField(other, QString::fromStdString(std::string(FieldDefault(other))));
    }
}

// The batch front end in process: options parsed as from a command line,
// the job run with its messages on two files.
struct BatchRun {
  int exit_code;
  std::vector<std::string> messages;  // stderr's lines, then stdout's
  std::vector<std::string> notes;     // stderr's lines that begin "Note: ", left out of messages
};

std::vector<std::string> LinesOf(std::FILE* file) {
  std::rewind(file);
  std::vector<std::string> lines;
  std::string line;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

BatchRun RunInProcess(const QStringList& arguments) {
  BatchOptions options = ParseBatchOptions(QStringList{"tessary-batch"} + arguments);
  EXPECT_EQ(options.outcome, BatchOptions::kRun) << options.err_text;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  FileOutput output;
  BatchRun run;
  run.exit_code = RunBatchJob(std::move(options.job), out, err, output);
  for (const std::string& line : LinesOf(err))
    (line.rfind("Note: ", 0) == 0 ? run.notes : run.messages).push_back(line);
  for (const std::string& line : LinesOf(out)) run.messages.push_back(line);
  std::fclose(out);
  std::fclose(err);
  return run;
}

TEST(ExtremeFields, ThroughTheBatchFrontEnd) {
  ScratchDir dir;
  QImage picture(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) picture.setPixel(x, y, qRgb(x * 6, 255 - y * 8, (x * y) % 256));
  ASSERT_TRUE(picture.save(QString::fromStdString(dir / "picture.bmp")));
  const std::string out = dir / "part.nc";
  const char* const options[kFieldCount] = {"left-x",    "bottom-y",  "width",   "height",   "z-clearance",
                                            "z-stock-top", "z-bottom", "horz-cuts", "vert-cuts", "max-dip",
                                            "max-rise",  "feed-rate", "cutter-dia"};
  Summary summary;
  for (bool compensate : {false, true})
    for (int field = 0; field < kFieldCount; ++field)
      for (const std::string& text : TextsFor(field)) {
        const std::string job = std::string(compensate ? "comp " : "") + std::string(FieldCaption(field)) + " " + text;
        SCOPED_TRACE(job);
        WriteFile(out, "old toolpath");
        WriteFile(out + ".cdl", "old lines");
        QStringList arguments{"--image", QString::fromStdString(dir / "picture.bmp"), "--out",
                              QString::fromStdString(out),
                              QString::fromStdString("--" + std::string(options[field]) + "=" + text)};
        if (compensate) arguments << "--cutter-comp";
        const BatchRun run = RunInProcess(arguments);
        const std::string outcome =
            CheckOutcome(run.messages, ReadFile(out), ReadFile(out + ".cdl"), "old toolpath", "old lines");
        // Posted after a compensation warning exits 3.
        const int expected = outcome == "posted" ? 0 : outcome.rfind("posted after", 0) == 0 ? 3 : 1;
        EXPECT_EQ(run.exit_code, expected);
        // A text read in part is named, with what it reads as.
        EXPECT_EQ(run.notes.size(), ReadsWhole(text) ? 0u : 1u);
        summary[job] = outcome;
      }
  PrintSummary(summary);
}

// The cut counts through the real program, which must end by itself with
// its message, not by a signal.
TEST(ExtremeFields, CutCountsThroughTheBatchProgram) {
  ScratchDir dir;
  QImage picture(20, 10, QImage::Format_RGB32);
  picture.fill(qRgb(100, 150, 200));
  ASSERT_TRUE(picture.save(QString::fromStdString(dir / "picture.bmp")));
  for (const char* option : {"--horz-cuts", "--vert-cuts"})
    for (const char* count : kExtremeCounts) {
      SCOPED_TRACE(std::string(option) + " " + count);
      const BatchResult r =
          RunBatch({"--image", dir / "picture.bmp", "--out", dir / "part.nc", option, count}, dir.path());
      EXPECT_EQ(r.signal, 0);
      if (std::string(count) == "9.5") {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, kPosted + "\n");
      } else {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("too large"), std::string::npos) << r.err;
      }
    }
}

}  // namespace
}  // namespace tessary::testing
