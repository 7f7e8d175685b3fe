// The CONFIG.RA fields and how the record is read.
#include "common/config_ra.h"

#include <gtest/gtest.h>

#include "testing/test_board.h"

namespace {

// Builds records by hand, puts length-prefixed fields at their offsets and checks what the parser
// takes back, then reads files of several lengths and kinds through an in-memory board. The filler
// byte is 1, not 0, so a byte that reads as zero can only come from past the record's end or from
// the field itself.
std::string Record(size_t size) { return std::string(size, '\x01'); }

void PutField(std::string* record, size_t offset, unsigned char length, std::string_view text) {
  (*record)[offset] = static_cast<char>(length);
  // Overwrites in place only while the text fits in the record; a longer one would make the record
  // grow and spoil the tests of short records.
  record->replace(offset + 1, text.size(), text);
}

TEST(ParseConfigRa, Fields) {
  std::string record = Record(kConfigRaLogBytes);
  // Length 10 covers just C:\RA\MENU, so the rest of the text must stay unread.
  PutField(&record, 751, 10, "C:\\RA\\MENU\\garbage");
  PutField(&record, 1410, 14, "C:\\RA\\RA*N.LOG");
  ConfigRa config = ParseConfigRa(record);
  EXPECT_EQ(config.menu_directory, "C:\\RA\\MENU");
  EXPECT_EQ(config.log_path, "C:\\RA\\RA*N.LOG");

  // A length byte beyond its field takes the whole field and no more.
  PutField(&record, 751, 200, std::string(60, 'm') + "next");
  // The 80 characters end on the record's last byte: 1410 + 1 + 80 = 1491.
  PutField(&record, 1410, 255, std::string(80, 'l'));
  config = ParseConfigRa(record);
  EXPECT_EQ(config.menu_directory, std::string(60, 'm'));
  EXPECT_EQ(config.log_path, std::string(80, 'l'));

  PutField(&record, 1410, 0, "ignored");
  EXPECT_EQ(ParseConfigRa(record).log_path, "");
}

TEST(ParseConfigRa, ShortRecords) {
  EXPECT_EQ(ParseConfigRa("").menu_directory, "");
  EXPECT_EQ(ParseConfigRa("").log_path, "");

  // The menu scan's 812 bytes hold the menu directory but no log path.
  std::string record = Record(kConfigRaMenuBytes);
  PutField(&record, 751, 5, "MENUS");
  EXPECT_EQ(ParseConfigRa(record).menu_directory, "MENUS");
  EXPECT_EQ(ParseConfigRa(record).log_path, "");

  // Cut inside the log path: the missing characters read as zeros.
  record = Record(1410 + 1 + 3);
  // The length byte promises 6 characters but only 3 are stored, so the result keeps length 6 and
  // ends in three zeros.
  PutField(&record, 1410, 6, "ABC");
  EXPECT_EQ(ParseConfigRa(record).log_path, std::string("ABC\0\0\0", 6));
  // Cut right after the length byte.
  record.resize(1411);
  EXPECT_EQ(ParseConfigRa(record).log_path, std::string(6, '\0'));
}

TEST(ReadConfigRaBytes, Files) {
  FakeBoard board;
  MemoryFileSystem& fs = board.host;
  fs.AddFile("/ra/CONFIG.RA", std::string(3000, 'x'));
  fs.AddFile("/ra/SHORT.RA", std::string(900, 'y'));
  fs.AddDirectory("/ra/DIR.RA");
  fs.AddFile("/ra/LOCKED.RA", "z");
  fs.MakeUnreadable("/ra/LOCKED.RA");

  std::string data, err;
  EXPECT_TRUE(ReadConfigRaBytes(&board.files, "/ra/CONFIG.RA", kConfigRaLogBytes, &data, &err));
  // The file holds 3000 bytes; reading stops at the 1491 asked for.
  EXPECT_EQ(data, std::string(kConfigRaLogBytes, 'x'));
  EXPECT_TRUE(ReadConfigRaBytes(&board.files, "/ra/SHORT.RA", kConfigRaLogBytes, &data, &err));
  // Reaching the end of the file early is a success, and the data shrinks to what was read.
  EXPECT_EQ(data.size(), 900u);
  EXPECT_TRUE(ReadConfigRaBytes(&board.files, "/ra/SHORT.RA", kConfigRaMenuBytes, &data, &err));
  EXPECT_EQ(data.size(), kConfigRaMenuBytes);

  for (const char* path : {"/ra/MISSING.RA", "/ra/DIR.RA", "/ra/LOCKED.RA"}) {
    SCOPED_TRACE(path);
    err.clear();
    // Old content shows that a failed read clears the data and doesn't leave the last file's
    // bytes.
    data = "old";
    EXPECT_FALSE(ReadConfigRaBytes(&board.files, path, kConfigRaLogBytes, &data, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(data, "");
  }
  EXPECT_FALSE(fs.Exists("/ra/MISSING.RA"));
  EXPECT_EQ(fs.writes(), 0);
}

}  // namespace
