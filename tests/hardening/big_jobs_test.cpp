// Big jobs in the real window. They take a while and much memory, so they
// run only when TESSARY_BIG_JOBS is set (tests/hardening/big_jobs.sh sets
// it and measures them); each prints what it measured.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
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
// window of 253 x 253 positions around each vertex) on the worker: the
// window thread handles its events all along, the status bar shows the
// progress, and the job ends with its files.
TEST(BigJobs, CompensationOfA2000By2000GridKeepsTheWindowLive) {
  if (!BigJobsWanted()) GTEST_SKIP() << "set TESSARY_BIG_JOBS=1 to run the big jobs";
  ScratchDir dir;
  QImage picture(800, 600, QImage::Format_RGB32);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      picture.setPixel(x, y, qRgb((x * x / 800) % 256, (y * 3) % 256, ((x + y) * 5) % 256));
  ASSERT_TRUE(picture.save(QString::fromStdString(dir / "picture.png")));
  Harness h;
  h.LoadPicture(QString::fromStdString(dir / "picture.png"));
  h.ChooseOutFile(QString::fromStdString(dir / "part.nc"));
  ASSERT_EQ(h.TakeMessages(), std::vector<std::string>{kLoaded});
  h.SetField(kHorzCuts, QStringLiteral("2000"));
  h.SetField(kVertCuts, QStringLiteral("2000"));
  h.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->setChecked(true);

  // A 10 ms timer of the test's own: the gaps between its ticks are how
  // long the window thread went without its events.
  QElapsedTimer clock;
  qint64 last = 0, longest_gap = 0;
  int ticks = 0, bar_updates = 0;
  QString bar;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (h.window.CommandRunning()) {
      longest_gap = std::max(longest_gap, now - last);
      ++ticks;
      if (h.StatusBarText() != bar) {
        bar = h.StatusBarText();
        if (bar.contains(QStringLiteral("comensation"))) ++bar_updates;
      }
    }
    last = now;
  });
  clock.start();
  timer.start();
  h.Press("Command2");
  ASSERT_TRUE(WaitForJob(h.window, nullptr, 600000));
  const double seconds = clock.nsecsElapsed() / 1e9;
  EXPECT_EQ(h.TakeMessages(), std::vector<std::string>{kPosted});
  std::printf(
      "compensation of 2000 x 2000 in the window: %.1f s, %d timer ticks, longest gap %.1f ms, "
      "%d progress texts seen in the status bar\n",
      seconds, ticks, longest_gap / 1e6, bar_updates);
  EXPECT_GT(ticks, 10);
  EXPECT_GT(bar_updates, 2);
  EXPECT_LT(longest_gap / 1e6, 250.0) << "the window went without its events for too long";
}

}  // namespace
}  // namespace tessary::testing
