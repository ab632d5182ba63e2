// Big jobs in the real window. They take a while and much memory, so they
// run only when TESSARY_BIG_JOBS is set (tests/hardening/big_jobs.sh sets
// it and measures them); each prints what it measured.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "hardening.h"
#include "model/job_settings.h"
#include "ui_harness.h"

namespace tessary::testing {
namespace {

bool BigJobsWanted() { return std::getenv("TESSARY_BIG_JOBS") != nullptr; }

// Cutter compensation of 2000 x 2000 cuts with the default cutter (a
// window of 253 x 253 positions around each vertex): the window lets its
// events run all along, the status bar shows the progress, and the job
// ends with its files.
TEST(BigJobs, CompensationOfA2000By2000GridKeepsTheWindowLive) {
  if (!BigJobsWanted()) GTEST_SKIP() << "set TESSARY_BIG_JOBS=1 to run the big jobs";
  ScratchDir dir;
  QImage picture(800, 600, QImage::Format_RGB32);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) picture.setPixel(x, y, qRgb((x * x / 800) % 256, (y * 3) % 256, ((x + y) * 5) % 256));
  ASSERT_TRUE(picture.save(QString::fromStdString(dir / "picture.png")));
  Harness h;
  h.LoadPicture(QString::fromStdString(dir / "picture.png"));
  h.ChooseOutFile(QString::fromStdString(dir / "part.nc"));
  ASSERT_EQ(h.TakeMessages(), std::vector<std::string>{kLoaded});
  h.SetField(kHorzCuts, QStringLiteral("2000"));
  h.SetField(kVertCuts, QStringLiteral("2000"));
  h.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->setChecked(true);

  QElapsedTimer clock;
  qint64 last = 0, longest_gap = 0;
  int passes = 0, bar_updates = 0;
  QString bar;
  h.events.hook = [&] {
    const qint64 now = clock.nsecsElapsed();
    if (h.window.CommandRunning()) {
      longest_gap = std::max(longest_gap, now - last);
      ++passes;
      if (h.StatusBarText() != bar) {
        bar = h.StatusBarText();
        if (bar.contains(QStringLiteral("comensation"))) ++bar_updates;
      }
    }
    last = now;
  };
  h.events.runs = 0;
  clock.start();
  h.Click("Command2");
  const double seconds = clock.nsecsElapsed() / 1e9;
  EXPECT_EQ(h.TakeMessages(), std::vector<std::string>{kPosted});
  std::printf("compensation of 2000 x 2000 in the window: %.1f s, %d event passes, longest gap %.1f ms, "
              "%d progress texts seen in the status bar\n",
              seconds, passes, longest_gap / 1e6, bar_updates);
  EXPECT_GT(passes, 10);
  EXPECT_GT(bar_updates, 2);
  EXPECT_LT(longest_gap / 1e6, 500.0) << "the window went without its events for too long";
}

}  // namespace
}  // namespace tessary::testing
