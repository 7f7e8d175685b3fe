// The real console writing into files: plain streams, a VT terminal, CP437 as UTF-8.
#include "platform/terminal_console.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>

#include "platform/cp437.h"
#include "testing/fake_platform.h"

namespace {

// A temporary file standing for a stream, read back whole.
struct Capture {
  Capture() {
    char name[] = "/tmp/console_test_XXXXXX";
    fd = mkstemp(name);
    unlink(name);
  }
  ~Capture() { close(fd); }
  std::string Text() const {
    std::string text;
    char buffer[4096];
    ssize_t got;
    off_t at = 0;
    while ((got = pread(fd, buffer, sizeof buffer, at)) > 0) {
      text.append(buffer, static_cast<size_t>(got));
      at += got;
    }
    return text;
  }
  int fd;
};

TEST(TerminalConsole, OffTerminal) {
  Capture out, err;
  {
    TerminalConsole console(out.fd, err.fd, false, false);
    console.Clear();
    console.Bell();
    console.Print("  \xFE Count today's activity.");
    console.MoveTo(14, 1);
    console.Print("  \xFE Processing node  1's log file.");
    console.MoveTo(14, 35);
    console.EndLine();
    console.Print(std::string(50, 'x'));
    console.Print(std::string(100, 'y'));  // a line end first, then written whole
    console.PrintUnfitted("12");           // no fit test
    console.ErrorLine("LOGTALY: can't write C:\\RA\\RA1.TMP: No space left on device");
    console.Print("end");
  }
  EXPECT_EQ(out.Text(), "  \xFE Count today's activity.\n  \xFE Processing node  1's log file.\n" +
                            std::string(50, 'x') + "\n" + std::string(100, 'y') + "12\nend");
  EXPECT_EQ(err.Text(), "LOGTALY: can't write C:\\RA\\RA1.TMP: No space left on device\n");
}

// Both consoles follow one fit rule: the same calls give the same plain lines.
TEST(TerminalConsole, SameLinesAsTheFake) {
  Capture out, err;
  FakeConsole fake(false);
  {
    TerminalConsole console(out.fd, err.fd, false, false);
    for (Console* c : {static_cast<Console*>(&console), static_cast<Console*>(&fake)}) {
      for (int i = 0; i < 30; ++i)
        c->Print(std::string(static_cast<size_t>(i % 9) + 1, 'a' + i % 26));
      c->PrintUnfitted(std::string(90, 'n'));
      c->Print(" tail");
      c->EndLine();
    }
  }
  EXPECT_EQ(out.Text(), fake.output_);
}

TEST(TerminalConsole, Cp437AsUtf8) {
  struct Case {
    const char* cp437;
    const char* utf8;
  };
  const Case cases[] = {
      {"\xFE", "\xE2\x96\xA0"},                                                  // ■
      {"\xDB", "\xE2\x96\x88"},                                                  // █
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},                  // ╔═╗
      {"\xB3\xBA\xC4", "\xE2\x94\x82\xE2\x95\x91\xE2\x94\x80"},                  // │║─
      {"\xC8\xBC\xDA\xD9", "\xE2\x95\x9A\xE2\x95\x9D\xE2\x94\x8C\xE2\x94\x98"},  // ╚╝┌┘
      {"\x80\xE1\xFF", "\xC3\x87\xC3\x9F\xC2\xA0"},  // Çß and the no-break space
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string out;
    AppendCp437AsUtf8(c.cp437, &out);
    EXPECT_EQ(out, c.utf8);
  }
  // A terminal never gets control bytes from text: a file's ESC cannot steer it.
  std::string shown;
  AppendShownOnTerminal("\x1b[2J\x07\t\x7f\xFE", true, &shown);
  EXPECT_EQ(shown, "\xE2\x86\x90[2J\xE2\x80\xA2 \xE2\x8C\x82\xE2\x96\xA0");
  shown.clear();
  AppendShownOnTerminal("\x1b[2J\x07\t\xFE", false, &shown);
  EXPECT_EQ(shown, "?[2J? \xFE");

  Capture out, err;
  {
    TerminalConsole console(out.fd, err.fd, false, true);
    console.Print("\xFE \xDB");
    console.ErrorLine("\xFE");
  }
  EXPECT_EQ(out.Text(), "\xE2\x96\xA0 \xE2\x96\x88\n");
  EXPECT_EQ(err.Text(), "\xE2\x96\xA0\n");
}

TEST(TerminalConsole, LocaleNamesUtf8) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "C.utf8", true},
      {nullptr, nullptr, "de_DE.Utf-8@euro", true},
      {"", "", "en_US.UTF-8", true},         // empty ones are passed over
      {"C", nullptr, "en_US.UTF-8", false},  // the first non-empty decides
      {nullptr, "en_US.ISO-8859-1", "C.UTF-8", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " + (c.lc_ctype ? c.lc_ctype : "-") +
                 " " + (c.lang ? c.lang : "-"));
    FakeEnvironment env;
    if (c.lc_all) env.Set("LC_ALL", c.lc_all);
    if (c.lc_ctype) env.Set("LC_CTYPE", c.lc_ctype);
    if (c.lang) env.Set("LANG", c.lang);
    EXPECT_EQ(LocaleIsUtf8(env), c.utf8);
  }
}

TEST(TerminalConsole, OnTerminalRedrawsWriteNothing) {
  Capture out, err;
  TerminalConsole console(out.fd, err.fd, true, false);
  console.Clear();
  console.Print("  \xFE Processing node  1's log file.");
  console.Flush();
  size_t before = out.Text().size();
  EXPECT_EQ(out.Text(), "\x1b[H\x1b[2J  \xFE Processing node  1's log file.");

  // A baton that stays the same character costs nothing, however often it is drawn.
  console.MoveTo(14, 35);
  console.Print("|");
  console.EndLine();
  console.Flush();
  std::string first = out.Text().substr(before);
  EXPECT_EQ(first, "\x1b[14;35H|\x1b[15;1H");
  before = out.Text().size();
  for (int i = 0; i < 1000; ++i) {
    console.MoveTo(14, 35);
    console.Print("|");
    console.EndLine();
  }
  console.Flush();
  EXPECT_EQ(out.Text().size(), before);

  // A changed character is drawn alone.
  console.MoveTo(14, 35);
  console.Print("/");
  console.EndLine();
  console.Flush();
  EXPECT_EQ(out.Text().substr(before), "\x1b[14;35H/\x1b[15;1H");

  // Changes of that cell between two flushes reach the terminal as the last one alone
  // (unless the console flushed on its own between them, on a machine too slow to tell).
  before = out.Text().size();
  const auto start = std::chrono::steady_clock::now();
  for (const char* baton : {"-", "\\", "|", "/", "-"}) {
    console.MoveTo(14, 35);
    console.Print(baton);
    console.EndLine();
  }
  const bool quick = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(20);
  console.Flush();
  const std::string drawn = out.Text().substr(before);
  EXPECT_EQ(drawn.substr(drawn.size() - 16), "\x1b[14;35H-\x1b[15;1H");
  if (quick) {
    EXPECT_EQ(drawn, "\x1b[14;35H-\x1b[15;1H");
  }

  console.Bell();
  console.Flush();
  EXPECT_EQ(out.Text().back(), '\a');
}

TEST(TerminalConsole, OnTerminalWrapsAtEightyColumns) {
  Capture out, err;
  {
    TerminalConsole console(out.fd, err.fd, true, false);
    console.Clear();
    console.Print(std::string(85, 'c'));  // runs on to the next line
    console.Print(std::string(80, 'd'));  // does not fit: a new line first
    EXPECT_EQ(console.Column(), 81);
    console.ErrorLine("oops");
    EXPECT_EQ(console.Column(), 1);
  }
  EXPECT_EQ(out.Text(), "\x1b[H\x1b[2J" + std::string(80, 'c') + "\x1b[2;1H" + "ccccc" +
                            "\x1b[3;1H" + std::string(80, 'd') + "\x1b[4;1H");
  EXPECT_EQ(err.Text(), "oops\n");
}

TEST(TerminalConsole, BottomLineScrolls) {
  Capture out, err;
  {
    TerminalConsole console(out.fd, err.fd, true, false);
    console.Clear();
    console.MoveTo(25, 1);
    console.Print("last");
    console.EndLine();  // scrolls: written as a line end
    console.Print("next");
    console.MoveTo(25, 1);
    console.Print("next");  // the screen moved: drawn again
  }
  EXPECT_EQ(out.Text(), "\x1b[H\x1b[2J\x1b[25;1Hlast\nnext\x1b[25;1Hnext");
}

}  // namespace
