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
  board->host.AddFile("/c/ra/RA1.LOG", log);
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
