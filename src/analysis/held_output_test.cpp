// Tests of held output: memory up to its bound, then a spill file, handed on in order.
#include "analysis/held_output.h"

#include <gtest/gtest.h>

#include "testing/test_board.h"

namespace {

// The bytes run through 23 consecutive characters from `seed` and start again, so 'A' gives A to
// W. As 1024 is no multiple of 23, a stretch of that size lost or repeated shifts the pattern and
// shows.
std::string Pattern(size_t size, char seed) {
  std::string bytes(size, ' ');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i % 23);
  return bytes;
}

TEST(HeldOutput, SpillsPastItsBoundAndHandsOnInOrder) {
  struct Case {
    const char* what;
    bool read_only;  // the directory refuses the spill file
    // Against the bound of 1024, 100 + 200 + 700 = 1000 stays in memory, while 600 + 600 = 1200
    // passes it on the second write, so the later writes meet an existing spill.
    std::vector<size_t> writes;
    bool spills;
  };
  const Case cases[] = {
      {"within the bound", false, {100, 200, 700}, false},
      {"past the bound", false, {600, 600, 5000, 1}, true},
      {"one write larger than the bound", false, {5000}, true},
      {"no spill file can be made: all in memory", true, {600, 600, 5000}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBoard board;
    board.StartIn("/run");
    MemoryFileSystem& fs = board.host;
    std::string err;
    if (c.read_only) fs.MakeReadOnlyDirectory("/run");
    std::string want;
    {
      HeldOutput held(&board.files, "logtaly.log.", 1024);
      for (size_t i = 0; i < c.writes.size(); ++i) {
        const std::string bytes = Pattern(c.writes[i], static_cast<char>('A' + i));
        ASSERT_TRUE(held.Write(bytes, &err));
        want += bytes;
      }
      EXPECT_EQ(held.spilled(), c.spills);
      EXPECT_EQ(fs.AllFiles().size(), c.spills ? 1u : 0u);
      std::string got;
      ASSERT_TRUE(held.HandOn([&got](std::string_view bytes) { got.append(bytes); }, &err)) << err;
      EXPECT_EQ(got, want);
      // Checked while `held` still lives: handing on must itself remove the spill file, not leave
      // it to the destructor.
      EXPECT_TRUE(fs.AllFiles().empty());
    }
    // Handed on to a file the same way.
    if (c.read_only) continue;
    // The whole text now goes in as one write: 1000 bytes stay within the bound, 6201 and 5000
    // pass it.
    HeldOutput held(&board.files, "logtaly.log.", 1024);
    ASSERT_TRUE(held.Write(want, &err));
    std::unique_ptr<OutputFile> log = fs.Create(HostPath("/run/logtaly.log"), &err);
    // Bytes already in the log show that the held output is appended, not written over them.
    ASSERT_TRUE(log->Write("head ", &err));
    // Starts as true, so the check below proves that HandOnTo clears it.
    bool write_failed = true;
    ASSERT_TRUE(held.HandOnTo(log.get(), &write_failed, &err)) << err;
    EXPECT_FALSE(write_failed);
    EXPECT_EQ(fs.Contents("/run/logtaly.log"), "head " + want);
    EXPECT_EQ(fs.AllFiles(), std::vector<std::string>{"/run/logtaly.log"});
  }
}

TEST(HeldOutput, LeftSpillsAreRemoved) {
  FakeBoard board;
  board.StartIn("/run");
  MemoryFileSystem& fs = board.host;
  // Only the first two have a listed prefix, a middle part and the ending; in "logtaly.log.spl"
  // prefix and ending share a dot with nothing between.
  for (const char* name : {"logtaly.log.77-0a1b2c.spl", "chatrqst.rpt.77-0a1b2c.spl", "logtaly.log",
                           "logtaly.log.spl", "other.77-0a1b2c.spl", "RA1-77-0a1b2c.TMP"})
    fs.AddFile(std::string("/run/") + name, "x");
  RemoveLeftSpills(&board.files, {"logtaly.log.", "chatrqst.rpt."});
  EXPECT_EQ(fs.AllFiles(),
            (std::vector<std::string>{"/run/RA1-77-0a1b2c.TMP", "/run/logtaly.log",
                                      "/run/logtaly.log.spl", "/run/other.77-0a1b2c.spl"}));
}

}  // namespace
