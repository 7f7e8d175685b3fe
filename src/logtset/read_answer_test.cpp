// Tests of the set-up program's answer reading.
#include "logtset/read_answer.h"

#include <gtest/gtest.h>

#include "testing/fake_platform.h"

// Checks the answer rules by tables of typed lines, then drives ReadAnswer with a fake console and
// keyboard to see the prompts, line ends and result. The keyboard hands out its lines in order and
// then reports the end of input.
TEST(ParseAnswer, TrimsQuotesAndRefuses) {
  struct Case {
    const char* line;
    bool accepted;
    const char* want;
  };
  const Case cases[] = {
      {"", true, ""},
      {"   ", true, ""},
      {"  45  ", true, "45"},
      {" \t\tbar", true, "bar"},
      {"a b  c ", true, "a b  c"},
      {"C:\\RPT\\A,B", false, ""},
      {",", false, ""},
      {"\"C:\\RPT\\A,B\"", true, "C:\\RPT\\A,B"},
      {"  \" keep blanks \"  ", true, " keep blanks "},
      {"\"no closing, quote", true, "no closing, quote"},
      {"\"\"", true, ""},
      {"\"ab\"c", false, ""},
      {"\"ab\" c", false, ""},
      {"\"ab\" \t", true, "ab"},
      {"say \"hi\"", true, "say \"hi\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Text left from an earlier answer must be gone even when the line is empty.
    std::string answer = "junk";
    EXPECT_EQ(ParseAnswer(c.line, &answer), c.accepted);
    // For a refused line only the return value is checked, not what the answer holds.
    if (c.accepted) {
      EXPECT_EQ(answer, c.want);
    }
  }
}

TEST(IsYes, LeadingNIsNoElseAYAnywhere) {
  struct Case {
    const char* answer;
    bool yes;
  };
  const Case cases[] = {
      {"y", true},    {"YES", true},     {"yes please", true}, {"okay", true},
      {"  Yo", true}, {"no way", false}, {"nay", false},       {"not yet", false},
      {"  n", false}, {"\tNY", false},   {"N", false},         {"0", false},
      {"", false},    {"   ", false},    {"any", true},        {"y? no", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(IsYes(c.answer), c.yes);
  }
}

TEST(ReadAnswer, RedoFromStartShowsThePromptAgain) {
  FakeConsole console(false);
  FakeKeyboard keyboard;
  // The first line fails on its comma, the second on the text after its closing quote, and the
  // third is trimmed to "ok".
  keyboard.lines = {"a,b", "\"x\"y", "  ok "};
  std::string answer;
  ASSERT_TRUE(ReadAnswer(&console, &keyboard, "Name: ", false, &answer));
  EXPECT_EQ(answer, "ok");
  // Three prompts and two refusals; each typed line leaves only a line end, because this keyboard
  // doesn't echo.
  EXPECT_EQ(console.output_, "Name: \nRedo from start\nName: \nRedo from start\nName: \n");
}

TEST(ReadAnswer, QuestionMarkAndTerminalEcho) {
  FakeConsole console(true);
  FakeKeyboard keyboard;
  keyboard.echoes = true;
  keyboard.lines = {"y"};
  std::string answer;
  ASSERT_TRUE(ReadAnswer(&console, &keyboard, "Trim [YES] ", true, &answer));
  EXPECT_EQ(answer, "y");
  EXPECT_EQ(console.Row(1), "Trim [YES] ?");
  // The terminal's echo of Enter moved the cursor; no line end of our own.
  EXPECT_EQ(console.Column(), 1);
  EXPECT_EQ(console.output_.find('\n'), std::string::npos);
}

TEST(ReadAnswer, EndOfInput) {
  FakeConsole console(false);
  FakeKeyboard keyboard;
  // The comma gets the line refused, so it is the second read that meets the end of input.
  keyboard.lines = {"1,2"};
  std::string answer;
  EXPECT_FALSE(ReadAnswer(&console, &keyboard, "N: ", false, &answer));
}
