// Writes a synthetic multi-node board: node logs of either log style, N nodes and about
// M megabytes in all, the same bytes for the same seed, and optionally the CONFIG.RA,
// menu files and logtaly.cfg that go with them.

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "board_doors.h"
#include "testing/ra_files.h"

namespace {

// The defaults in this text are written by hand and repeat the initial values in Options, so a
// change to one has to be made in the other. It goes to standard output for --help and to standard
// error after a refused option.
const char kUsage[] =
    "usage: make_board --out DIR [options]\n"
    "Writes the node logs RA1.LOG .. RAn.LOG of a synthetic board into DIR.\n"
    "  --nodes N          number of nodes (default 4)\n"
    "  --megabytes M      about M x 1,000,000 bytes of logs in all (default 1)\n"
    "  --seed S           the same seed gives the same bytes (default 1)\n"
    "  --style S          compact or expanded (default compact); expanded lines carry\n"
    "                     no year, so LOGTALY dates each in the latest year that puts\n"
    "                     it no later than tomorrow\n"
    "  --today MM-DD-YYYY the last day of the logs (default: today)\n"
    "  --span-days D      days of logs up to today (default 42)\n"
    "  --days D           the report window, for logtaly.cfg (default 30)\n"
    "  --end-time HH:MM   today's calls stop here (default 06:00)\n"
    "  --lead-call        each log starts with a call before its first date line (LOGTALY\n"
    "                     dates it by the log of the node before)\n"
    "  --log-name NAME    file name under DIR, *N for the node (default RA*N.LOG)\n"
    "  --config-ra        write DIR/CONFIG.RA holding --log-path and --menu-dir\n"
    "  --log-path TEXT    (default C:\\RA\\RA*N.LOG, meaning DIR is C:\\RA)\n"
    "  --menu-dir TEXT    (default C:\\RA\\MENUS\\)\n"
    "  --menus            write DIR/MENUS/MAIN.MNU and GAMES.MNU with the board's doors\n"
    "  --cfg              write DIR/logtaly.cfg (Last_Node unless --config-ra)\n"
    "  --doors            --cfg with the [Type_15_Games] and [Type_7_Games] sections\n"
    "  --overwrite V      Overwrite value for logtaly.cfg (default True)\n"
    "  --progress V       Progress_Display value (default None)\n"
    "  --log-mode V       LOGTALY_Log_Mode value (default Summary)\n"
    "  --elebbs           write the logs in EleBBS's words (telnet callers, one-line\n"
    "                     downloads, page reasons, OS shell doors; ELnn node tags and\n"
    "                     DD-Mon dates in the expanded style); BBS_Type=ELEBBS in the cfg\n"
    "  --lf               end the lines with LF alone, as EleBBS on Linux does\n"
    "  --shared           one log for every node (--log-name without *N), its nodes'\n"
    "                     lines in time order, as EleBBS nodes started in one directory\n"
    "                     write it\n";

constexpr int64_t kSecondsPerDay = 86400;

// splitmix64: fast, and the same sequence on every platform and library.
struct Random {
  // The whole state is one 64-bit number that Next() advances by a fixed step, so the sequence
  // depends only on the starting value and on how many draws came before. Adding or removing a
  // single draw anywhere shifts what follows it, and the same seed then gives other bytes.
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 to n - 1.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  // Both ends are included. When high is not above low it returns low without drawing, so the
  // sequence does not advance. The width high - low + 1 is cut to 32 bits, which the ranges used
  // here stay far below.
  int64_t Between(int64_t low, int64_t high) {
    return high <= low ? low : low + Below(static_cast<uint32_t>(high - low + 1));
  }
  // A chance of 0 is never true and 1000 is always true; 150 means 15 percent. It costs one draw
  // either way.
  bool PerMille(uint32_t chance) { return Below(1000) < chance; }
  // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2 to the -53. The
  // result is at least 0 and always below 1.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so that the leap day falls at the end of a year and needs no special
  // case; January and February belong to the year before. For 1970-01-01 y becomes 1969, era 4,
  // yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Dividing by 400 has to round down for negative years too, while C++ rounds toward zero, hence
  // the shift by 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month, day;
};

// Undoes DaysFromCivil with the same years that start in March. Day 0 becomes 719468, which gives
// era 4, doe 135080, yoe 369 and doy 306; mp 10 then means January, and because the month is at
// most 2 the year goes up by one, from 1969 to 1970.
Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The three corrections take out the leap days that came before doe, so that dividing by 365
  // can't run into the next year on the last day of a 4, 100 or 400 year cycle.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Starts with Thursday because day 0, 1970-01-01, was one; the index is the day number modulo 7.
// WriteNodeLog relies on the same order when it treats 2 and 3 as the weekend.
const char* const kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};

enum class Style { kCompact, kExpanded };

// Filled once by ParseOptions and read-only afterwards. The style and elebbs are independent of
// each other: either board's wording can be written with either kind of line stamp.
struct Options {
  std::string out;
  int nodes = 4;
  double megabytes = 1;
  uint64_t seed = 1;
  Style style = Style::kCompact;
  // A negative value means that no date was given; ParseOptions then puts in the current local
  // date before anything reads it.
  int64_t today = -1;  // days since 1970
  int span_days = 42;
  int days = 30;
  // Minutes after midnight on the last day, 360 for 06:00. It both cuts off that day's calls and
  // sets how much of a full day it counts for when the bytes are shared out.
  int end_minute = 6 * 60;
  bool lead_call = false;
  std::string log_name = "RA*N.LOG";
  bool config_ra = false;
  std::string log_path = "C:\\RA\\RA*N.LOG";
  std::string menu_dir = "C:\\RA\\MENUS\\";
  bool menus = false;
  bool cfg = false;
  bool doors = false;
  std::string overwrite = "True", progress = "None", log_mode = "Summary";
  bool elebbs = false;
  bool lf = false;
  bool shared = false;
};

// A line of a shared log, with the second it was written at, for the merge.
struct TimedLine {
  int64_t second;
  // Includes its line end, so the merge in main only has to join the texts.
  std::string text;
};

// Appends node log lines to a large buffer and writes it out in blocks.
class LogWriter {
 public:
  // The writer does not own the file: WriteNodeLog opens and closes it. The file may be null when
  // CollectInto is called before the first line, since the lines then never reach it.
  LogWriter(FILE* file, Style style, int node, const Options& o)
      : file_(file), style_(style), node_(node), elebbs_(o.elebbs), lf_(o.lf) {
    // Flushing is checked only at the end of a line, so the buffer can pass kBlock by up to one
    // line. The extra 4096 bytes leave room for that without a new allocation.
    buffer_.reserve(kBlock + 4096);
  }
  // Keeps each line, with its second, in `lines` instead of writing it: a shared log is
  // merged from its nodes' lines.
  void CollectInto(std::vector<TimedLine>* lines) { collected_ = lines; }

  // A stamped line: flag, time (and date and node tag in the expanded style), then text.
  void Begin(char flag, int64_t second) {
    // Rounding down keeps the time of day from 0 to 86399 even for a second before 1970, which
    // plain division would turn into a negative time.
    int64_t day = FloorDiv(second, kSecondsPerDay);
    int64_t in_day = second - day * kSecondsPerDay;
    second_ = second;
    buffer_ += flag;
    buffer_ += ' ';
    // The expanded prefix is 23 characters long and the compact one 12, so the text starts in
    // column 24 or 13. WriteNoise counts on these widths to put its words in fixed columns.
    if (style_ == Style::kExpanded) {
      Civil c = CivilFromDays(day);
      TwoDigits(c.day);
      buffer_ += elebbs_ ? '-' : ' ';
      buffer_ += kMonths[c.month - 1];
      buffer_ += ' ';
      Clock(in_day);
      buffer_ += elebbs_ ? " EL" : " ND";
      TwoDigits(node_ % 100);
      buffer_ += ' ';
    } else {
      Clock(in_day);
      buffer_ += "  ";
    }
  }
  void Add(std::string_view text) { buffer_ += text; }
  void Add(char c) { buffer_ += c; }
  void AddNumber(uint64_t n) {
    // Digits come out lowest first and are then added in reverse. The loop runs at least once, so
    // 0 is written as "0", and the largest 64-bit number has 20 digits, which fits.
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n);
    while (count) buffer_ += digits[--count];
  }
  void End() {
    buffer_ += lf_ ? "\n" : "\r\n";
    // When collecting, the buffer holds exactly one line here, because it is emptied after each.
    // Its size is added up separately, as these bytes never pass through Flush and bytes() must
    // still count them.
    if (collected_) {
      collected_bytes_ += buffer_.size();
      collected_->push_back({second_, buffer_});
      buffer_.clear();
      return;
    }
    // Writing only between lines and in blocks of 4 MiB means a failed write may not show until
    // much later; Flush remembers it in ok_ and Finish reports it.
    if (buffer_.size() >= kBlock) Flush();
  }
  void Line(char flag, int64_t second, std::string_view text) {
    Begin(flag, second);
    Add(text);
    End();
  }
  // A line without a time stamp.
  void Raw(std::string_view text) {
    Add(text);
    End();
  }

  // The line that dates what follows: a day separator or a ">" line.
  void DateLine(int64_t second) {
    int64_t day = FloorDiv(second, kSecondsPerDay);
    Civil c = CivilFromDays(day);
    // Set before anything is written because the empty line that may come first goes through End()
    // without Begin(), and would otherwise be merged at the second of the line before.
    second_ = second;
    if (style_ == Style::kCompact) {
      // EleBBS writes an empty line before each day separator.
      if (elebbs_) End();
      buffer_ += "----------  ";
      buffer_ += kWeekdays[((day % 7) + 7) % 7];
      buffer_ += ' ';
      TwoDigits(c.day);
      buffer_ += ' ';
      buffer_ += kMonths[c.month - 1];
      buffer_ += ' ';
      TwoDigits(static_cast<unsigned>(c.year % 100));
      buffer_ += elebbs_ ? ", EleBBS/LNX v0.11.b1 line #" : ", BBS v2.02 node ";
      AddNumber(static_cast<uint64_t>(node_));
      End();
    } else {
      Begin('>', second);
      Add("Node ");
      AddNumber(static_cast<uint64_t>(node_));
      Add(elebbs_ ? " up, EleBBS/LNX v0.11.b1" : " up, BBS v2.02");
      End();
    }
  }

  // Has to be called after the last line: nothing else writes out what is left in the buffer, and
  // there is no destructor that does. It also reports a write that failed in an earlier block.
  bool Finish(std::string* err) {
    if (!Flush()) {
      *err = std::strerror(errno);
      return false;
    }
    return true;
  }
  // Counts text still in the buffer and lines that were collected as well as what was flushed, so
  // WriteNodeLog can steer toward its target while the log is being written.
  uint64_t bytes() const { return written_ + buffer_.size() + collected_bytes_; }
  bool ok() const { return ok_; }
  bool elebbs() const { return elebbs_; }

 private:
  static constexpr size_t kBlock = 4 << 20;
  // Rounds down for a positive b, where plain division rounds toward zero: -1 / 86400 is 0 with
  // remainder -1, so the result is -1, the day before 1970.
  static int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b) < 0); }
  void TwoDigits(unsigned n) {
    buffer_ += static_cast<char>('0' + n / 10 % 10);
    buffer_ += static_cast<char>('0' + n % 10);
  }
  void Clock(int64_t s) {
    TwoDigits(static_cast<unsigned>(s / 3600));
    buffer_ += ':';
    TwoDigits(static_cast<unsigned>(s / 60 % 60));
    buffer_ += ':';
    TwoDigits(static_cast<unsigned>(s % 60));
  }
  // After one failed write nothing more is sent to the file, but the buffer is still emptied and
  // counted, so the caller can go on to the end without the buffer growing. Without a file it only
  // counts and empties.
  bool Flush() {
    if (ok_ && file_ && !buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      ok_ = false;
    written_ += buffer_.size();
    buffer_.clear();
    return ok_;
  }

  FILE* file_;
  Style style_;
  int node_;
  bool elebbs_, lf_;
  std::vector<TimedLine>* collected_ = nullptr;
  uint64_t collected_bytes_ = 0;
  // Gives a line without a stamp a place in the merge: it stays with the stamped line it follows.
  int64_t second_ = 0;  // of the line being written (a raw line: the one before's)
  std::string buffer_;
  uint64_t written_ = 0;
  bool ok_ = true;
};

// CP437 names too: 0x82 is e acute, 0x94 o umlaut, 0x81 u umlaut, 0xA4 n tilde.
const char* const kFirstNames[] = {"John",
                                   "Mary",
                                   "Bob",
                                   "Linda",
                                   "Dave",
                                   "Susan",
                                   "Mike",
                                   "Karen",
                                   "Steve",
                                   "Nancy",
                                   "Gary",
                                   "Betty",
                                   "Larry",
                                   "Helen",
                                   "Frank",
                                   "Sandy",
                                   "Paul",
                                   "Donna",
                                   "Mark",
                                   "Carol",
                                   "Ren\x82",
                                   "J\x94rg",
                                   "Jos\x82",
                                   ("Pe\xA4"
                                    "a"),
                                   "Al",
                                   "Dot",
                                   "Ed",
                                   "Wanda",
                                   "Chuck",
                                   "Peggy",
                                   "Walt",
                                   "Irene",
                                   "Hank",
                                   "Judy",
                                   "Rick"};
// One name is split into two literals because a hex escape takes in every hex digit after it: the
// "a" that follows \xA1 would become part of the escape. A name whose next letter is a hex digit
// needs the same split.
const char* const kLastNames[] = {"Smith",
                                  "Jones",
                                  "Miller",
                                  "Baker",
                                  "Carter",
                                  "Nelson",
                                  "Hughes",
                                  "Price",
                                  "Foster",
                                  "Bryant",
                                  "Russell",
                                  "Porter",
                                  "Mitchell",
                                  "Sullivan",
                                  "Dubois",
                                  "M\x81ller",
                                  ("Garc\xA1"
                                   "a"),
                                  "O'Hara",
                                  "Kowalski",
                                  "Nguyen",
                                  "Peterson",
                                  "Hawkins",
                                  "Ramirez",
                                  "Fleming",
                                  "Wallace",
                                  "Crawford",
                                  "Olson",
                                  "Tucker",
                                  "Vanderberg-Wilkinson"};
const char* const kCities[] = {"Springfield, IL", "Dayton, OH", "Tulsa, OK",  "Fresno, CA",
                               "Boise, ID",       "Macon, GA",  "Duluth, MN", "Provo, UT",
                               "Albany, NY",      "Erie, PA",   "Waco, TX",   "Topeka, KS",
                               "Salem, OR",       "Mobile, AL", "Flint, MI",  "Reno, NV",
                               "Lansing, MI",     "Akron, OH",  "Tampa, FL",  "Omaha, NE"};
const char* const kFiles[] = {"PKZ204G.EXE",  "DOOMSW.ZIP",   "QMODEM45.ZIP", "ANSIART.ZIP",
                              "TELIX322.ZIP", "NEWFILES.TXT", "GIFLITE.ZIP",  "FONTS12.ZIP",
                              "DOSUTIL.ZIP",  "SCANV115.ZIP", "MODEMS.LST",   "NODELIST.ZIP",
                              "RECIPES.ZIP",  "HAMRADIO.ZIP", "BASSGAME.ZIP"};
const char* const kChatReasons[] = {
    "Need more time for the upload", "Can I get file access?",   "Hi sysop, just saying hi",
    "The message base ate my reply", "Question about my ratio",  "Is the tournament on?",
    "Help with the door game",       "My download keeps failing"};
// An entry that is repeated is picked more often: Zmodem comes up three times in five.
const char* const kProtocols[] = {"Zmodem", "Ymodem", "Xmodem", "Zmodem", "Zmodem"};
// LOCAL is not a speed. WriteCall leaves out "bps" after it and WriteEleBbsCall writes it as 0, so
// both compare against this exact spelling.
const char* const kBauds[] = {"2400",  "9600",  "14400", "14400", "16800",
                              "19200", "28800", "28800", "33600", "LOCAL"};

// The array size comes from the type, so a table can grow without other changes, but a longer
// table also changes which entry a given draw picks and with it the bytes for a given seed.
template <typename T, size_t N>
const T& Pick(Random* r, const T (&items)[N]) {
  return items[r->Below(N)];
}

struct Caller {
  std::string name;
  const char* city;
  int level;
};

// A pool of regular callers; a few call much more often than the rest.
std::vector<Caller> MakeCallers(Random* r, int count) {
  std::vector<Caller> callers;
  for (int i = 0; i < count; ++i) {
    Caller c;
    c.name = std::string(Pick(r, kFirstNames)) + " " + Pick(r, kLastNames);
    c.city = Pick(r, kCities);
    // About 3 percent of the callers get level 100; the others get 20, 30, 40 or 50.
    c.level = r->PerMille(30) ? 100 : 20 + 10 * static_cast<int>(r->Below(4));
    callers.push_back(c);
  }
  return callers;
}

// The inner draw sets an upper limit for the outer one, which favors the front of the list. With
// two callers the first is picked three times in four: always when the limit is 1, half the time
// when it is 2. The list must not be empty, and the reference points into it.
const Caller& PickCaller(Random* r, const std::vector<Caller>& callers) {
  uint32_t n = static_cast<uint32_t>(callers.size());
  return callers[r->Below(r->Below(n) + 1)];
}

template <typename Door, size_t N>
const Door& PickDoor(Random* r, const Door (&doors)[N]) {
  // Walks the table, taking each weight off the roll until the roll falls inside one. For
  // kDoors15, which adds up to 1000, a roll of 650 becomes 250 after the first door and 50 after
  // the second, so the third is picked. A weight of 0 can't match, as the roll is never below 0.
  int total = 0;
  for (const Door& d : doors) total += d.weight;
  int roll = static_cast<int>(r->Below(static_cast<uint32_t>(total)));
  for (const Door& d : doors) {
    if (roll < d.weight) return d;
    roll -= d.weight;
  }
  // Reached only when the weights add up to 0, since otherwise the roll is below their sum and the
  // loop returns.
  return doors[0];
}

// Lines between calls: noise the report program must drop, and lines it keeps but
// does not write anywhere.
void WriteNoise(LogWriter* w, Random* r, int64_t second, bool expanded) {
  switch (r->Below(18)) {
    case 0: w->Line('#', second, "RAFILE: updating file area index"); break;
    case 1: w->Line('#', second, "CLEAN: purged 3 old users"); break;
    case 2: w->Line('#', second, "SORT: user file sorted by name"); break;
    case 3: w->Line('#', second, "UPDATE of the message base done"); break;
    case 4: w->Line('#', second, "Moved 12 msgs to the echo areas"); break;
    case 5: w->Line('#', second, "FILELIST written, 1843 files"); break;
    case 6:
      // "Area" in columns 15-18 and "-" in column 24.
      if (expanded) {
        // Written without a stamp because expanded text starts in column 24, too late for these
        // columns. Fourteen spaces put "Area" in 15 to 18, and a number of exactly three digits,
        // 100 to 999, puts the dash in 24.
        w->Raw("              Area " + std::to_string(100 + r->Below(900)) + " - packed");
      } else {
        w->Begin('#', second);
        w->Add("  Area ");
        // The compact text starts in column 13, so two spaces bring "Area" to 15. Padding the
        // number to three characters keeps the dash in column 24 for numbers below 100 as well.
        char area[8];
        std::snprintf(area, sizeof area, "%3u", r->Below(1000));
        w->Add(area);
        w->Add(" - 14 msgs purged");
        w->End();
      }
      break;
    case 7: w->Line('#', second, "IMPORT: 2 mail packets tossed"); break;
    case 8: w->Line('#', second, "Removed 4 orphan files"); break;
    case 9: w->Line('#', second, "Imported 27 messages"); break;
    case 10: w->Line('!', second, "Node file in use by another task"); break;
    case 11: w->Line('#', second, "REARC: 3 archives repacked"); break;
    case 12: w->Line('!', second, "Unable to open the nodelist index"); break;
    case 13: w->Raw(""); break;
    case 14: w->Line(' ', second, "Waiting for a caller"); break;
    case 15: w->Line('+', second, "Incoming call, CONNECT 14400/ARQ"); break;
    case 16: w->Line(' ', second, "Area 5 has new mail"); break;
    default: w->Line('#', second, "Event EXIT, running the nightly batch"); break;
  }
}

// One call from `start` to `end` (seconds); its lines spread over that time.
void WriteCall(LogWriter* w, Random* r, const Caller& caller, int64_t start, int64_t end) {
  w->Begin('+', start);
  w->Add(caller.name);
  w->Add(" on-line at ");
  std::string_view baud = Pick(r, kBauds);
  w->Add(baud);
  if (baud != "LOCAL") w->Add(" bps");
  w->End();
  w->Line(' ', start + 1, std::string("Calling from ") + caller.city);
  w->Begin(' ', start + 2);
  w->Add("Security level ");
  w->AddNumber(static_cast<uint64_t>(caller.level));
  w->End();

  // The middle of the call: a few events, each taking a share of the time.
  enum Event { kRead, kDownload, kUpload, kChat, kDoor15, kDoor7, kFailedDownload };
  Event events[8];
  // At most 5 events, so the array of 8 can't overflow. With none, weight_total stays 0, but the
  // loop that divides by it doesn't run either.
  int count = static_cast<int>(r->Below(6));
  int weight_total = 0;
  // Indexed by Event, so the order must follow the enum above. The weights share out time, not
  // frequency: how often an event occurs is set by the roll limits in the loop below.
  static const int kWeights[] = {1, 2, 2, 1, 6, 5, 1};
  for (int i = 0; i < count; ++i) {
    uint32_t roll = r->Below(100);
    events[i] = roll < 30   ? kRead
                : roll < 62 ? kDownload
                : roll < 68 ? kUpload
                : roll < 72 ? kChat
                : roll < 86 ? kDoor15
                : roll < 97 ? kDoor7
                            : kFailedDownload;
    weight_total += kWeights[events[i]];
  }
  // The first three seconds hold the opening lines. A call shorter than that has a span of 0 or
  // less, and each event then gets no time at all.
  int64_t span = end - start - 3;
  int64_t cursor = start + 3;
  for (int i = 0; i < count; ++i) {
    // With a download (2) and a read (1) over 300 seconds the download gets 200 and the read 100.
    // The shares never add up to more than the span, so the events end no later than the call. The
    // closing line of a transfer comes at nine tenths of its share, here 180 seconds in.
    int64_t share = span > 0 ? span * kWeights[events[i]] / weight_total : 0;
    int64_t later = cursor + share * 9 / 10;
    switch (events[i]) {
      case kRead:
        w->Begin(' ', cursor);
        w->Add("Read 14 messages in area ");
        w->AddNumber(r->Below(40) + 1);
        w->End();
        break;
      case kDownload:
      case kFailedDownload: {
        const char* file = Pick(r, kFiles);
        w->Begin('+', cursor);
        w->Add("Download [");
        w->Add(Pick(r, kProtocols));
        w->Add("] C:\\FILES\\");
        w->Add(file);
        w->End();
        if (events[i] == kDownload) {
          w->Begin(' ', later);
          w->Add(file);
          w->Add(" (");
          w->AddNumber(static_cast<uint64_t>(r->Between(900, 1500000)));
          w->Add(" bytes), ");
          w->AddNumber(static_cast<uint64_t>(r->Between(200, 3600)));
          w->Add(" cps");
          w->End();
        } else {
          w->Line('!', later, "Transfer aborted by the caller");
        }
        break;
      }
      case kUpload:
        w->Begin('+', cursor);
        w->Add("Upload [Zmodem] ");
        w->Add(Pick(r, kFiles));
        w->End();
        w->Begin(' ', later);
        w->Add("Received ");
        w->AddNumber(static_cast<uint64_t>(r->Between(900, 800000)));
        w->Add(" bytes");
        w->End();
        break;
      case kChat:
        w->Begin('!', cursor);
        w->Add("Reason for chat : ");
        w->Add(Pick(r, kChatReasons));
        w->End();
        w->Line(' ', cursor + 30, "Sysop not available");
        break;
      case kDoor15: {
        const Door15& door = PickDoor(r, kDoors15);
        // The stay is capped by the door's longest time plus 59 seconds, so a door with 0 minutes
        // still takes up to 59. It also never passes the event's share, so the caller is back
        // before the next event begins.
        int64_t back = cursor + std::min<int64_t>(share, door.max_minutes * 60 + 59);
        w->Begin('+', cursor);
        w->Add("Quitting to DOS, errorlevel ");
        w->Add(door.level);
        w->End();
        // The board restarts after the door and writes its start line again.
        if (r->PerMille(500)) w->DateLine(back - 1);
        w->Begin('+', back);
        w->Add(caller.name);
        w->Add(" back on-line");
        w->End();
        break;
      }
      case kDoor7: {
        const Door7& door = PickDoor(r, kDoors7);
        int64_t back = cursor + std::min<int64_t>(share, door.max_minutes * 60 + 59);
        w->Begin('+', cursor);
        w->Add("Executing DOS shell - ");
        w->Add(door.optional_data);
        w->End();
        // Now and then the door hangs the node: the call never returns or closes, and
        // the board, restarted, writes its start line before the next caller.
        if (r->PerMille(30)) {
          w->DateLine(back);
          return;
        }
        w->Line(' ', back, "Returned from the door");
        break;
      }
    }
    cursor += share;
  }
  if (r->PerMille(150)) {
    w->Line('!', end, "Lost carrier");
    // Half of the dropped calls also get the usual last line one second later; the others end at
    // the carrier line, so a reader can't count on an off-line line to close a call. WriteNodeLog
    // starts the next call no earlier than end + 1, which leaves room for it.
    if (r->PerMille(500)) {
      w->Begin('+', end + 1);
      w->Add(caller.name);
      w->Add(" off-line");
      w->End();
    }
  } else {
    w->Begin('+', end);
    w->Add(caller.name);
    w->Add(" off-line");
    w->End();
  }
}

// One call as EleBBS logs it: telnet callers mostly, one line per download, the page
// reason, OS shell doors with no return line, exits to the OS and "Logging ... back
// on-line", and its two lines at the end.
void WriteEleBbsCall(LogWriter* w, Random* r, const Caller& caller, int64_t start, int64_t end) {
  w->Begin('>', start);
  w->Add(caller.name);
  // Four calls in five come in by telnet, from an address whose last part runs from 1 to 255; the
  // rest show a modem speed.
  if (r->PerMille(800)) {
    w->Add(" on-line using telnet (10.");
    w->AddNumber(r->Below(256));
    w->Add(".");
    w->AddNumber(r->Below(256));
    w->Add(".");
    w->AddNumber(r->Below(255) + 1);
    w->Add(")");
  } else {
    std::string_view baud = Pick(r, kBauds);
    w->Add(" on-line at ");
    w->Add(baud == "LOCAL" ? "0" : baud);
    w->Add(" BPS");
  }
  w->End();
  w->Begin('>', start + 2);
  w->Add("Security level ");
  w->AddNumber(static_cast<uint64_t>(caller.level));
  w->Add(", 60 mins today");
  w->End();

  enum Event { kRead, kDownload, kBatch, kUpload, kChat, kDoor15, kDoor7 };
  Event events[8];
  int count = static_cast<int>(r->Below(6));
  int weight_total = 0;
  // This table follows the Event enum of this function, which has kBatch in the middle and no
  // failed download, so it can't be exchanged with the one in WriteCall.
  static const int kWeights[] = {1, 2, 3, 2, 1, 6, 5};
  for (int i = 0; i < count; ++i) {
    uint32_t roll = r->Below(100);
    events[i] = roll < 30   ? kRead
                : roll < 55 ? kDownload
                : roll < 62 ? kBatch
                : roll < 68 ? kUpload
                : roll < 72 ? kChat
                : roll < 86 ? kDoor15
                            : kDoor7;
    weight_total += kWeights[events[i]];
  }
  int64_t span = end - start - 3;
  int64_t cursor = start + 3;
  for (int i = 0; i < count; ++i) {
    int64_t share = span > 0 ? span * kWeights[events[i]] / weight_total : 0;
    int64_t later = cursor + share * 9 / 10;
    switch (events[i]) {
      case kRead:
        w->Begin('>', cursor);
        w->Add("Read 14 messages in area ");
        w->AddNumber(r->Below(40) + 1);
        w->End();
        break;
      case kDownload:
      case kBatch: {
        // A batch is 2 to 4 files whose lines all bear the same second, as if logged together when
        // the transfer ended.
        const int files = events[i] == kBatch ? 2 + static_cast<int>(r->Below(3)) : 1;
        for (int f = 0; f < files; ++f) {
          w->Begin('>', later);
          w->Add("Download [");
          w->Add(Pick(r, kProtocols));
          w->Add("]: C:\\FILES\\");
          w->Add(Pick(r, kFiles));
          w->Add(", ");
          w->AddNumber(static_cast<uint64_t>(r->Between(200, 9000)));
          w->Add(" CPS");
          w->End();
        }
        break;
      }
      case kUpload:
        w->Begin('>', later);
        w->Add("Upload [Zmodem] C:\\FILES\\UPLOAD\\");
        w->Add(Pick(r, kFiles));
        w->Add(", 4100 CPS");
        w->End();
        w->Begin('>', later);
        w->Add("(");
        w->AddNumber(static_cast<uint64_t>(r->Between(900, 800000)));
        w->Add(" bytes, 75k)");
        w->End();
        break;
      case kChat:
        w->Begin('>', cursor);
        w->Add("Page reason : ");
        w->Add(Pick(r, kChatReasons));
        w->End();
        w->Line('>', cursor + 30, "Sysop paged (no response)");
        break;
      case kDoor15: {
        const Door15& door = PickDoor(r, kDoors15);
        int64_t back = cursor + std::min<int64_t>(share, door.max_minutes * 60 + 59);
        w->Begin('>', cursor);
        w->Add("Exit to OS at errorlevel ");
        w->Add(door.level);
        w->End();
        w->Begin('>', back);
        w->Add("Logging ");
        w->Add(caller.name);
        w->Add(" back on-line");
        w->End();
        break;
      }
      case kDoor7: {
        const Door7& door = PickDoor(r, kDoors7);
        int64_t back = cursor + std::min<int64_t>(share, door.max_minutes * 60 + 59);
        w->Begin('>', cursor);
        w->Add("OS shell : ");
        w->Add(door.optional_data);
        w->End();
        // No line marks the return: the next line with a time does.
        w->Line('>', back, "Main menu");
        break;
      }
    }
    cursor += share;
  }
  if (r->PerMille(150)) {
    w->Line('>', end, "Lost carrier");
  } else {
    w->Line('!', end, "User requested to terminate call");
  }
  w->Line('!', end, "User off-line");
}

// Filled in only when the node's log was written to the end; after a failure it keeps its zeros.
struct NodeResult {
  uint64_t bytes = 0;
  uint64_t calls = 0;
};

// One node's log: days from the first to today, calls spread to reach `target` bytes.
// With `shared`, the lines go there, to be merged with the other nodes', instead of to
// the file at `path`.
bool WriteNodeLog(const Options& o, int node, uint64_t target, const std::string& path,
                  std::vector<TimedLine>* shared, NodeResult* result, std::string* err) {
  FILE* file = shared ? nullptr : std::fopen(path.c_str(), "wb");
  if (!shared && !file) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  // Gives each node its own sequence: seed 1 starts node 1 at 1000004 and node 2 at 1000005, seed
  // 2 starts node 1 at 2000007. No node draws from another's sequence, so the nodes' order does
  // not matter.
  Random r{o.seed * 1000003u + static_cast<uint64_t>(node)};
  std::vector<Caller> callers = MakeCallers(&r, 150);
  LogWriter w(file, o.style, node, o);
  if (shared) w.CollectInto(shared);
  // Both functions take the same arguments and keep the same promise, no line later than end + 1
  // apart from the chat reply 30 seconds after its page, so the scheduling below need not know
  // which board is being written.
  auto write_call = o.elebbs ? WriteEleBbsCall : WriteCall;
  bool expanded = o.style == Style::kExpanded;

  int64_t first_day = o.today - o.span_days + 1;
  // The cursor is the first second that is still free. It only moves forward, through calls and
  // from one day to the next, and that keeps calls of one node from overlapping.
  int64_t cursor = first_day * kSecondsPerDay + r.Between(0, 3600);
  double average_call = 700;  // bytes, refined as calls are written
  uint64_t calls = 0;
  if (o.lead_call) {
    // Comes before any DateLine, so in the compact style nothing in this log tells its date. The
    // cursor then moves on by 91, one second past the end of the call.
    write_call(&w, &r, PickCaller(&r, callers), cursor, cursor + 90);
    cursor += 91;
    ++calls;
  }
  for (int64_t day = first_day; day <= o.today; ++day) {
    int64_t day_start = day * kSecondsPerDay;
    int64_t day_end = day_start + (day == o.today ? o.end_minute * 60 : kSecondsPerDay);
    // A call that ran past midnight can use up a short last day: with --end-time 00:30 and a call
    // that ends at 00:50 the day gets neither a date line nor calls.
    if (cursor >= day_end) continue;
    // Normally the date line comes in the first two minutes of the day, but after a call that ran
    // past midnight it has to wait until that call is over.
    cursor = std::max(cursor, day_start + static_cast<int64_t>(r.Between(0, 120)));
    w.DateLine(cursor);

    // Share out what is left over the days left, more on weekends, a little noise.
    double days_left =
        static_cast<double>(o.today - day) + static_cast<double>(o.end_minute) / 1440.0;
    // The part of a full day that is still free. With the default end of 06:00, the day before the
    // last has about 1.25 days left and takes 1 / 1.25, some 80 percent of the remaining bytes,
    // before the weekend factor and noise; the last day gets what is left.
    double share = static_cast<double>(day_end - cursor) / kSecondsPerDay;
    // Worked out anew each day from what has really been written, so a day that came out too large
    // or too small is made up for by later ones. Once the target is passed it is 0 rather than a
    // negative number wrapped round in unsigned arithmetic.
    double left = target > w.bytes() ? static_cast<double>(target - w.bytes()) : 0;
    int64_t weekday = ((day % 7) + 7) % 7;
    // Days 2 and 3 are Saturday and Sunday in the order of kWeekdays and get 1.3 times the share;
    // the noise factor runs from 0.8 to 1.2.
    double busy = (weekday == 2 || weekday == 3 ? 1.3 : 1.0) * (0.8 + 0.4 * r.Unit());
    double day_bytes = left * share / std::max(days_left, share) * busy;
    // Rounded to the nearest whole number, but at least one call a day, so a small target spread
    // over many days is exceeded.
    int64_t count = std::max<int64_t>(1, static_cast<int64_t>(day_bytes / average_call + 0.5));
    double slot = static_cast<double>(day_end - cursor) / static_cast<double>(count);

    const int64_t first = cursor;
    for (int64_t i = 0; i < count; ++i) {
      // Each call starts somewhere in its own slot of the day, after the previous one.
      int64_t gap = static_cast<int64_t>(slot * (0.05 + 0.4 * r.Unit()));
      int64_t start =
          std::max(cursor, first + static_cast<int64_t>(slot * static_cast<double>(i)) + gap);
      if (start >= day_end) break;
      // Placed halfway between the end of the last call and the start of this one, so the noise
      // never falls inside a call.
      if (r.PerMille(120)) WriteNoise(&w, &r, cursor + (start - cursor) / 2, expanded);
      // Mostly short calls, a few long ones.
      double u = r.Unit();
      // Squaring u favors short calls: u = 0.5 gives 60 + 1350 seconds, and the limit is just
      // under 5460. Cutting the length to the rest of the slot keeps the call from pushing back
      // the next one.
      int64_t length = std::min<int64_t>(static_cast<int64_t>(slot) - gap,
                                         60 + static_cast<int64_t>(u * u * 90 * 60));
      // Now and then the last caller of the day stays past midnight.
      if (i == count - 1 && day != o.today && r.PerMille(350))
        length = std::max<int64_t>(length, day_end - start + r.Between(60, 3600));
      length = std::max<int64_t>(length, 0);
      write_call(&w, &r, PickCaller(&r, callers), start, start + length);
      // One second past the end, because WriteCall may write its last line at end + 1.
      cursor = start + length + 1;
      ++calls;
    }
    // The average takes in date lines and noise too, so it is the full cost of a call. The 700 it
    // started from matters only until the first calls are written.
    if (calls > 0) average_call = static_cast<double>(w.bytes()) / static_cast<double>(calls);
  }

  bool ok = w.Finish(err);
  // The file is closed even when Finish failed, and the first error is the one kept. Closing
  // writes out what the C library still holds, so a full disk may show only here, and the log then
  // counts as failed.
  if (file && std::fclose(file) != 0 && ok) {
    *err = std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    *err = path + ": " + *err;
    return false;
  }
  result->bytes = w.bytes();
  result->calls = calls;
  return true;
}

// Replaces only the first *N; a name without one comes back unchanged. Unless --shared is given
// the name therefore needs *N, since each node opens its own path for writing from the start.
std::string NodeText(std::string pattern, int node) {
  size_t macro = pattern.find("*N");
  if (macro != std::string::npos) pattern.replace(macro, 2, std::to_string(node));
  return pattern;
}

std::string DateText(int64_t day) {
  Civil c = CivilFromDays(day);
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%04" PRId64, c.month, c.day, c.year);
  return text;
}

// The steps are chained, so the first failure stops the rest and leaves its message in err;
// MAIN.MNU may already be written by then.
bool WriteMenus(const Options& o, std::string* err) {
  std::filesystem::path dir = std::filesystem::path(o.out) / "MENUS";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    *err = dir.string() + ": " + ec.message();
    return false;
  }
  std::vector<MenuEntry> main = {{1, "GAMES"}, {1, "FILES"}, {2, "BULLETIN"}, {0, ""}};
  std::vector<MenuEntry> games = {{1, "MAIN"}};
  // The exit without a name is left out here and in ConfigText but still turns up in the logs, so
  // a report meets an errorlevel that neither the menus nor the configuration know.
  for (const Door15& d : kDoors15)
    if (d.name[0]) games.push_back({15, d.level});
  for (const Door7& d : kDoors7) games.push_back({7, d.optional_data});
  std::string bytes;
  return BuildMenuFile(main, &bytes, err) &&
         WriteHostFile((dir / "MAIN.MNU").string(), bytes, err) &&
         BuildMenuFile(games, &bytes, err) &&
         WriteHostFile((dir / "GAMES.MNU").string(), bytes, err);
}

// A logtaly.cfg in the shape LOGTSET writes, without its comment lines.
std::string ConfigText(const Options& o) {
  std::string t;
  auto line = [&t](const std::string& s) { t += s + "\r\n"; };
  // With CONFIG.RA written as well, the number of nodes is left out, as the usage text promises.
  if (!o.config_ra) line("Last_Node=" + std::to_string(o.nodes));
  line(o.elebbs ? "BBS_Type=ELEBBS" : "BBS_Type=RA2");
  line("Number_of_Days=" + std::to_string(o.days));
  line("Overwrite=" + o.overwrite);
  line("Progress_Display=" + o.progress);
  line("Output_Name=LOGTALY");
  line("Graph_File=BBSGRAPH");
  if (o.doors) {
    line("Game_File_15=BBS15S");
    line("Game_File_7=BBS7S");
  }
  line("Graph_Orientation=PORTRAIT");
  line("LOGTALY_Log_Mode=" + o.log_mode);
  line("");
  if (o.doors) {
    line("[Type_15_Games]");
    for (const Door15& d : kDoors15)
      if (d.name[0]) line(std::string(d.level) + "=" + d.name);
    line("; Type 7 doors: the menu entry's optional data, then the name.");
    line("[Type_7_Games]");
    // The key is the same text that WriteCall and WriteEleBbsCall log for the door, taken from the
    // same table, so log and configuration can't drift apart.
    for (const Door7& d : kDoors7) line(std::string(d.optional_data) + "=" + d.name);
  }
  return t;
}

bool ParseDate(const char* text, int64_t* day) {
  unsigned m, d;
  int y;
  char tail;
  // The extra %c catches anything after the year: 12-31-1995 fills three fields, 12-31-1995x fills
  // four and is refused. The caller's day is left alone when the text is refused.
  if (std::sscanf(text, "%2u-%2u-%4d%c", &m, &d, &y, &tail) != 3 || m < 1 || m > 12 || d < 1 ||
      d > 31)
    return false;
  *day = DaysFromCivil(y, m, d);
  return true;
}

bool ParseOptions(int argc, char** argv, Options* o, std::string* err) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Moves i on to the value, so the loop doesn't take it for an option next. It must be called
    // at most once for each option.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        *err = std::string(arg) + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    auto number = [&](double low, double high, double* out) {
      const char* v = value();
      char* end = nullptr;
      double n = v ? std::strtod(v, &end) : 0;
      // Refuses a missing value, text left over after the number, such as 4x, and a number out of
      // range. The output is written only when the value passes, so the default survives a
      // refusal.
      if (!v || *end || n < low || n > high) {
        *err = std::string(arg) + " needs a number from " + std::to_string(low) + " to " +
               std::to_string(high);
        return false;
      }
      *out = n;
      return true;
    };
    double n = 0;
    if (arg == "--out") {
      const char* v = value();
      if (!v) return false;
      o->out = v;
    } else if (arg == "--nodes") {
      // Two digits at most, because the node tag of the expanded style has room for just two.
      if (!number(1, 99, &n)) return false;
      o->nodes = static_cast<int>(n);
    } else if (arg == "--megabytes") {
      if (!number(0.001, 1e6, &o->megabytes)) return false;
    } else if (arg == "--seed") {
      // A whole number up to 1e15 is held exactly by a double, so no two seeds in the range turn
      // into the same one on the way through number().
      if (!number(0, 1e15, &n)) return false;
      o->seed = static_cast<uint64_t>(n);
    } else if (arg == "--style") {
      const char* v = value();
      std::string_view s = v ? v : "";
      if (s != "compact" && s != "expanded") {
        *err = "--style is compact or expanded";
        return false;
      }
      o->style = s == "compact" ? Style::kCompact : Style::kExpanded;
    } else if (arg == "--today") {
      const char* v = value();
      if (!v || !ParseDate(v, &o->today)) {
        *err = "--today needs MM-DD-YYYY";
        return false;
      }
    } else if (arg == "--span-days") {
      if (!number(1, 100000, &n)) return false;
      o->span_days = static_cast<int>(n);
    } else if (arg == "--days") {
      if (!number(1, 100000, &n)) return false;
      o->days = static_cast<int>(n);
    } else if (arg == "--end-time") {
      const char* v = value();
      unsigned h, m;
      char tail;
      if (!v || std::sscanf(v, "%2u:%2u%c", &h, &m, &tail) != 2 || h > 23 || m > 59) {
        *err = "--end-time needs HH:MM";
        return false;
      }
      // At most 23 * 60 + 59 = 1439, so the last day is always at least a minute short of a full
      // one.
      o->end_minute = static_cast<int>(h * 60 + m);
    } else if (arg == "--log-name" || arg == "--log-path" || arg == "--menu-dir" ||
               arg == "--overwrite" || arg == "--progress" || arg == "--log-mode") {
      const char* v = value();
      if (!v) return false;
      // These options take any text as it is; a new one must be added both to the condition above
      // and to this choice, or it ends up in log_mode.
      std::string* field = arg == "--log-name"    ? &o->log_name
                           : arg == "--log-path"  ? &o->log_path
                           : arg == "--menu-dir"  ? &o->menu_dir
                           : arg == "--overwrite" ? &o->overwrite
                           : arg == "--progress"  ? &o->progress
                                                  : &o->log_mode;
      *field = v;
    } else if (arg == "--lead-call") {
      o->lead_call = true;
    } else if (arg == "--config-ra") {
      o->config_ra = true;
    } else if (arg == "--menus") {
      o->menus = true;
    } else if (arg == "--cfg") {
      o->cfg = true;
    } else if (arg == "--doors") {
      // The games sections are part of logtaly.cfg, so asking for them asks for the file too.
      o->cfg = o->doors = true;
    } else if (arg == "--elebbs") {
      o->elebbs = true;
    } else if (arg == "--lf") {
      o->lf = true;
    } else if (arg == "--shared") {
      o->shared = true;
    } else {
      *err = "unknown option " + std::string(arg);
      return false;
    }
  }
  if (o->out.empty()) {
    *err = "--out DIR is needed";
    return false;
  }
  // Without --today the dates follow the clock, so the same seed gives other bytes on another day.
  // A test that compares bytes has to pass --today.
  if (o->today < 0) {
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    o->today = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                             static_cast<unsigned>(local.tm_mday));
  }
  return true;
}

}  // namespace

// Plans, writes and then reports: options first, then each node's log in turn, the merge for a
// shared log, and last the files that go with them. It returns 64 for a wrong command line and 1
// when something can't be written; files finished before a failure stay on disk.
int main(int argc, char** argv) {
  Options o;
  std::string err;
  // Looked for before the options are parsed, so --help works even beside an option that would be
  // refused.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (!ParseOptions(argc, argv, &o, &err)) {
    std::fprintf(stderr, "make_board: %s\n%s", err.c_str(), kUsage);
    return 64;
  }
  std::error_code ec;
  std::filesystem::create_directories(o.out, ec);
  if (ec) {
    std::fprintf(stderr, "make_board: %s: %s\n", o.out.c_str(), ec.message().c_str());
    return 1;
  }

  // Busier first nodes, so the usage graph has something to show.
  std::vector<double> weights;
  double weight_total = 0;
  for (int k = 1; k <= o.nodes; ++k) {
    // Four nodes weigh 1, 0.8, 0.667 and 0.571, together about 3.04, so of 1 megabyte node 1 gets
    // about 329,000 bytes and node 4 about 188,000.
    weights.push_back(1.0 / (1.0 + 0.25 * (k - 1)));
    weight_total += weights.back();
  }
  uint64_t bytes = 0, calls = 0;
  // Made at full size before the loop, because WriteNodeLog gets pointers to its elements. Without
  // --shared the lists just stay empty.
  std::vector<std::vector<TimedLine>> shared(static_cast<size_t>(o.nodes));
  for (int k = 1; k <= o.nodes; ++k) {
    std::filesystem::path path = std::filesystem::path(o.out) / NodeText(o.log_name, k);
    // The log name may hold directories of its own. An error is not looked at here; opening the
    // file then fails and names the path.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    uint64_t target = static_cast<uint64_t>(o.megabytes * 1e6 *
                                            weights[static_cast<size_t>(k - 1)] / weight_total);
    NodeResult result;
    if (!WriteNodeLog(o, k, target, path.string(),
                      o.shared ? &shared[static_cast<size_t>(k - 1)] : nullptr, &result, &err)) {
      std::fprintf(stderr, "make_board: %s\n", err.c_str());
      return 1;
    }
    bytes += result.bytes;
    calls += result.calls;
  }
  if (o.shared) {
    // The nodes' lines merged by time, each node's in its own order; at one second the
    // lower node first.
    std::string text;
    // Holds, for each node, the index of its first line not yet taken. Only these front lines are
    // compared, so a node's own lines keep their order even where a later line bears an earlier
    // second, which sorting by time would not ensure.
    std::vector<size_t> next(shared.size(), 0);
    while (true) {
      // The size stands for no node picked yet. If it is still there after the search, each list
      // has been used up and the merge is done.
      size_t pick = shared.size();
      for (size_t k = 0; k < shared.size(); ++k) {
        if (next[k] == shared[k].size()) continue;
        // Strictly less, so on equal seconds the node found first, the lower one, stays picked.
        if (pick == shared.size() || shared[k][next[k]].second < shared[pick][next[pick]].second)
          pick = k;
      }
      if (pick == shared.size()) break;
      text += shared[pick][next[pick]++].text;
    }
    // Uses the name as given, without NodeText, since one file serves all the nodes.
    const std::string path = (std::filesystem::path(o.out) / o.log_name).string();
    if (!WriteHostFile(path, text, &err)) {
      std::fprintf(stderr, "make_board: %s\n", err.c_str());
      return 1;
    }
  }

  std::string data;
  if (o.config_ra) {
    // The paths go in as typed, with *N left in place: they are the paths as the board sees them
    // and need not match where --out points.
    ConfigRaFields fields{o.log_path, o.menu_dir};
    if (!BuildConfigRa(fields, &data, &err) ||
        !WriteHostFile((std::filesystem::path(o.out) / "CONFIG.RA").string(), data, &err)) {
      std::fprintf(stderr, "make_board: CONFIG.RA: %s\n", err.c_str());
      return 1;
    }
  }
  if (o.menus && !WriteMenus(o, &err)) {
    std::fprintf(stderr, "make_board: %s\n", err.c_str());
    return 1;
  }
  if (o.cfg && !WriteHostFile((std::filesystem::path(o.out) / "logtaly.cfg").string(),
                              ConfigText(o), &err)) {
    std::fprintf(stderr, "make_board: %s\n", err.c_str());
    return 1;
  }
  // The byte count covers the logs alone, not CONFIG.RA, the menus or logtaly.cfg, so it can be
  // compared with --megabytes.
  std::printf("make_board: %d nodes, %" PRIu64 " bytes, %" PRIu64 " calls, %s to %s, in %s\n",
              o.nodes, bytes, calls, DateText(o.today - o.span_days + 1).c_str(),
              DateText(o.today).c_str(), o.out.c_str());
  return 0;
}
