#include <gtest/gtest.h>

#include "process.h"
#include "tempdir.h"
#include "viewer.h"
#include "xpixels.h"
#include "xserver.h"

TEST(SupportSmoke, ViewerRecords) {
  support::TempDir dir;
  support::makeDir(dir / "bin");
  support::installViewer(dir / "bin");
  auto c = support::command(dir / "bin/feh", {"--bg-scale", "a b\nc"}, {"FAKE_VIEWER_LOG=" + (dir / "log"), "FAKE_VIEWER_EXIT=3"});
  auto r = support::run(c);
  EXPECT_TRUE(r.exited(3));
  auto calls = support::readViewerLog(dir / "log");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].argv[2], "a b\nc");
  EXPECT_EQ(calls[0].stdinTarget, "/dev/null");
  auto img = support::rootImage(support::xserver().display());
  EXPECT_EQ(img.width, 640);
}
