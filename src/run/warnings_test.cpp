// Warnings: one line each, and the drive hint after the error of an unmapped drive.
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

}  // namespace
