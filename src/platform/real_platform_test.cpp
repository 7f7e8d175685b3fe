// The host's file system, clock, keyboard and Ctrl-C cleanup, in a temporary directory.
#include "platform/real_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos_file_system.h"
#include "platform/interrupt.h"
#include "testing/fake_platform.h"

namespace {

// Checks the POSIX host services against the real system. Each TempDir test gets a fresh
// directory, works in it through RealFileSystem, and has the whole tree removed when the fixture
// is destroyed. Where a second process is needed, for locks and signals, the test forks, and the
// child leaves by _exit or by a signal, so it does not run the fixture's destructor and delete the
// directory under the parent. The parent then judges by wait status and by what is left on disk.
// Tests that change environment variables undo it before they end, since the variables belong to
// the whole process.
struct TempDir : testing::Test {
  TempDir() {
    // A writable array, because mkdtemp fills in the X's in place. It returns a pointer into this
    // array, which dir copies before the array goes out of scope.
    char name[] = "/tmp/platform_test_XXXXXX";
    dir = mkdtemp(name);
  }
  ~TempDir() override { RemoveTree(dir); }
  // Tells a directory from a file by whether it can be listed: a file or a dangling link fails to
  // list and is unlinked. Children go first, since rmdir refuses a directory that is not empty.
  // The recursion ends only because ListDirectory leaves out "." and "..".
  static void RemoveTree(const std::string& path) {
    RealFileSystem fs;
    std::vector<std::string> names;
    std::string err;
    if (fs.ListDirectory(HostPath(path), &names, &err)) {
      for (const std::string& name : names) RemoveTree(path + "/" + name);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
  // True only if all four steps succeed; the first that fails stops the chain. The error text is
  // dropped, so callers assert on the result alone.
  bool Write(const std::string& path, std::string_view bytes) {
    std::string err;
    std::unique_ptr<OutputFile> out = fs.Create(HostPath(path), &err);
    return out && out->Write(bytes, &err) && out->Sync(&err) && out->Close(&err);
  }
  // A failed read is not reported. Callers compare with non-empty text, so an unreadable file
  // still fails the test.
  std::string Read(const std::string& path) {
    std::string contents, err;
    ReadWholeFile(&fs, HostPath(path), &contents, &err);
    return contents;
  }
  RealFileSystem fs;
  std::string dir;
};

TEST_F(TempDir, FilesAndErrors) {
  std::string err;
  ASSERT_TRUE(Write(dir + "/a", "first version"));
  ASSERT_TRUE(Write(dir + "/a", "second"));  // Create empties
  // The second text is the shorter one on purpose: without the emptying, the file would read
  // "secondversion".
  EXPECT_EQ(Read(dir + "/a"), "second");
  std::unique_ptr<OutputFile> append = fs.OpenAppend(HostPath(dir + "/a"), &err);
  ASSERT_TRUE(append && append->Write("+", &err) && append->Close(&err));
  // A file closed already reports failure, not a second success.
  EXPECT_FALSE(append->Close(&err));
  EXPECT_EQ(Read(dir + "/a"), "second+");

  ASSERT_TRUE(Write(dir + "/a.tmp", "trimmed"));
  ASSERT_TRUE(fs.Rename(HostPath(dir + "/a.tmp"), HostPath(dir + "/a"), &err));
  ASSERT_TRUE(fs.SyncDirectory(HostPath(dir), &err));
  EXPECT_EQ(Read(dir + "/a"), "trimmed");

  FileInfo info;
  ASSERT_TRUE(fs.Stat(HostPath(dir + "/a"), &info, &err));
  EXPECT_TRUE(info.exists && !info.is_directory && !info.is_symlink);
  EXPECT_EQ(info.size, 7u);
  EXPECT_GT(info.mtime_ns, 0);
  // Absence is an answer and not an error: Stat returns true and clears exists. The same holds
  // below for a path that runs through a regular file ("a/under").
  ASSERT_TRUE(fs.Stat(HostPath(dir + "/missing"), &info, &err));
  EXPECT_FALSE(info.exists);
  ASSERT_TRUE(fs.Stat(HostPath(dir + "/a/under"), &info, &err));
  EXPECT_FALSE(info.exists);
  // For a link, is_symlink speaks of the link itself and exists of its target, so a dangling link
  // gives true and false.
  ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
  ASSERT_TRUE(fs.Stat(HostPath(dir + "/dangling"), &info, &err));
  EXPECT_TRUE(info.is_symlink && !info.exists);

  EXPECT_FALSE(fs.OpenRead(HostPath(dir + "/missing"), &err));
  EXPECT_EQ(err, "No such file or directory");
  // POSIX open accepts a directory for reading, so OpenRead has to refuse one itself.
  EXPECT_FALSE(fs.OpenRead(HostPath(dir), &err));
  EXPECT_EQ(err, "Is a directory");
  EXPECT_FALSE(fs.Remove(HostPath(dir + "/missing"), &err));
  EXPECT_EQ(err, "No such file or directory");

  std::vector<std::string> names;
  ASSERT_TRUE(fs.ListDirectory(HostPath(dir), &names, &err));
  // The system lists names in no set order. The comparison also shows that a.tmp went with the
  // rename and that the dangling link is listed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "dangling"}));

  // The directory is resolved too, since the temporary path may itself lead through a link;
  // comparing with dir would then fail.
  HostPath real, real_dir;
  ASSERT_TRUE(fs.RealPath(HostPath(dir + "/./a"), &real, &err));
  ASSERT_TRUE(fs.RealPath(HostPath(dir), &real_dir, &err));
  EXPECT_EQ(real.text, real_dir.text + "/a");
}

// The old log's second name, which keeps it through the replace: one file under both
// names until one is replaced or removed; a name that exists is never taken.
TEST_F(TempDir, HardLinkKeepsAFileThroughItsReplace) {
  std::string err;
  const std::string log = dir + "/RA1.LOG", kept = dir + "/RA1-1.OLD", copy = dir + "/RA1-1.TMP";
  ASSERT_TRUE(Write(log, "old"));
  ASSERT_TRUE(fs.HardLink(HostPath(log), HostPath(kept), &err)) << err;
  // The append goes in by the first name and is read back by the second, which a copy would not
  // show.
  std::unique_ptr<OutputFile> node = fs.OpenAppend(HostPath(log), &err);
  ASSERT_TRUE(node && node->Write("+late", &err) && node->Close(&err));
  EXPECT_EQ(Read(kept), "old+late");
  ASSERT_TRUE(Write(copy, "new"));
  // The rename moves only the name log to the new file; kept still names the old one, with its
  // late line.
  ASSERT_TRUE(fs.Rename(HostPath(copy), HostPath(log), &err)) << err;
  EXPECT_EQ(Read(log), "new");
  EXPECT_EQ(Read(kept), "old+late");
  EXPECT_FALSE(fs.HardLink(HostPath(log), HostPath(kept), &err));
  // A taken name must not be reported as a file system without hard links, so callers can tell the
  // two apart.
  EXPECT_NE(err, kNoHardLinks);
  ASSERT_TRUE(fs.Remove(HostPath(kept), &err));
  EXPECT_EQ(Read(log), "new");
}

TEST_F(TempDir, RoomSetAsideIsGivenBack) {
  // Whether the file is synced before it is closed or only closed: it holds what was
  // written, and none of the room set aside for it stays past its end.
  for (bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "synced" : "closed");
    std::string err;
    const std::string path = dir + (sync ? "/synced" : "/closed");
    std::unique_ptr<OutputFile> out = fs.Create(HostPath(path), &err);
    ASSERT_TRUE(out);
    // Room for 8 MiB, of which only 100 bytes are used.
    out->Reserve(8 << 20);
    ASSERT_TRUE(out->Write(std::string(100, 'x'), &err));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 100);  // the room is not part of the file
    if (sync) {
      ASSERT_TRUE(out->Sync(&err));
    }
    ASSERT_TRUE(out->Close(&err));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 100);
    // st_blocks counts units of 512 bytes, and unlike st_size it shows room held past the end. The
    // 1 MiB limit is ample for 100 bytes and far below the 8 MiB reserved.
    EXPECT_LT(st.st_blocks * 512, 1 << 20);
    EXPECT_EQ(Read(path), std::string(100, 'x'));
  }
}

TEST_F(TempDir, CopyOwnerAndMode) {
  ASSERT_TRUE(Write(dir + "/cfg", "old"));
  ASSERT_TRUE(Write(dir + "/cfg.new", "new"));
  ASSERT_EQ(chmod((dir + "/cfg").c_str(), 0640), 0);
  std::string err;
  ASSERT_TRUE(fs.CopyOwnerAndMode(HostPath(dir + "/cfg"), HostPath(dir + "/cfg.new"), &err)) << err;
  struct stat st;
  ASSERT_EQ(stat((dir + "/cfg.new").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(fs.CopyOwnerAndMode(HostPath(dir + "/missing"), HostPath(dir + "/cfg.new"), &err));
  EXPECT_EQ(err, "No such file or directory");
}

// The write bit of the class the user falls in decides, whoever the user is (root too); a
// linked file is told by what the link names.
TEST_F(TempDir, ReadOnlyByTheUsersClass) {
  const uid_t me = geteuid();
  const gid_t my_group = getegid();
  const uid_t stranger = me + 4242;
  const gid_t strange_group = my_group + 4242;
  struct Case {
    mode_t mode;
    bool others_own;    // owned by another user (only root can give it away)
    bool others_group;  // in a group the user is not in
    bool read_only;
  };
  // Only one class counts, even when another would allow writing. 0466 on the user's own file is
  // read-only, though group and others may write. 0646 owned by another but in the user's group is
  // judged by the middle 4: read-only. 0446 with both foreign is judged by the last 6: writable.
  const Case cases[] = {
      {0644, false, false, false}, {0444, false, false, true}, {0466, false, false, true},
      {0646, true, false, true},   {0666, true, false, false}, {0664, true, true, true},
      {0446, true, true, false},
  };
  for (const Case& c : cases) {
    // Without root only the first three cases run.
    if ((c.others_own || c.others_group) && me != 0) continue;
    SCOPED_TRACE(std::to_string(c.mode) + (c.others_own ? ", another's" : "") +
                 (c.others_group ? ", another group" : ""));
    const std::string path = dir + "/RA1.LOG";
    // The file left by the last case may be read-only or another user's, which Create might not
    // open. Unlinking needs rights on the directory, not on the file.
    unlink(path.c_str());
    ASSERT_TRUE(Write(path, "log"));
    ASSERT_EQ(chown(path.c_str(), c.others_own ? stranger : me,
                    c.others_group ? strange_group : my_group),
              0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    FileInfo info;
    std::string err;
    ASSERT_TRUE(fs.Stat(HostPath(path), &info, &err)) << err;
    EXPECT_EQ(info.read_only, c.read_only);
    unlink((dir + "/link").c_str());
    ASSERT_EQ(symlink(path.c_str(), (dir + "/link").c_str()), 0);
    // A link's own mode commonly grants everything, so an answer taken from the link would miss
    // the read-only cases.
    ASSERT_TRUE(fs.Stat(HostPath(dir + "/link"), &info, &err)) << err;
    EXPECT_EQ(info.read_only, c.read_only);
  }
}

TEST_F(TempDir, LockHeldByAnotherProcess) {
  // Two pipes fix the order: ready tells the parent that the child has tried the lock, and done
  // keeps the child alive, still holding it, until the parent has been refused.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RealFileSystem child_fs;
    bool elsewhere = false;
    std::string err;
    char c = child_fs.LockDirectory(HostPath(dir), &elsewhere, &err) ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    if (read(done[0], &c, 1) < 0) _exit(2);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  bool elsewhere = false;
  std::string err;
  EXPECT_FALSE(fs.LockDirectory(HostPath(dir), &elsewhere, &err));
  EXPECT_TRUE(elsewhere);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child never unlocks; its end releases the lock, so waitpid must come first.
  EXPECT_TRUE(fs.LockDirectory(HostPath(dir), &elsewhere, &err)) << err;  // free once it has ended
  // The refused attempt left this true, so a successful lock has to clear it.
  EXPECT_FALSE(elsewhere);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST_F(TempDir, DosPathsOverTheHost) {
  ASSERT_EQ(mkdir((dir + "/RA").c_str(), 0755), 0);
  ASSERT_TRUE(Write(dir + "/RA/ra1.log", "log"));
  FakeEnvironment env;
  env.Set("LOGTALY_DRIVE_C", dir);
  DosFileSystem dos(&fs, &env);
  std::string contents, err;
  // Neither the directory nor the file is spelled as on the host; the match ignores case.
  ASSERT_TRUE(ReadWholeFile(&dos, "c:\\ra\\RA1.LOG", &contents, &err)) << err;
  EXPECT_EQ(contents, "log");
  // A new file has no host spelling to match, so it takes the case given, inside the existing RA.
  std::unique_ptr<OutputFile> out = dos.Create("C:\\RA\\RA1.TMP", &err);
  ASSERT_TRUE(out && out->Close(&err));
  EXPECT_EQ(access((dir + "/RA/RA1.TMP").c_str(), F_OK), 0);
}

TEST(RealClock, RoundsToTheNearestSecond) {
  const char* old_tz = getenv("TZ");
  // Copied because setenv may invalidate what getenv returned; from here on old_tz only tells
  // whether TZ was set.
  std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  struct Case {
    int64_t seconds, nanoseconds;
    const char* time;
    const char* date;
  };
  // The first two rows share the last second of 2026: .499999999 stays in it, while .5 carries
  // into second 1798761600, the first of 2027. The last row carries into a leap day.
  const Case cases[] = {
      {1798761599, 499999999, "23:59:59", "12-31-2026"},
      {1798761599, 500000000, "00:00:00", "01-01-2027"},  // half up, and the date follows
      {1798718400, 0, "12:00:00", "12-31-2026"},
      {951782400 - 1, 600000000, "00:00:00", "02-29-2000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    LocalTime t = RoundedLocalTime(c.seconds, c.nanoseconds);
    EXPECT_EQ(TimeText(t), c.time);
    EXPECT_EQ(DateText(t), c.date);
  }
  if (old_tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(TimeTexts, TwoDigitsEach) {
  LocalTime t;
  t.year = 1999, t.month = 3, t.day = 7, t.hour = 9, t.minute = 5, t.second = 0;
  EXPECT_EQ(TimeText(t), "09:05:00");
  EXPECT_EQ(DateText(t), "03-07-1999");
}

TEST(RealEnvironment, GetAndAll) {
  // The value holds a "=" itself, so a name must end at the first one.
  setenv("PLATFORM_TEST_VAR", "a=b", 1);
  RealEnvironment env;
  EXPECT_EQ(env.Get("PLATFORM_TEST_VAR"), "a=b");
  EXPECT_EQ(env.Get("PLATFORM_TEST_UNSET"), std::nullopt);
  std::vector<std::string> all = env.All();
  EXPECT_NE(std::find(all.begin(), all.end(), "PLATFORM_TEST_VAR=a=b"), all.end());
  unsetenv("PLATFORM_TEST_VAR");
}

TEST(StandardKeyboard, LinesFromAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Covers CR LF, CR alone and LF alone as line ends, then an empty line, a key, and a last line
  // with no end.
  const char input[] = "one\r\ntwo\rthree\n\nk\r\nlast";
  ASSERT_EQ(write(fds[1], input, sizeof input - 1), static_cast<ssize_t>(sizeof input - 1));
  // Closed before reading starts, or the reader would wait for more input after "last" instead of
  // seeing the end.
  close(fds[1]);
  StandardKeyboard keyboard(fds[0]);
  EXPECT_FALSE(keyboard.Echoes());
  std::string line;
  std::vector<std::string> lines;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(keyboard.ReadLine(&line));
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", ""}));
  // Takes one key and leaves "\r\nlast", so the next answer is empty and the one after it is
  // "last".
  EXPECT_TRUE(keyboard.WaitKey());        // "k"
  ASSERT_TRUE(keyboard.ReadLine(&line));  // the CR's LF is not a line of its own
  EXPECT_EQ(line, "");
  ASSERT_TRUE(keyboard.ReadLine(&line));  // the end of input ends the last answer
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(keyboard.ReadLine(&line));
  EXPECT_FALSE(keyboard.WaitKey());
  close(fds[0]);
}

TEST_F(TempDir, InterruptRemovesTheFileAndExits130) {
  std::string path = dir + "/LOGTALY.CFG.new";
  ASSERT_TRUE(Write(path, "half"));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetInterruptCleanup(path);
    raise(SIGINT);
    // Reached only if the signal does not end the child; status 0 then fails the parent's check
    // for 130, which is 128 + SIGINT (2).
    _exit(0);
  }
  int status;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_NE(access(path.c_str(), F_OK), 0);

  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetInterruptCleanup(path);
    // With the cleanup cleared, SIGINT has its default action again: the child dies of the signal
    // instead of exiting with a status.
    ClearInterruptCleanup();
    raise(SIGINT);
    _exit(0);
  }
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);

  // Through the bundle: a DOS name of the programs' file system, in other case.
  ASSERT_TRUE(Write(path, "half"));
  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FakeEnvironment env;
    env.Set("LOGTALY_DRIVE_C", dir);
    DosFileSystem dos(&fs, &env);
    RealInterruptCleanup cleanup(&dos);
    // The name must be resolved to the host's spelling, LOGTALY.CFG.new, or the file would survive
    // the signal.
    cleanup.RemoveOnInterrupt("c:\\logtaly.cfg.NEW");
    raise(SIGINT);
    _exit(0);
  }
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(TempDir, InterruptRemovesEveryTemporary) {
  // As many as a run of 200 nodes has open when their copies' syncs are slow.
  constexpr int kTemporaries = 200;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No path is given here: CreateTemporary has to note each file it makes for the handler to
    // remove.
    InstallInterruptHandlers();
    // Keeps the files open until the signal, so their removal can't come from a destructor.
    std::vector<std::unique_ptr<OutputFile>> open;
    for (int i = 0; i < kTemporaries; ++i) {
      HostPath made;
      std::string err;
      open.push_back(fs.CreateTemporary(HostPath(dir + "/RA1-"), ".TMP", &made, &err));
      // Status 3 tells a failed setup from the handler's 143 (128 + SIGTERM).
      if (!open.back()) _exit(3);
    }
    raise(SIGTERM);
    _exit(0);
  }
  int status;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  std::vector<std::string> left;
  std::string err;
  ASSERT_TRUE(fs.ListDirectory(HostPath(dir), &left, &err));
  EXPECT_EQ(left.size(), 0u);

  // A path too long to note is not made at all.
  bool called = false;
  // The callback would make the file. It must not run when the path can't be noted, since an
  // interrupt would then leave the file behind.
  EXPECT_FALSE(CreateNotedTemporary(
      dir + "/" + std::string(5000, 'a'), [&] { return called = true; }, &err));
  EXPECT_FALSE(called);
  EXPECT_EQ(err, "File name too long");
}

}  // namespace
