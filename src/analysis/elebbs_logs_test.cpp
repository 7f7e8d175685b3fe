// Tests of the node log pass on logs written as EleBBS writes them: its words, its line
// ends, and both of RA's styles in its columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/log_fixture.h"

namespace {

// Lines joined with `end`, the last one ended too.
std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// EleBBS's Compact line: status character, time at column 3, text at column 13.
std::string EleCompact(char status, const std::string& time, const std::string& text) {
  return std::string(1, status) + " " + time + "  " + text;
}

// EleBBS's Expanded line: date at column 3, time at 10, node tag at 19, text at 24.
std::string EleExpanded(char status, const std::string& date, const std::string& time,
                        const std::string& text) {
  return std::string(1, status) + " " + date + " " + time + " EL01 " + text;
}

// One day of an EleBBS board, by hand: a telnet caller who downloads two files (one no
// longer there), pages the sysop and runs a Type 7 door; a modem caller who takes a Type
// 15 exit and loses carrier; a telnet caller whose call a crash cut short; and words that
// look like a log-on but are not. `line` makes a line of the style from status, date
// ("14-Jan"), time and text; `separator` the Compact day line (none for Expanded).
std::vector<std::string> EleBbsDay(
    const std::function<std::string(char, std::string, std::string, std::string)>& line,
    bool compact) {
  std::vector<std::string> log;
  auto day = [&](const std::string& date) {
    if (!compact) return;
    log.push_back("");
    log.push_back("----------  Fri " + date + ", EleBBS/W32 v0.11.b1 line #1");
  };
  log.push_back(line('>', "07-Jan", "00:00:00", "EleBBS/W32 v0.11.b1 system log created."));
  day("07 Jan 94");
  log.push_back(line('>', "07-Jan", "09:00:00", "Too Old on-line using telnet (10.0.0.9)"));
  log.push_back(line('!', "07-Jan", "09:10:00", "User off-line"));
  day("14 Jan 94");
  log.push_back(line('>', "14-Jan", "10:00:00", "Tele Caller on-line using telnet (10.0.0.5)"));
  log.push_back(line('>', "14-Jan", "10:00:10", "Security level 10, 60 mins today"));
  log.push_back(line('>', "14-Jan", "10:02:00", "Sent on-line message to Sysop"));
  log.push_back(line('>', "14-Jan", "10:05:00", "Download [Zmodem]: C:\\FILES\\BAR.ZIP, 5600 CPS"));
  log.push_back(
      line('>', "14-Jan", "10:06:00", "Download [Zmodem]: C:\\FILES\\GONE.ZIP, 5600 CPS"));
  log.push_back(line('>', "14-Jan", "10:07:00", "Page reason : wants a game"));
  log.push_back(line('>', "14-Jan", "10:07:30", "Sysop paged (no response)"));
  log.push_back(line('>', "14-Jan", "10:08:00", "OS shell : C:\\DOORS\\TW.BAT *N"));
  log.push_back(line('>', "14-Jan", "10:28:00", "Back at the main menu"));
  log.push_back(line('!', "14-Jan", "10:30:00", "User requested to terminate call"));
  log.push_back(line('!', "14-Jan", "10:30:00", "User off-line"));
  day("14 Jan 94");
  log.push_back(line('>', "14-Jan", "11:00:00", "Modem Man on-line at 33600 BPS"));
  log.push_back(line('>', "14-Jan", "11:05:00", "Exit to OS at errorlevel 34"));
  log.push_back(line('>', "14-Jan", "11:25:00", "Logging Modem Man back on-line"));
  log.push_back(line('>', "14-Jan", "11:40:00", "Lost carrier"));
  log.push_back(line('!', "14-Jan", "11:40:00", "User off-line"));
  day("14 Jan 94");
  log.push_back(line('>', "14-Jan", "12:00:00", "Cut Short on-line using telnet (10.0.0.7)"));
  log.push_back(line('>', "14-Jan", "12:15:00", "Reading messages"));
  day("14 Jan 94");
  log.push_back(line('>', "14-Jan", "13:00:00", "Last One on-line using ssh (10.0.0.8)"));
  log.push_back(line('!', "14-Jan", "13:05:00", "User off-line"));
  log.push_back(line('>', "14-Jan", "13:06:00", "Logging Nobody back on-line"));
  return log;
}

std::string CompactLine(char status, std::string, std::string time, std::string text) {
  return EleCompact(status, time, text);
}

std::string ExpandedLine(char status, std::string date, std::string time, std::string text) {
  return EleExpanded(status, date, time, text);
}

// The board for EleBbsDay's log on node 1 (and a file its download names).
void FillEleBoard(const std::string& log, LogStyle style, bool overwrite, Board* board) {
  board->settings.bbs_type = "ELEBBS";
  board->settings.dialect = LogDialect::kEleBbs;
  board->settings.overwrite = overwrite;
  board->settings.door_tracking = true;
  board->plan.style = style;
  board->plan.dialect = LogDialect::kEleBbs;
  DoorEntry game, tw;
  game.key = "34";
  tw.key = "C:\\DOORS\\TW.BAT *N";
  board->settings.type15.push_back(game);
  board->settings.type7.push_back(tw);
  board->host.AddDirectory("/c/files");
  board->host.AddFile("/c/files/BAR.ZIP", std::string(12345, 'z'));
  if (!log.empty()) board->host.AddFile("/c/ra/RA1.LOG", log);
}

TEST(EleBbsLogs, ADayCountedAsByHand) {
  struct Case {
    const char* what;
    LogStyle style;
    const char* end;
  };
  const Case cases[] = {
      {"compact, CR LF", LogStyle::kCompact, "\r\n"},
      {"compact, LF", LogStyle::kCompact, "\n"},
      {"expanded, CR LF", LogStyle::kExpanded, "\r\n"},
      {"expanded, LF", LogStyle::kExpanded, "\n"},
  };
  struct Pass {
    int workers;
    uint64_t piece_bytes;
  };
  const Pass passes[] = {{1, kPieceBytes}, {3, 61}, {8, 300}};
  for (const Case& c : cases) {
    const bool compact = c.style == LogStyle::kCompact;
    const std::vector<std::string> lines = EleBbsDay(compact ? CompactLine : ExpandedLine, compact);
    // Kept: from the window's first date line on, less the blanks, the line after a lost
    // carrier and (in Compact, where it is no date line) the return line after the last
    // call, which stand outside any call.
    std::vector<std::string> kept;
    for (size_t i = compact ? 6 : 3; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (l.empty() || (compact && l.find("Logging Nobody") != std::string::npos)) continue;
      if (l.find("11:40:00  User off-line") != std::string::npos ||
          l.find("11:40:00 EL01 User off-line") != std::string::npos)
        continue;
      kept.push_back(l);
    }
    for (bool overwrite : {false, true}) {
      for (const Pass& pass : passes) {
        SCOPED_TRACE(std::string(c.what) + (overwrite ? ", trimming" : ", copy kept") + ", " +
                     std::to_string(pass.workers) + " workers, pieces of " +
                     std::to_string(pass.piece_bytes));
        Board board;
        FillEleBoard(Joined(lines, c.end), c.style, overwrite, &board);
        board.workers = pass.workers;
        board.piece_bytes = pass.piece_bytes;
        board.Run();
        const NodeTally& t = board.tallies.nodes[1];
        EXPECT_EQ(t.calls, 4);
        EXPECT_EQ(t.minutes, 30 + 40 + 15 + 5);
        EXPECT_EQ(t.downloads, 2);
        EXPECT_EQ(t.bytes, 12345.0f);
        EXPECT_EQ(t.unsized_downloads, 1);
        EXPECT_EQ(board.tallies.type15[0].minutes, 20);
        EXPECT_EQ(board.tallies.type15[0].hits, 1);
        EXPECT_EQ(board.tallies.type7[0].minutes, 20);
        EXPECT_EQ(board.tallies.type7[0].hits, 1);
        EXPECT_EQ(board.chat_text, "Tele Caller" + std::string(14, ' ') + "wants a game\r\n");
        EXPECT_EQ(board.run_log_text,
                  "Tele Caller on node 1 from 10:00:00 to 10:30:00 for a total of 30 minutes.\r\n"
                  "Modem Man on node 1 from 11:00:00 to 11:40:00 for a total of 40 minutes.\r\n"
                  "Cut Short on node 1 from 12:00:00 to 12:15:00 for a total of 15 minutes.\r\n"
                  "Last One on node 1 from 13:00:00 to 13:05:00 for a total of 5 minutes.\r\n");
        EXPECT_EQ(board.host.Contents(overwrite ? "/c/ra/RA1.LOG" : "/c/ra/RA1.TMP"),
                  Joined(kept, c.end));
      }
    }
  }
}

}  // namespace

namespace {

// An Expanded line of node `node`'s, on 14 Jan.
std::string OnNode(int node, char status, const std::string& time, const std::string& text) {
  std::string tag = std::to_string(node);
  if (tag.size() < 2) tag = "0" + tag;
  return std::string(1, status) + " 14-Jan " + time + " EL" + tag + " " + text;
}

// Three nodes write one log; their calls overlap, each node's are counted on their own,
// and the log is trimmed once, in its own order.
TEST(EleBbsLogs, ASharedLogFollowsEachNodesCalls) {
  const std::vector<std::string> lines = {
      "> 07-Jan 08:00:00 EL01 EleBBS/W32 v0.11.b1 system log created.",
      "> 07-Jan 08:10:00 EL02 Too Old on-line at 33600 BPS",
      "! 07-Jan 08:20:00 EL02 User off-line",
      OnNode(1, '>', "10:00:00", "Ann on-line using telnet (10.0.0.1)"),
      OnNode(2, '>', "10:05:00", "Bob on-line using telnet (10.0.0.2)"),
      OnNode(1, '>', "10:06:00", "Download [Zmodem]: C:\\FILES\\BAR.ZIP, 5600 CPS"),
      OnNode(3, '>', "10:07:00", "Cy on-line at 33600 BPS"),
      OnNode(2, '>', "10:08:00", "Page reason : help with QWK"),
      OnNode(3, '>', "10:09:00", "Security level 10, 60 mins today"),
      OnNode(1, '!', "10:20:00", "User off-line"),
      OnNode(3, '>', "10:25:00", "Lost carrier"),
      OnNode(3, '!', "10:25:00", "User off-line"),
      OnNode(2, '>', "10:30:00", "OS shell : C:\\DOORS\\TW.BAT *N"),
      OnNode(1, '>', "10:31:00", "Dee on-line using telnet (10.0.0.4)"),
      OnNode(2, '>', "10:50:00", "Back at the menu"),
      OnNode(2, '!', "10:55:00", "User off-line"),
      OnNode(1, '!', "11:01:00", "User off-line"),
  };
  for (const std::string end : {"\r\n", "\n"}) {
    for (bool overwrite : {false, true}) {
      for (int workers : {1, 4}) {
        SCOPED_TRACE(std::string(end == "\n" ? "LF" : "CR LF") +
                     (overwrite ? ", trimming" : ", copy kept") + ", " + std::to_string(workers) +
                     " workers");
        Board board;
        FillEleBoard("", LogStyle::kExpanded, overwrite, &board);
        board.plan.node_count = 3;
        board.plan.log_path = "C:\\RA\\ELEBBS.LOG";
        board.plan.macro_position = 0;
        board.plan.first_log = board.plan.log_path;
        board.plan.shared_log = true;
        board.workers = workers;
        board.host.AddFile("/c/ra/ELEBBS.LOG", Joined(lines, end));
        board.Run();
        const Tallies& t = board.tallies;
        EXPECT_EQ(t.nodes[1].calls, 2);
        EXPECT_EQ(t.nodes[1].minutes, 20 + 30);
        EXPECT_EQ(t.nodes[1].downloads, 1);
        EXPECT_EQ(t.nodes[1].bytes, 12345.0f);
        EXPECT_EQ(t.nodes[2].calls, 1);
        EXPECT_EQ(t.nodes[2].minutes, 50);
        EXPECT_EQ(t.nodes[3].calls, 1);
        EXPECT_EQ(t.nodes[3].minutes, 18);
        EXPECT_EQ(t.type7[0].minutes, 20);
        EXPECT_EQ(t.type7[0].hits, 1);
        EXPECT_EQ(board.chat_text, "Bob" + std::string(22, ' ') + "help with QWK\r\n");
        EXPECT_EQ(board.run_log_text,
                  "Ann on node 1 from 10:00:00 to 10:20:00 for a total of 20 minutes.\r\n"
                  "Dee on node 1 from 10:31:00 to 11:01:00 for a total of 30 minutes.\r\n"
                  "Bob on node 2 from 10:05:00 to 10:55:00 for a total of 50 minutes.\r\n"
                  "Cy on node 3 from 10:07:00 to 10:25:00 for a total of 18 minutes.\r\n");
        // Every line of the window but the one after the lost carrier, which stands
        // outside node 3's call and is no date line.
        std::vector<std::string> kept(lines.begin() + 3, lines.end());
        kept.erase(kept.begin() + 8);
        EXPECT_EQ(board.host.Contents(overwrite ? "/c/ra/ELEBBS.LOG" : "/c/ra/RA1.TMP"),
                  Joined(kept, end));
        EXPECT_FALSE(board.host.Exists("/c/ra/RA1.LOG"));
      }
    }
  }
}

}  // namespace

namespace {

// An EleBBS-Go line: date in columns 1-10, time in 12-19, status in 22, text from 25.
std::string Go(const std::string& date, const std::string& time, char status,
               const std::string& text) {
  return date + " " + time + "  " + std::string(1, status) + "  " + text;
}

// A day of an EleBBS-Go node by hand: an ssh caller who downloads, pages and runs a door
// whose key the board fills in; a local log-on ended by a time-out; a failed log-on; the
// file server's line; and an errorlevel, which is no door on this board.
TEST(EleBbsLogs, AnEleBbsGoDayCountedAsByHand) {
  const std::string day = "01-14-1994";
  const std::vector<std::string> lines = {
      Go("01-02-1994", "09:00:00", '>', "Too Old on-line using telnet (10.0.0.9)"),
      Go("01-02-1994", "09:10:00", '-', "Too Old logged off"),
      Go(day, "08:00:00", '+', "Node started"),
      Go(day, "10:00:00", '>', "Gus on-line using ssh (10.0.0.3)"),
      Go(day, "10:00:20", '>', "Gus logged on, security 10"),
      Go(day, "10:03:00", '>', "Download [Zmodem]: C:\\FILES\\BAR.ZIP"),
      Go(day, "10:04:00", '!', "Page sysop: wants to chat CHATDATA"),
      Go(day, "10:05:00", '>', "OS shell : C:\\DOORS\\TW.BAT 1 COM2"),
      Go(day, "10:25:00", '>', "Back at the menu"),
      Go(day, "10:30:00", '-', "Gus logged off"),
      Go(day, "11:00:00", '>', "Local Sysop on-line"),
      Go(day, "11:10:00", '>', "Inactivity timeout"),
      Go(day, "11:20:00", '>', "Fay on-line at 33600 BPS"),
      Go(day, "11:21:00", '-', "Logon failed"),
      Go(day, "11:30:00", '>', "[FTPSERV:1] [10.0.0.9] Gus on-line"),
      Go(day, "11:40:00", '>', "Hal on-line using telnet (10.0.0.4)"),
      Go(day, "11:45:00", '>', "Exit to OS at errorlevel 34"),
      Go(day, "11:50:00", '-', "Hal logged off"),
  };
  const std::vector<std::string> kept(lines.begin() + 2, lines.end());
  for (int workers : {1, 3}) {
    for (bool overwrite : {false, true}) {
      SCOPED_TRACE(std::to_string(workers) + " workers" + (overwrite ? ", trimming" : ""));
      Board board;
      FillEleBoard(LogText(lines), LogStyle::kEleGo, overwrite, &board);
      board.settings.bbs_type = "ELEGO";
      board.settings.dialect = LogDialect::kEleGo;
      board.plan.dialect = LogDialect::kEleGo;
      board.settings.type7[0].key = "C:\\DOORS\\TW.BAT *N *V *P";
      board.workers = workers;
      board.piece_bytes = 61;
      board.Run();
      const NodeTally& t = board.tallies.nodes[1];
      EXPECT_EQ(t.calls, 4);
      EXPECT_EQ(t.minutes, 30 + 10 + 1 + 10);
      EXPECT_EQ(t.downloads, 1);
      EXPECT_EQ(t.bytes, 12345.0f);
      EXPECT_EQ(board.tallies.type7[0].minutes, 20);
      EXPECT_EQ(board.tallies.type7[0].hits, 1);
      EXPECT_EQ(board.tallies.type15[0].hits, 0);
      EXPECT_EQ(board.chat_text, "Gus" + std::string(22, ' ') + "wants to chat\r\n");
      EXPECT_EQ(board.run_log_text,
                "Gus on node 1 from 10:00:00 to 10:30:00 for a total of 30 minutes.\r\n"
                "Local Sysop on node 1 from 11:00:00 to 11:10:00 for a total of 10 minutes.\r\n"
                "Fay on node 1 from 11:20:00 to 11:21:00 for a total of 1 minutes.\r\n"
                "Hal on node 1 from 11:40:00 to 11:50:00 for a total of 10 minutes.\r\n");
      EXPECT_EQ(board.host.Contents(overwrite ? "/c/ra/RA1.LOG" : "/c/ra/RA1.TMP"), LogText(kept));
    }
  }
}

}  // namespace

namespace {

// Nodes 100 to 255 write a three-digit tag, which moves the text, and the caller's name
// with it, one column right.
TEST(EleBbsLogs, AThreeDigitTagMovesTheName) {
  const std::vector<std::string> lines = {
      "> 14-Jan 10:00:00 EL100 Ann on-line using telnet (10.0.0.1)",
      "> 14-Jan 10:01:00 EL02 Bob on-line at 33600 BPS",
      "> 14-Jan 10:07:00 EL100 Page reason : hello",
      "! 14-Jan 10:10:00 EL02 User off-line",
      "! 14-Jan 10:20:00 EL100 User off-line",
  };
  Board board;
  FillEleBoard("", LogStyle::kExpanded, true, &board);
  board.plan.node_count = 100;
  board.plan.log_path = "C:\\RA\\ELEBBS.LOG";
  board.plan.macro_position = 0;
  board.plan.first_log = board.plan.log_path;
  board.plan.shared_log = true;
  board.host.AddFile("/c/ra/ELEBBS.LOG", LogText(lines));
  board.Run();
  EXPECT_EQ(board.run_log_text,
            "Bob on node 2 from 10:01:00 to 10:10:00 for a total of 9 minutes.\r\n"
            "Ann on node 100 from 10:00:00 to 10:20:00 for a total of 20 minutes.\r\n");
  EXPECT_EQ(board.chat_text, "Ann" + std::string(22, ' ') + "hello\r\n");
  EXPECT_EQ(board.tallies.nodes[100].calls, 1);
}

}  // namespace
