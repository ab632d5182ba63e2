// tessary-batch's stock simulation through the real program: the report,
// the gouge warning and its exit code, --strict, --check and the render.

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>
#include <vector>

#include "support/read_file.h"
#include "support/run_batch.h"
#include "support/scratch_dir.h"

namespace tessary {
namespace {

using testing::ReadFile;
using testing::RunBatch;
using testing::ScratchDir;
using testing::WriteFile;

// The logo of a new user: 100 x 100 pixels, the top half white and the
// bottom half black, so every pass up climbs a wall of the full depth.
std::string Logo(const ScratchDir& dir) {
  QImage image(100, 100, QImage::Format_Grayscale8);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) image.scanLine(y)[x] = y < 50 ? 255 : 0;
  const std::string path = dir / "logo.png";
  image.save(QString::fromStdString(path));
  return path;
}

QJsonObject Json(const std::string& path) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(path))).object();
}

const char* const kLogoWarning =
    "The toolpath cuts up to 0.0674 below the relief at 357 points; Max Rise holds the cutter down where the "
    "relief climbs: raise Max Rise, or use fewer cuts.\n";

TEST(BatchSimulation, TheLogoGougesWhereMaxRiseHoldsTheCutterDown) {
  ScratchDir dir;
  const auto result = RunBatch({"--image", Logo(dir), "--out", dir / "logo.nc", "--cutter-comp", "--simulate",
                                "--report", dir / "report.json", "--render", dir / "render.png"},
                               dir.path());
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.out, "posting complete\n");
  // The report's lines, then the warning, last.
  EXPECT_NE(result.err.find("Simulation: gouges deeper than 0.001 inch at 357 of 2601 grid points"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("Machining time: "), std::string::npos);
  EXPECT_EQ(result.err.substr(result.err.size() - std::string(kLogoWarning).size()), kLogoWarning);

  const QJsonObject report = Json(dir / "report.json");
  EXPECT_EQ(report["units"].toString(), "inch");
  EXPECT_EQ(report["grid_points"].toInt(), 2601);
  EXPECT_EQ(report["gouged_points"].toInt(), 357);
  EXPECT_NEAR(report["deepest_gouge"].toDouble(), 0.0674, 5e-5);
  EXPECT_EQ(report["feed_moves"].toInt(), 2601);
  EXPECT_EQ(report["rapid_moves"].toInt(), 102);
  EXPECT_EQ(report["rapid_cuts"].toInt(), 0);
  EXPECT_GT(report["time_planned_seconds"].toDouble(), report["time_feed_seconds"].toDouble());

  // Every cell of the stock, at 4 cells a grid step (of 0.02) and a margin
  // of 14 cells beyond the cutter's reach.
  QImage render(QString::fromStdString(dir / "render.png"));
  EXPECT_EQ(render.width(), 200 + 1 + 2 * 14);
  EXPECT_EQ(render.height(), render.width());

  // The same file, checked: the same figures.
  const auto check = RunBatch({"--image", dir / "logo.png", "--cutter-comp", "--check", dir / "logo.nc", "--report",
                               dir / "check.json"},
                              dir.path());
  EXPECT_EQ(check.exit_code, 3);
  const QJsonObject checked = Json(dir / "check.json");
  EXPECT_EQ(checked["gouged_points"].toInt(), 357);
  EXPECT_NEAR(checked["deepest_gouge"].toDouble(), report["deepest_gouge"].toDouble(), 1e-4);
  EXPECT_EQ(checked["feed_moves"].toInt(), 2601);
  EXPECT_EQ(checked["rapid_moves"].toInt(), 102);
  // The plain file names no feed rate, which the report of the job posted
  // says as the check of its file does, by the same line.
  auto feed_line = [](const std::string& err) {
    const std::size_t at = err.find("Feed rate: ");
    return at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
  };
  EXPECT_NE(feed_line(result.err).find("the file feeds from line 4 before it names one (F)"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(feed_line(result.err), feed_line(check.err));
}

// With "Feed Rate:" 0 a plain toolpath's feed moves cannot be timed: the
// report says the time is not known, rather than giving the rapids' alone.
TEST(BatchSimulation, NoFeedRateLeavesTheMachiningTimeUnknown) {
  ScratchDir dir;
  const auto result = RunBatch({"--image", Logo(dir), "--out", dir / "logo.nc", "--feed-rate", "0", "--rough",
                                "--simulate", "--report", dir / "report.json"},
                               dir.path());
  EXPECT_EQ(result.exit_code, 3) << result.err;
  for (const char* expected :
       {"\nFeed rate: the file feeds from line 4 before it names one (F), which GRBL and LinuxCNC refuse.\n",
        "\nMachining time: not known, as 2601 feed moves have no feed rate to be timed at (the job's Feed "
        "Rate "
        "is 0).\n",
        "\nRoughing: 2 layers, machining time not known (no feed rate).\n"})
    EXPECT_NE(result.err.find(expected), std::string::npos) << expected << "\nin\n" << result.err;
  const QJsonObject report = Json(dir / "report.json");
  EXPECT_EQ(report["untimed_feed_moves"].toInt(), 2601);
  for (const char* time : {"time_feed_seconds", "time_planned_seconds", "roughing_time_feed_seconds",
                           "roughing_time_planned_seconds"})
    EXPECT_TRUE(report[time].isNull()) << time;
}

TEST(BatchSimulation, StrictRefusesAGougingJobBeforeWritingAnything) {
  ScratchDir dir;
  const std::string logo = Logo(dir);
  WriteFile(dir / "logo.nc", "old");
  const auto result = RunBatch({"--image", logo, "--out", dir / "logo.nc", "--preview", dir / "p.png",
                                "--cutter-comp", "--simulate", "--strict", "--report", dir / "report.json"},
                               dir.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.substr(result.err.size() - std::string(kLogoWarning).size()), kLogoWarning);
  EXPECT_EQ(ReadFile(dir / "logo.nc"), "old");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"logo.png", "logo.nc"}));

  // A job that does not gouge by more than the tolerance goes through
  // (between its points, where compensation does not look, the ball still
  // cuts 0.005 into the wall).
  const auto clean = RunBatch({"--image", logo, "--out", dir / "logo.nc", "--max-rise", "1", "--cutter-comp",
                               "--simulate", "--strict", "--gouge-tolerance", "0.01"},
                              dir.path());
  EXPECT_EQ(clean.exit_code, 0) << clean.err;
  EXPECT_EQ(clean.out, "posting complete\n");
  EXPECT_EQ(clean.err.find("The toolpath cuts"), std::string::npos);
  EXPECT_NE(clean.err.find("Simulation: no gouge deeper than 0.01 inch"), std::string::npos);
  EXPECT_NE(ReadFile(dir / "logo.nc"), "old");
}

// The simulation sweeps the tool's own shape: compensated for a flat end
// mill, the logo's level halves are cut flat to the last cell, where the
// ball leaves ridges between its passes; a V-bit that narrow gouges
// nowhere.
TEST(BatchSimulation, EveryToolIsSweptAsItsOwnShape) {
  ScratchDir dir;
  const std::string logo = Logo(dir);
  auto report = [&](const std::string& tool) {
    const std::string path = dir / "report.json";
    const auto result = RunBatch({"--image", logo, "--out", dir / "logo.nc", "--max-rise", "1", "--cutter-comp",
                                  "--simulate", "--tool", tool, "--report", path},
                                 dir.path());
    EXPECT_NE(result.exit_code, 2) << result.err;
    return Json(path);
  };
  EXPECT_GT(report("ball:0.125")["most_material_left"].toDouble(), 0.01);
  EXPECT_EQ(report("flat:0.125")["most_material_left"].toDouble(), 0);
  const QJsonObject vbit = report("vbit:0.125:60");
  EXPECT_EQ(vbit["gouged_points"].toInt(), 0);
  EXPECT_GT(vbit["most_material_left"].toDouble(), 0.05);
}

TEST(BatchSimulation, WithoutCompensationTheWarningSaysSo) {
  ScratchDir dir;
  const auto result =
      RunBatch({"--image", Logo(dir), "--max-rise", "1", "--simulate", "--gouge-tolerance", "0.002"}, dir.path());
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_NE(result.err.find("without cutter compensation the tool cuts into the relief"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("deeper than 0.002 inch"), std::string::npos);
}

// Without compensation the logo's wall is gouged whatever Max Rise is:
// held down by a full step too, both causes are named; held down by less
// than the tolerance (0.0005 of the wall's 0.1), Max Rise is not one. Max
// Dip holds the passes down the wall above their path, and the
// simplification replaces points by moves above them, so the gouges the
// passes up leave between grid points are the grid's.
TEST(BatchSimulation, TheWarningNamesOnlyAHoldThatTakesTheCutterBelowItsPath) {
  ScratchDir dir;
  const std::string logo = Logo(dir);
  const struct {
    std::vector<std::string> options;
    const char* cause;
  } cases[] = {
      {{},
       "Max Rise holds the cutter down where the relief climbs, and without cutter compensation the tool "
       "cuts "
       "into the relief beside each point: tick \"Use Cutter Comp.\" and raise Max Rise.\n"},
      {{"--max-rise", "0.0995"},
       "without cutter compensation the tool cuts into the relief beside each point: tick \"Use Cutter "
       "Comp.\" to correct the heights for the tool.\n"},
      {{"--cutter-comp", "--max-rise", "1", "--cut-down"},
       "the grid is too coarse for the cutter here: use more cuts, or a smaller cutter.\n"},
      {{"--cutter-comp", "--max-rise", "1", "--tolerance", "0.005"},
       "the grid is too coarse for the cutter here: use more cuts, or a smaller cutter.\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--image", logo, "--out", dir / "logo.nc", "--simulate"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = RunBatch(args, dir.path());
    EXPECT_EQ(result.exit_code, 3) << result.err;
    const std::string cause = c.cause;
    ASSERT_GE(result.err.size(), cause.size()) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - cause.size()), cause) << result.err;
  }
}

// The moves simulated after posting are the moves of the file written,
// in every dialect: its first line, which names only Z, and a dialect's
// closing rapid up to the clearance included.
TEST(BatchSimulation, APostedFileCheckedGivesThePathSimulatedAfterPosting) {
  ScratchDir dir;
  const std::string logo = Logo(dir);
  for (const char* dialect : {"plain", "grbl", "linuxcnc"}) {
    const std::string file = dir / (std::string(dialect) + ".nc");
    const auto posted = RunBatch(
        {"--image", logo, "--dialect", dialect, "--out", file, "--report", dir / "posted.json"}, dir.path());
    ASSERT_EQ(posted.exit_code, 3) << dialect << "\n" << posted.err;
    const auto checked =
        RunBatch({"--image", logo, "--dialect", dialect, "--check", file, "--report", dir / "checked.json"},
                 dir.path());
    ASSERT_EQ(checked.exit_code, 3) << dialect << "\n" << checked.err;
    const QJsonObject a = Json(dir / "posted.json"), b = Json(dir / "checked.json");
    EXPECT_EQ(a["feed_moves"].toInt(), b["feed_moves"].toInt()) << dialect;
    EXPECT_EQ(a["rapid_moves"].toInt(), b["rapid_moves"].toInt()) << dialect;
    // The file's coordinates are rounded to its digits.
    EXPECT_NEAR(a["rapid_length"].toDouble(), b["rapid_length"].toDouble(), 1e-3) << dialect;
    EXPECT_NEAR(a["time_planned_seconds"].toDouble(), b["time_planned_seconds"].toDouble(),
                0.005 * b["time_planned_seconds"].toDouble())
        << dialect;
  }
}

// A checked file's moves are its own: the job's unticked compensation is
// not what gouged, and ticking it would not change them.
TEST(BatchSimulation, ACheckedFileIsBlamedOnItsOwnMoves) {
  ScratchDir dir;
  const std::string logo = Logo(dir);
  ASSERT_EQ(RunBatch({"--image", logo, "--out", dir / "logo.nc", "--cutter-comp"}, dir.path()).exit_code, 0);
  const auto result = RunBatch({"--image", logo, "--check", dir / "logo.nc"}, dir.path());
  EXPECT_EQ(result.exit_code, 3) << result.err;
  const std::string cause = "; the file's moves take the tool below the relief there.\n";
  ASSERT_GE(result.err.size(), cause.size()) << result.err;
  EXPECT_EQ(result.err.substr(result.err.size() - cause.size()), cause) << result.err;
}

// A rapid that cuts the stock is warned of with its line, whatever the
// relief: exit 3, and under --strict a refusal.
TEST(BatchSimulation, ARapidThatCutsTheStockIsWarnedOf) {
  ScratchDir dir;
  const std::string logo = Logo(dir);
  WriteFile(dir / "rapid.nc", "G20 G90\nG0 Z0.1\nG0 X0.5 Y0.5\nG0 Z-0.05\nG1 X0.6 F10\nG0 Z0.1\nM2\n");
  const std::string warning =
      "The toolpath's rapids cut up to 0.05 into the stock, at 1 move from line 4; a rapid runs at the "
      "machine's "
      "top rate and can break the cutter: make them feed moves (G1), or keep them above the stock.\n";
  auto result = RunBatch({"--image", logo, "--check", dir / "rapid.nc"}, dir.path());
  EXPECT_EQ(result.exit_code, 3) << result.err;
  EXPECT_NE(result.err.find(warning), std::string::npos) << result.err;
  result = RunBatch({"--image", logo, "--check", dir / "rapid.nc", "--strict"}, dir.path());
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find(warning), std::string::npos) << result.err;
  // Tessary's own toolpath rapids only above the stock.
  result =
      RunBatch({"--image", logo, "--out", dir / "own.nc", "--simulate", "--cutter-comp", "--max-rise", "1"},
               dir.path());
  EXPECT_EQ(result.err.find("rapids cut"), std::string::npos) << result.err;
}

// A file made for another origin cuts nothing, or cuts beyond the part,
// and one that never names an axis gives nothing to simulate: the report
// alone would show a part left whole, so it is warned of.
TEST(BatchSimulation, ACheckedFileThatMissesThePartIsWarnedOf) {
  ScratchDir dir;
  const struct {
    const char* name;
    const char* moves;
    const char* warning;
  } cases[] = {
      {"above.nc", "G0 X0.2 Y0.2 Z1.1\nG1 X0.8 Z1.0 F10\nY0.8\n",
       "The file's moves never come below Z Stock Top (0), so they cut nothing: is its Z origin the "
       "job's?\n"},
      {"centred.nc", "G0 X-0.5 Y-0.5 Z0.1\nG1 Z-0.05 F10\nX0.5\nY0.5\nG0 Z0.1\n",
       "The file cuts beyond the part: its moves below the stock top reach X-0.5 to 0.5 and Y-0.5 to 0.5, "
       "the "
       "part X0 to 1 and Y0 to 1: is its origin the job's?\n"},
      {"metric.nc", "G21\nG0 X0 Y0 Z1\nG1 Z-1 F300\nX50\nY50\nG0 Z1\n",
       "The file cuts beyond the part: its moves below the stock top reach X0 to 1.969 and Y0 to 1.969, "
       "the part X0 to 1 and Y0 to 1: the file is in millimetres (G21) and the job in inches; are they meant "
       "to be the same?\n"},
      {"metric_fits.nc", "G21\nG0 X0 Y0 Z1\nG1 Z-1 F300\nX20\nY20\nG0 Z1\n", nullptr},
      {"within.nc", "G0 X-0.06 Y0 Z0.1\nG1 Z-0.05 F10\nX1.06\nG0 Z0.1\n", nullptr},  // the cutter's reach
      {"flat.nc", "G0 X0.2 Y0.2\nG1 X0.8 F10\nY0.8\n",
       "The file never names Z, so none of its moves could be simulated: is it a toolpath for three axes?\n"},
      {"no_x.nc", "G0 Y0.2 Z0.1\nG1 Z-0.05 F10\nY0.8\n",
       "The file never names X, so none of its moves could be simulated: is it a toolpath for three axes?\n"},
      {"empty.nc", "", "The file names no X, Y or Z, so it has no move to simulate: is it a toolpath?\n"},
      {"header.nc", "(only a header)\nG20 G90\nM3 S10000\nM30\n",
       "The file names no X, Y or Z, so it has no move to simulate: is it a toolpath?\n"},
      // Two files run one after the other: GRBL runs the second, LinuxCNC stops.
      {"after_end.nc", "G0 X0.2 Y0.2 Z0.1\nG1 Z-0.05 F10\nX0.8\nG0 Z0.1\nM30\nG0 X0.5 Y0.5\nG1 Z-0.05\n",
       "The file goes on after its program end (M30 at line 5): 2 moves from line 6 on were simulated too, "
       "as GRBL runs them; LinuxCNC stops at the end.\n"},
      {"ends.nc", "G0 X0.2 Y0.2 Z0.1\nG1 Z-0.05 F10\nX0.8\nG0 Z0.1\nM5 M2\n(the end)\n%\n", nullptr},
  };
  for (const auto& c : cases) {
    WriteFile(dir / c.name, c.moves);
    const auto result = RunBatch({"--image", Logo(dir), "--check", dir / c.name}, dir.path());
    const bool warned = result.err.find("The file cuts beyond") != std::string::npos ||
                        result.err.find("never come below") != std::string::npos ||
                        result.err.find("never names") != std::string::npos ||
                        result.err.find("names no X") != std::string::npos ||
                        result.err.find("goes on after") != std::string::npos;
    EXPECT_EQ(warned, c.warning != nullptr) << c.name << "\n" << result.err;
    if (c.warning == nullptr) continue;
    EXPECT_EQ(result.exit_code, 3) << result.err;
    EXPECT_NE(result.err.find(c.warning), std::string::npos) << result.err;
  }
}

// A file to check that cannot be read is refused with the system's reason,
// its name quoted as every file name is.
TEST(BatchSimulation, ACheckedFileThatCannotBeReadIsRefusedWithWhy) {
  ScratchDir dir;
  const std::string logo = Logo(dir), folder = dir.path().string();
  auto result = RunBatch({"--image", logo, "--check", folder}, dir.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "The G-code file \"" + folder + "\" could not be read to its end: Is a directory.\n");
  result = RunBatch({"--image", logo, "--check", folder + "/no\tsuch.nc"}, dir.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "The G-code file \"" + folder + "/no\\tsuch.nc\" cannot be read: No such file or directory.\n");
}

// A pipe can be read once only: the file comes through it whole, as it
// does from a regular file, and a move it cannot follow is still refused.
TEST(BatchSimulation, ACheckedFileMayComeThroughAPipe) {
  ScratchDir dir;
  const std::string logo = Logo(dir);
  const std::string moves = "G0 X0.2 Y0.2 Z0.1\nG1 Z-0.05 F10\nX0.8\nY0.8\nG0 Z0.1\n";
  WriteFile(dir / "moves.nc", moves);
  const auto from_file = RunBatch({"--image", logo, "--check", dir / "moves.nc"}, dir.path());
  const auto piped = RunBatch({"--image", logo, "--check", "/dev/stdin"}, dir.path(),
                              "cat " + testing::Quoted(dir / "moves.nc") + " | ");
  EXPECT_EQ(piped.exit_code, from_file.exit_code) << piped.err;
  EXPECT_EQ(piped.err, from_file.err);
  EXPECT_NE(piped.err.find("Path: 3 feed moves"), std::string::npos) << piped.err;
  // "-" is standard input, as it is for --out standard output.
  const auto dash = RunBatch({"--image", logo, "--check", "-"}, dir.path(),
                             "cat " + testing::Quoted(dir / "moves.nc") + " | ");
  EXPECT_EQ(dash.exit_code, from_file.exit_code) << dash.err;
  EXPECT_EQ(dash.err, from_file.err);
  // And the report as JSON on standard output, every message on standard
  // error: the same JSON as written to a file.
  const auto piped_through = RunBatch({"--image", logo, "--check", "-", "--report", "-"}, dir.path(),
                                      "cat " + testing::Quoted(dir / "moves.nc") + " | ");
  const auto to_file =
      RunBatch({"--image", logo, "--check", dir / "moves.nc", "--report", dir / "moves.json"}, dir.path());
  EXPECT_EQ(piped_through.exit_code, to_file.exit_code) << piped_through.err;
  EXPECT_EQ(piped_through.out, ReadFile(dir / "moves.json"));
  EXPECT_EQ(piped_through.err, to_file.err);

  WriteFile(dir / "arc.nc", moves + "G2 X1 Y1 I0.5 J0\n");
  const auto refused = RunBatch({"--image", logo, "--check", "/dev/stdin"}, dir.path(),
                                "cat " + testing::Quoted(dir / "arc.nc") + " | ");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("cannot be simulated: line 6: the arc \"G2\""), std::string::npos)
      << refused.err;
}

TEST(BatchSimulation, ACheckedFileItCannotFollowIsRefusedByItsLine) {
  ScratchDir dir;
  WriteFile(dir / "arc.nc", "G00Z0.1\r\nX0Y0\r\nG02X1Y1I0.5J0\r\n");
  const auto result = RunBatch({"--image", Logo(dir), "--check", dir / "arc.nc"}, dir.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("cannot be simulated: line 3: the arc \"G02\""), std::string::npos) << result.err;
}

// A feed move before the file's first F is one controllers refuse; the
// report says so, and at which feed it timed such moves, without taking it
// for a warning.
TEST(BatchSimulation, FeedMovesBeforeAnyFeedRateAreReportedByTheirLine) {
  ScratchDir dir;
  const struct {
    const char* name;
    const char* moves;
    const char* line;  // the report's line, or nullptr for none
  } cases[] = {
      {"unfed.nc", "G0 X0.2 Y0.2 Z0.1\nG1 Z-0.05\nX0.4 F20\nG0 Z0.1\n",
       "Feed rate: the file feeds from line 2 before it names one (F), which GRBL and LinuxCNC refuse; until it "
       "does, its feed moves are timed at the job's Feed Rate (15 inch a minute).\n"},
      {"unplaced.nc", "G1 Z-0.05\nX0.2 Y0.2\nX0.4 F20\nG0 Z0.1\n", "the file feeds from line 1 before"},
      {"fed.nc", "G0 X0.2 Y0.2 Z0.1\nG1 Z-0.05 F10\nX0.4\nG0 Z0.1\n", nullptr},
  };
  for (const auto& c : cases) {
    WriteFile(dir / c.name, c.moves);
    const auto result = RunBatch({"--image", Logo(dir), "--check", dir / c.name}, dir.path());
    EXPECT_EQ(result.exit_code, 0) << c.name << "\n" << result.err;
    EXPECT_EQ(result.err.find("Feed rate:") != std::string::npos, c.line != nullptr) << c.name << "\n" << result.err;
    if (c.line != nullptr) {
      EXPECT_NE(result.err.find(c.line), std::string::npos) << c.name << "\n" << result.err;
    }
  }
}

TEST(BatchSimulation, ARapidThatCutsIsReportedByItsLine) {
  ScratchDir dir;
  WriteFile(dir / "rapid.nc", "(by hand)\nG00Z0.1\nX0.2Y0.2\nG01 F10\nZ-0.05\nX0.4\nG00X0.4Y0.6Z-0.02\nZ0.1\n");
  const auto result =
      RunBatch({"--image", Logo(dir), "--check", dir / "rapid.nc", "--report", dir / "report.json"}, dir.path());
  EXPECT_EQ(result.exit_code, 3) << result.err;
  EXPECT_NE(result.err.find("Rapid moves cut the stock: 1, the first at line 7"), std::string::npos) << result.err;
  const QJsonObject report = Json(dir / "report.json");
  EXPECT_EQ(report["rapid_cuts"].toInt(), 1);
  EXPECT_EQ(report["first_rapid_cut_line"].toInt(), 7);
  EXPECT_EQ(report["feed_moves"].toInt(), 2);
  EXPECT_EQ(report["rapid_moves"].toInt(), 4);  // the first, naming only Z, counted but not swept
}

// After a retract to the machine's Z the next move sets the cutter down
// where it is, as at the start: no rapid from the last cut to it is made
// up, which would run through the stock.
TEST(BatchSimulation, AfterARetractTheCutterIsSetDownAgain) {
  ScratchDir dir;
  WriteFile(dir / "retract.nc",
            "(by hand)\nG00Z0.1\nX0.2Y0.2\nG01 F10\nZ-0.05\nX0.4\nG53 G0 Z0\nG0 X0.6 Y0.6\nZ0.1\nG1 Z-0.05\n"
            "X0.8\nG28 G91 Z0\nG28 G91 X0 Y0\nG90\nM30\n");
  const auto result =
      RunBatch({"--image", Logo(dir), "--check", dir / "retract.nc", "--report", dir / "report.json"}, dir.path());
  ASSERT_NE(result.exit_code, 1) << result.err;
  const QJsonObject report = Json(dir / "report.json");
  EXPECT_EQ(report["rapid_cuts"].toInt(), 0) << result.err;
  EXPECT_EQ(report["feed_moves"].toInt(), 4);
  EXPECT_EQ(report["rapid_moves"].toInt(), 5);  // three to points the file has not wholly said
  EXPECT_EQ(report["rapid_length"].toDouble(), 0);  // the others set the cutter down where it is
  EXPECT_EQ(report["retracts"].toInt(), 2);
  EXPECT_EQ(report["first_retract_line"].toInt(), 7);
  EXPECT_NE(result.err.find("Retracts home or to the machine's Z: 2, the first at line 7; each taken as straight up"),
            std::string::npos)
      << result.err;
}

TEST(BatchSimulation, FieldsThePostWouldRefuseAreRefusedWithItsMessage) {
  ScratchDir dir;
  const auto result = RunBatch({"--image", Logo(dir), "--simulate", "--z-clearance", "-1"}, dir.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "the clearance on Z must be more than the top of stock\n");
}

TEST(BatchSimulation, UsageErrors) {
  ScratchDir dir;
  const std::string logo = Logo(dir);
  const std::vector<std::vector<std::string>> cases = {
      {"--check", dir / "a.nc", "--out", dir / "b.nc"},
      {"--simulate", "--sim-resolution", "1"},
      {"--simulate", "--accel", "10,10"},
      {"--simulate", "--max-rate", "-5"},
      {"--render", dir / "r.png", "--report", dir / "r.png"},
  };
  for (std::vector<std::string> arguments : cases) {
    arguments.insert(arguments.begin(), {"--image", logo});
    EXPECT_EQ(RunBatch(arguments, dir.path()).exit_code, 2) << arguments[2];
  }
  // The gouge tolerance may be 0 (any depth below the relief); the message
  // says so.
  const auto below = RunBatch({"--image", logo, "--gouge-tolerance", "-1"}, dir.path());
  EXPECT_EQ(below.exit_code, 2);
  EXPECT_EQ(below.err.rfind("tessary-batch: --gouge-tolerance needs a number 0 or more, not '-1'\n", 0), 0u)
      << below.err;
  EXPECT_EQ(RunBatch({"--image", logo, "--gouge-tolerance", "0", "--simulate"}, dir.path()).exit_code, 3);
}

}  // namespace
}  // namespace tessary
