// DOS path texts resolved onto an in-memory host.
#include "platform/dos_file_system.h"

#include <gtest/gtest.h>

#include "testing/fake_platform.h"
#include "testing/memory_file_system.h"

namespace {

// A host that counts directory listings, to show that exact names need none.
struct CountingFileSystem : MemoryFileSystem {
  int listings = 0;
  bool ListDirectory(const HostPath& dir, std::vector<std::string>* names,
                     std::string* err) override {
    // Counted before the call, so a listing that fails counts too.
    ++listings;
    return MemoryFileSystem::ListDirectory(dir, names, err);
  }
};

// dos is built on host and env, so those two are declared before it: members are constructed in
// declaration order. The mappings are set only after that, so the tests rely on dos looking a
// drive up when a path is resolved.
struct DosPaths : testing::Test {
  DosPaths() : dos(&host, &env) {
    env.Set("LOGTALY_DRIVE_C", "/srv/c");
    env.Set("LOGTALY_DRIVE_D", "/srv/d/");
    // The trailing slash must not be doubled: D:\MENUS\main.mnu is expected as
    // /srv/d/Menus/MAIN.MNU.
    env.Set("LOGTALY_DRIVE_E", "");
    host.AddFile("/srv/c/ra/ra1.log", "one");
    host.AddFile("/srv/c/ra/CONFIG.RA", "cfg");
    // Two names that differ only in case. 'A' (65) sorts before 'a' (97), so RA2.LOG comes before
    // Ra2.Log and is the one that ra2.log, matching neither exactly, resolves to.
    host.AddFile("/srv/c/ra/Ra2.Log", "two");
    host.AddFile("/srv/c/ra/RA2.LOG", "TWO");
    host.AddFile("/srv/d/Menus/MAIN.MNU", "m");
    host.AddFile("/board/LOGTALY.CFG", "x");
    host.ChangeDirectory(HostPath("/board"), nullptr);
  }
  CountingFileSystem host;
  FakeEnvironment env;
  DosFileSystem dos;
};

TEST_F(DosPaths, Resolve) {
  struct Case {
    const char* dos;
    const char* host;
  };
  const Case cases[] = {
      {"C:\\RA\\RA1.LOG", "/srv/c/ra/ra1.log"},
      {"c:/ra/ra1.log", "/srv/c/ra/ra1.log"},
      {"C:RA\\config.ra", "/srv/c/ra/CONFIG.RA"},
      {"C:\\\\RA\\\\", "/srv/c/ra"},  // separators in a row, a trailing one
      {"C:\\RA\\", "/srv/c/ra"},
      {"C:", "/srv/c"},
      {"C:\\", "/srv/c"},
      {"C:\\ra\\ra2.log", "/srv/c/ra/RA2.LOG"},  // several match: the first in byte order
      {"C:\\ra\\Ra2.Log", "/srv/c/ra/Ra2.Log"},  // the exact name wins
      {"C:\\RA\\NEW.TMP", "/srv/c/ra/NEW.TMP"},  // a new file keeps its case
      {"C:\\rA\\sub\\New.Tmp", "/srv/c/ra/sub/New.Tmp"},
      {"D:\\MENUS\\main.mnu", "/srv/d/Menus/MAIN.MNU"},
      {"logtaly.cfg", "LOGTALY.CFG"},  // relative to the current directory
      {".\\logtaly.cfg", "./LOGTALY.CFG"},
      {"", "."},
      {"\\board\\logtaly.cfg", "/board/LOGTALY.CFG"},
      {"/SRV/C/RA/ra1.LOG", "/srv/c/ra/ra1.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    HostPath host_path;
    ASSERT_TRUE(dos.Resolve(c.dos, &host_path, nullptr));
    EXPECT_EQ(host_path.text, c.host);
  }
}

TEST_F(DosPaths, ExactNamesListNothing) {
  HostPath host_path;
  ASSERT_TRUE(dos.Resolve("C:\\ra\\ra1.log", &host_path, nullptr));
  EXPECT_EQ(host.listings, 0);
  ASSERT_TRUE(dos.Resolve("C:\\RA\\RA1.LOG", &host_path, nullptr));
  // One listing of /srv/c to match RA with ra, and one of /srv/c/ra to match RA1.LOG; the count
  // was still 0 after the exact path.
  EXPECT_EQ(host.listings, 2);
}

TEST_F(DosPaths, UnmappedDrive) {
  // Every operation on an unmapped drive fails with its error, which the hint comes from.
  struct Case {
    const char* path;
    const char* hint;
  };
  const Case cases[] = {
      {"e:\\x", "Drive E: is not mapped: set LOGTALY_DRIVE_E to its host directory."},  // empty
      {"F:\\RA\\RA1.LOG", "Drive F: is not mapped: set LOGTALY_DRIVE_F to its host directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HostPath host_path;
    std::string err;
    EXPECT_FALSE(dos.Resolve(c.path, &host_path, &err));
    EXPECT_EQ(UnmappedDriveHint(err), c.hint);
    // Emptied so that the next check cannot pass on the text Resolve left.
    err.clear();
    EXPECT_FALSE(dos.OpenRead(c.path, &err));
    EXPECT_EQ(UnmappedDriveHint(err), c.hint);
  }
  // Near misses: the hint needs the error's exact form, so a small drive letter or a period at the
  // end gives none.
  for (const char* other :
       {"", "No such file or directory", "drive f: is not mapped", "drive F: is not mapped."})
    EXPECT_EQ(UnmappedDriveHint(other), "") << other;

  std::string err;
  // The small letter of the path comes back as a capital in the error.
  EXPECT_FALSE(dos.OpenRead("f:\\ra\\ra1.log", &err));
  EXPECT_EQ(err, "drive F: is not mapped");
  EXPECT_FALSE(dos.Create("F:\\X", &err));
  FileInfo info;
  // Set beforehand, so that the check below proves Stat resets it even when it fails.
  info.exists = true;
  EXPECT_FALSE(dos.Stat("F:\\X", &info, &err));
  EXPECT_FALSE(info.exists);
  // The source is mapped and the target is not: the rename must fail and leave the source where it
  // is.
  EXPECT_FALSE(dos.Rename("C:\\RA\\RA1.LOG", "F:\\RA1.LOG", &err));
  EXPECT_TRUE(host.Exists("/srv/c/ra/ra1.log"));
}

TEST_F(DosPaths, WritesFindTheFileWhateverItsCase) {
  std::string err;
  std::unique_ptr<OutputFile> out = dos.Create("logtaly.cfg", &err);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->Write("new", &err));
  ASSERT_TRUE(out->Close(&err));
  EXPECT_EQ(host.Contents("/board/LOGTALY.CFG"), "new");
  EXPECT_FALSE(host.Exists("/board/logtaly.cfg"));

  // Both sides are matched without case: RA1.TMP finds ra1.tmp, and the target finds ra1.log,
  // which is replaced under its own spelling rather than joined by a second RA1.LOG.
  host.AddFile("/board/ra1.tmp", "trimmed");
  ASSERT_TRUE(dos.Rename("RA1.TMP", "C:\\RA\\RA1.LOG", &err)) << err;
  EXPECT_EQ(host.Contents("/srv/c/ra/ra1.log"), "trimmed");
  EXPECT_FALSE(host.Exists("/srv/c/ra/RA1.LOG"));

  ASSERT_TRUE(dos.ChangeDirectory("c:\\RA", &err));
  EXPECT_EQ(dos.CurrentDirectory().text, "/srv/c/ra");
  std::string contents;
  ASSERT_TRUE(ReadWholeFile(&dos, "config.ra", &contents, &err));
  EXPECT_EQ(contents, "cfg");
}

TEST(DosPathsMapping, RelativeMappingIsFromTheStartDirectory) {
  // LOGTALY_DRIVE_C=. keeps naming the directory the program started in.
  MemoryFileSystem host;
  host.AddFile("/start/RA/RA1.LOG", "one");
  host.AddDirectory("/elsewhere");
  host.ChangeDirectory(HostPath("/start"), nullptr);
  FakeEnvironment env;
  env.Set("LOGTALY_DRIVE_C", ".");
  env.Set("LOGTALY_DRIVE_D", "sub");
  // Constructed between the two directory changes: /start is what relative mappings are joined to,
  // and the later move must not affect them.
  DosFileSystem dos(&host, &env);
  host.ChangeDirectory(HostPath("/elsewhere"), nullptr);
  HostPath path;
  ASSERT_TRUE(dos.Resolve("C:\\RA\\RA1.LOG", &path, nullptr));
  // The mapping is joined as it stands, so its dot stays in the path.
  EXPECT_EQ(path.text, "/start/./RA/RA1.LOG");
  ASSERT_TRUE(dos.Resolve("D:\\X", &path, nullptr));
  EXPECT_EQ(path.text, "/start/sub/X");
}

TEST_F(DosPaths, TemporariesAndLocks) {
  std::string err, made;
  std::unique_ptr<OutputFile> out = dos.CreateTemporary("C:\\RA\\RA1-", ".TMP", &made, &err);
  ASSERT_TRUE(out) << err;
  EXPECT_TRUE(IsTemporaryName(made.substr(6), "RA1-", ".TMP")) << made;
  EXPECT_EQ(made.substr(0, 10), "C:\\RA\\RA1-");
  EXPECT_TRUE(host.Exists("/srv/c/ra/" + made.substr(6)));
  bool held = false;
  std::unique_ptr<FileLock> lock = dos.LockFile("c:\\ra\\RA1.LOG", 0, &held, &err);
  ASSERT_TRUE(lock) << err;
  // Another spelling of the same host file, so it meets the lock held above; with a wait of 0 it
  // fails at once.
  EXPECT_FALSE(dos.LockFile("C:\\RA\\ra1.log", 0, &held, &err));
  EXPECT_TRUE(held);
  lock.reset();
  EXPECT_TRUE(dos.LockFile("C:\\RA\\ra1.log", 0, &held, &err));
}

}  // namespace
