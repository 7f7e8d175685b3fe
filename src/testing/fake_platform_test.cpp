// The fake console's fit rule and off-terminal rules, and the other fakes.
#include "testing/fake_platform.h"

#include <gtest/gtest.h>

namespace {

TEST(FakeConsole, FitRule) {
  FakeConsole console;
  std::string seventy(70, 'a');
  console.Print(seventy);
  console.Print("0123456789");  // fits exactly: ends at column 80
  EXPECT_EQ(console.Column(), 81);
  console.Print("x");  // a full line: a line end first
  EXPECT_EQ(console.Row(1), seventy + "0123456789");
  EXPECT_EQ(console.Row(2), "x");
  console.Print(std::string(79, 'b'));  // fits exactly in what is left
  EXPECT_EQ(console.Row(2), std::string("x") + std::string(79, 'b'));
  console.EndLine();
  console.Print("y");
  console.Print(std::string(80, 'b'));  // does not fit: new line, then fits
  EXPECT_EQ(console.Row(3), "y");
  EXPECT_EQ(console.Row(4), std::string(80, 'b'));
  console.EndLine();
  console.Print(std::string(85, 'c'));  // at column 1: runs on to the next line
  EXPECT_EQ(console.Row(5), std::string(80, 'c'));
  EXPECT_EQ(console.Row(6), "ccccc");
  console.PrintUnfitted(std::string(76, 'd'));  // no fit test
  EXPECT_EQ(console.Row(6), "ccccc" + std::string(75, 'd'));
  EXPECT_EQ(console.Row(7), "d");
  console.MoveTo(10, 35);
  console.Print("|");
  EXPECT_EQ(console.At(10, 35), '|');
  EXPECT_EQ(console.output_.substr(console.output_.size() - 9), "\x1b[10;35H|");
  console.Clear();
  EXPECT_EQ(console.Row(1), "");
  EXPECT_EQ(console.clears_, 1);
  console.Bell();
  EXPECT_EQ(console.output_.back(), '\a');
}

TEST(FakeConsole, Scrolls) {
  FakeConsole console;
  for (int i = 0; i < 26; ++i) {
    console.Print(std::to_string(i));
    console.EndLine();
  }
  EXPECT_EQ(console.Row(1), "2");
  EXPECT_EQ(console.Row(24), "25");
  EXPECT_EQ(console.Row(25), "");
}

TEST(FakeConsole, OffTerminal) {
  FakeConsole console(false);
  console.Clear();
  console.Bell();
  console.Print("  \xFE Count today's activity.");
  console.MoveTo(14, 1);  // nothing by itself...
  EXPECT_EQ(console.Column(), 28);
  console.Print("  \xFE Processing node  1's log file.");  // ...then a new line
  console.MoveTo(14, 35);
  console.MoveTo(15, 1);
  console.EndLine();
  console.MoveTo(3, 3);  // at column 1: no line end needed
  console.Print(std::string(50, 'x'));
  console.Print(std::string(100, 'y'));  // breaks before, written whole
  console.Print("z");
  console.ErrorLine("LOGTALY: can't write X: reason");
  EXPECT_EQ(console.output_,
            "  \xFE Count today's activity.\n  \xFE Processing node  1's log file.\n" +
                std::string(50, 'x') + "\n" + std::string(100, 'y') + "\nz\n");
  EXPECT_EQ(console.errors_, std::vector<std::string>{"LOGTALY: can't write X: reason"});
  EXPECT_EQ(console.bells_, 1);
  EXPECT_EQ(console.clears_, 1);
}

TEST(FakeConsole, ErrorLineEndsTheConsoleLine) {
  FakeConsole console;
  console.ErrorLine("first");
  console.Print("Enter a number");
  console.ErrorLine("second");
  EXPECT_EQ(console.output_, "Enter a number\n");
  EXPECT_EQ(console.Column(), 1);
  EXPECT_EQ(console.errors_.size(), 2u);
}

TEST(FakeEnvironment, SetReplacesInPlace) {
  FakeEnvironment env;
  env.Set("RA", "C:\\RA");
  env.Set("PATH", "/bin");
  env.Set("RA", "D:\\RA");
  EXPECT_EQ(env.All(), (std::vector<std::string>{"RA=D:\\RA", "PATH=/bin"}));
  EXPECT_EQ(env.Get("RA"), "D:\\RA");
  EXPECT_EQ(env.Get("R"), std::nullopt);
}

}  // namespace
