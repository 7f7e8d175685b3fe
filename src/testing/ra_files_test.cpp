// The board files our tools build are read back by the programs' own readers.
#include "testing/ra_files.h"

#include <gtest/gtest.h>

#include "common/config_ra.h"
#include "logtset/door_exit_import.h"

TEST(BuildConfigRa, ReadBackByTheProgramsReader) {
  // The lines differ on purpose in their ends (CR LF and LF) and in the blanks around '='; neither
  // may reach the values.
  std::string text =
      "# the sample board\n"
      "log_path = C:\\RA\\RA*N.LOG\r\n"
      "menu_directory=C:\\RA\\MENUS\\\n";
  ConfigRaFields fields;
  std::string err, bytes;
  ASSERT_TRUE(ParseConfigRaDescription(text, &fields, &err)) << err;
  ASSERT_TRUE(BuildConfigRa(fields, &bytes, &err)) << err;
  // The builder has its own size constant; this ties it to the one the reader's side uses.
  EXPECT_EQ(bytes.size(), kConfigRaLogBytes);
  ConfigRa read = ParseConfigRa(bytes);
  EXPECT_EQ(read.log_path, "C:\\RA\\RA*N.LOG");
  EXPECT_EQ(read.menu_directory, "C:\\RA\\MENUS\\");

  // The longest fields fit; one more character is refused, not cut.
  fields = {std::string(80, 'L'), std::string(60, 'M')};
  ASSERT_TRUE(BuildConfigRa(fields, &bytes, &err)) << err;
  read = ParseConfigRa(bytes);
  EXPECT_EQ(read.log_path, fields.log_path);
  EXPECT_EQ(read.menu_directory, fields.menu_directory);
  // This makes 81 characters, one over the limit.
  fields.log_path += 'L';
  EXPECT_FALSE(BuildConfigRa(fields, &bytes, &err));
  EXPECT_FALSE(ParseConfigRaDescription("log_file = X\n", &fields, &err));
}

TEST(BuildMenuFile, RecordLayout) {
  std::vector<MenuEntry> entries;
  std::string err, bytes;
  ASSERT_TRUE(ParseMenuDescription("# games\n1 MAIN\n7 C:\\DOORS\\CASINO.BAT *N\n\n15 34\n0\n",
                                   &entries, &err))
      << err;
  // The comment and the empty line give no entry, which leaves types 1, 7, 15 and 0.
  ASSERT_EQ(entries.size(), 4u);
  ASSERT_TRUE(BuildMenuFile(entries, &bytes, &err)) << err;
  ASSERT_EQ(bytes.size(), 5u * 464);  // the prompt record first
  const std::string prompt = bytes.substr(0, 464);
  EXPECT_EQ(prompt[0], 7);
  EXPECT_EQ(prompt[276], 6);
  EXPECT_EQ(prompt.substr(277, 6), " /BS=0");
  EXPECT_EQ(bytes[464], 1);
  // Record 0 is the prompt and record 1 is "1 MAIN", so the casino door is record 2.
  const std::string record = bytes.substr(2 * 464, 464);
  EXPECT_EQ(record[0], 7);
  EXPECT_EQ(record[276], 22);
  EXPECT_EQ(record.substr(277, 22), "C:\\DOORS\\CASINO.BAT *N");
  // The text starts at 277 and has 22 characters, so from 299 to the record's end all bytes must
  // be zero.
  EXPECT_EQ(record.find_first_not_of('\0', 299), std::string::npos);
  EXPECT_EQ(bytes[4 * 464], 0);
  // The line "0" has no data, so its length byte is 0.
  EXPECT_EQ(bytes[4 * 464 + 276], 0);
  // What the set-up program imports: the door, not the prompt.
  EXPECT_EQ(Type7Entries(bytes), std::vector<std::string>{"C:\\DOORS\\CASINO.BAT *N"});
  // A line must start with a digit.
  EXPECT_FALSE(ParseMenuDescription("x DOOR.BAT\n", &entries, &err));
  // One character more than the 135 that fit is refused, not cut as MenuRecord would do.
  EXPECT_FALSE(BuildMenuFile({{7, std::string(136, 'D')}}, &bytes, &err));
}
