// Warnings: the host path line after a file's, and the drive hint after the error of an
// unmapped drive.
#include "run/warnings.h"

#include <gtest/gtest.h>

#include "testing/test_board.h"

namespace {

TEST(Warnings, TheDriveHintComesWithTheError) {
  FakeBoard board;
  board.env.Set("LOGTALY_DRIVE_C", "/c");
  board.host.AddDirectory("/c");
  std::string unmapped;
  ASSERT_FALSE(board.files.Create("D:\\OUT.ANS", &unmapped));

  Warnings warnings(&board.console);
  warnings.CantWrite("D:\\OUT.ANS", unmapped);
  // The same name with another reason, and an error of a mapped drive: no hint.
  warnings.CantWrite("D:\\OUT.ANS", kNotRegularFile);
  warnings.CantRead("C:\\RA1.LOG", "No such file or directory");
  // A worker's warning keeps its hint until it is given.
  std::vector<HeldWarning> held;
  Warnings worker(&held);
  worker.CantRead("D:\\RA2.LOG", unmapped);
  EXPECT_EQ(board.console.errors_.size(), 4u);
  warnings.Give(held[0]);

  EXPECT_EQ(board.console.errors_,
            (std::vector<std::string>{
                "LOGTALY: can't write D:\\OUT.ANS: drive D: is not mapped",
                "Drive D: is not mapped: set LOGTALY_DRIVE_D to its host directory.",
                "LOGTALY: can't write D:\\OUT.ANS: not a regular file",
                "LOGTALY: can't read C:\\RA1.LOG: No such file or directory",
                "LOGTALY: can't read D:\\RA2.LOG: drive D: is not mapped",
                "Drive D: is not mapped: set LOGTALY_DRIVE_D to its host directory.",
            }));
  EXPECT_EQ(warnings.count(), 4);
}

TEST(Warnings, AFileWarningIsFollowedByItsHostPathAndReason) {
  // The DOS name alone gives no clue of a wrong drive mapping or start directory.
  FakeBoard board(/*terminal=*/true);
  board.env.Set("LOGTALY_DRIVE_C", "/srv/dos/c");
  board.host.AddDirectory("/srv/dos/c/Ra");
  board.StartIn("/work");
  Warnings warnings(&board.console, &board.files);
  warnings.CantRead("C:\\RA\\RA1.LOG", "Permission denied");
  warnings.CantWrite("ACT.ASC", "No space left on device");
  // A worker's warning comes with its line when it is given, not before.
  std::vector<HeldWarning> held;
  Warnings worker(&held);
  worker.CantWrite("c:\\ra\\RA2.TMP", "Input/output error");
  worker.Line("LOGTALY: RA2.LOG is read-only; left as it was", "");
  EXPECT_EQ(board.console.errors_.size(), 4u);
  for (const HeldWarning& h : held) warnings.Give(h);
  // Other warnings name no file of their own: no second line.
  warnings.Line("LOGTALY: can't lock /work: Resource busy", "Resource busy");
  const std::vector<std::string> given = {
      "LOGTALY: can't read C:\\RA\\RA1.LOG: Permission denied",
      "    /srv/dos/c/Ra/RA1.LOG: Permission denied",
      "LOGTALY: can't write ACT.ASC: No space left on device",
      "    /work/ACT.ASC: No space left on device",
      "LOGTALY: can't write c:\\ra\\RA2.TMP: Input/output error",
      "    /srv/dos/c/Ra/RA2.TMP: Input/output error",
      "LOGTALY: RA2.LOG is read-only; left as it was",
      "LOGTALY: can't lock /work: Resource busy",
  };
  EXPECT_EQ(board.console.errors_, given);
  EXPECT_EQ(warnings.count(), 5);
  // Shown again at the end, each with its second line, counted once.
  board.console.errors_.clear();
  RepeatWarnings(warnings, &board.console);
  std::vector<std::string> repeated = {"LOGTALY: 5 warnings:"};
  repeated.insert(repeated.end(), given.begin(), given.end());
  EXPECT_EQ(board.console.errors_, repeated);
}

}  // namespace
