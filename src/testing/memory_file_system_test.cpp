// The in-memory file system behaves as a POSIX one would, failures included.
#include "testing/memory_file_system.h"

#include <gtest/gtest.h>

namespace {

// The chain stops at the first failure, so err holds that step's message; a null Create never
// reaches Write. Close counts too, since a file's last error can surface there.
bool WriteFile(HostFileSystem* fs, const std::string& path, std::string_view bytes,
               std::string* err) {
  std::unique_ptr<OutputFile> out = fs->Create(HostPath(path), err);
  return out && out->Write(bytes, err) && out->Close(err);
}

// A file's second name shares its bytes until one name is replaced or removed; a name
// that exists is never taken.
TEST(MemoryFileSystem, HardLinks) {
  MemoryFileSystem fs;
  fs.AddFile("/ra/RA1.LOG", "old");
  std::string err;
  ASSERT_TRUE(fs.HardLink(HostPath("/ra/RA1.LOG"), HostPath("/ra/RA1-1.OLD"), &err));
  // Opened before the name is removed below, so the last read goes through a handle that outlives
  // its name.
  std::unique_ptr<InputFile> reader = fs.OpenRead(HostPath("/ra/RA1-1.OLD"), &err);
  // The append goes in by the first name and is checked by the second while node is still open: a
  // write shows at once, without a Close.
  std::unique_ptr<OutputFile> node = fs.OpenAppend(HostPath("/ra/RA1.LOG"), &err);
  ASSERT_TRUE(node && node->Write("+late", &err));
  EXPECT_EQ(fs.Contents("/ra/RA1-1.OLD"), "old+late");
  ASSERT_TRUE(WriteFile(&fs, "/ra/RA1-1.TMP", "new", &err));
  // Rename replaces only the name RA1.LOG. The old bytes stay whole under RA1-1.OLD, which no
  // longer shares anything with the log.
  ASSERT_TRUE(fs.Rename(HostPath("/ra/RA1-1.TMP"), HostPath("/ra/RA1.LOG"), &err));
  EXPECT_EQ(fs.Contents("/ra/RA1.LOG"), "new");
  EXPECT_EQ(fs.Contents("/ra/RA1-1.OLD"), "old+late");
  EXPECT_FALSE(fs.HardLink(HostPath("/ra/RA1.LOG"), HostPath("/ra/RA1-1.OLD"), &err));
  EXPECT_EQ(err, "File exists");
  ASSERT_TRUE(fs.Remove(HostPath("/ra/RA1-1.OLD"), &err));
  char block[16];
  // 8 is "old" (3) plus "+late" (5): a read asking for 16 bytes gives what the file has.
  EXPECT_EQ(reader->ReadAt(0, block, sizeof block, &err), 8);  // still open: still there
  EXPECT_EQ(fs.Contents("/ra/RA1.LOG"), "new");
}

TEST(MemoryFileSystem, FilesDirectoriesAndLinks) {
  MemoryFileSystem fs;
  fs.AddFile("/a/b/file", "hello");
  // A relative target starts from the directory holding the link, so this one leads to /a/b/file.
  fs.AddSymlink("/a/link", "b/file");
  fs.AddSymlink("/dirlink", "/a/b");
  fs.AddSymlink("/a/dangling", "nowhere");
  std::string err, contents;
  HostPath real;

  ASSERT_TRUE(ReadWholeFile(&fs, HostPath("/a/link"), &contents, &err));
  EXPECT_EQ(contents, "hello");
  // The link is followed before ".." applies: /dirlink is /a/b, its parent is /a, and b/file is
  // found there. Cancelling "dirlink/.." as text would give /b/file, which does not exist.
  ASSERT_TRUE(ReadWholeFile(&fs, HostPath("/dirlink/../b/./file"), &contents, &err));
  ASSERT_TRUE(fs.RealPath(HostPath("/dirlink/file"), &real, &err));
  EXPECT_EQ(real.text, "/a/b/file");

  FileInfo info;
  // is_symlink describes the name itself, the other fields what it leads to: the size is the 5
  // bytes of "hello", not the 6 of the target text "b/file".
  ASSERT_TRUE(fs.Stat(HostPath("/a/link"), &info, &err));
  EXPECT_TRUE(info.exists && info.is_symlink && !info.is_directory);
  EXPECT_EQ(info.size, 5u);
  // A missing target is an answer, not an error: Stat returns true and clears exists. The same
  // holds below for a path that runs through a regular file, where Create fails instead.
  ASSERT_TRUE(fs.Stat(HostPath("/a/dangling"), &info, &err));
  EXPECT_TRUE(!info.exists && info.is_symlink);
  ASSERT_TRUE(fs.Stat(HostPath("/a/b/file/under"), &info, &err));
  EXPECT_FALSE(info.exists);

  ASSERT_TRUE(fs.ChangeDirectory(HostPath("/dirlink"), &err));
  // The current directory is kept resolved, not as the link it was entered by, and the relative
  // "file" below is looked up from it.
  EXPECT_EQ(fs.CurrentDirectory().text, "/a/b");
  ASSERT_TRUE(ReadWholeFile(&fs, HostPath("file"), &contents, &err));

  std::vector<std::string> names;
  ASSERT_TRUE(fs.ListDirectory(HostPath("/a"), &names, &err));
  // Names come sorted, without "." and "..", and only from this level; the dangling link is still
  // an entry.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "dangling", "link"}));

  EXPECT_FALSE(fs.OpenRead(HostPath("/a/b"), &err));
  EXPECT_EQ(err, "Is a directory");
  EXPECT_FALSE(fs.OpenRead(HostPath("/a/missing"), &err));
  EXPECT_EQ(err, "No such file or directory");
  EXPECT_FALSE(fs.Create(HostPath("/a/b/file/x"), &err));
  EXPECT_EQ(err, "Not a directory");

  // A link is removed, not what it names.
  ASSERT_TRUE(fs.Remove(HostPath("/a/link"), &err));
  EXPECT_TRUE(fs.Exists("/a/b/file"));
  // /dirlink and /a/dangling still exist here, but only regular files are listed.
  EXPECT_EQ(fs.AllFiles(), (std::vector<std::string>{"/a/b/file"}));
}

TEST(MemoryFileSystem, WritesRenamesAndTimes) {
  MemoryFileSystem fs;
  fs.AddFile("/d/log", "old");
  std::string err;
  FileInfo before, after;
  ASSERT_TRUE(fs.Stat(HostPath("/d/log"), &before, &err));

  std::unique_ptr<OutputFile> append = fs.OpenAppend(HostPath("/d/log"), &err);
  ASSERT_TRUE(append && append->Write("+more", &err) && append->Close(&err));
  EXPECT_FALSE(append->Write("x", &err));
  EXPECT_EQ(fs.Contents("/d/log"), "old+more");
  ASSERT_TRUE(fs.Stat(HostPath("/d/log"), &after, &err));
  // Strictly later, though the calls follow each other at once: a write has to move the time by
  // itself.
  EXPECT_GT(after.mtime_ns, before.mtime_ns);
  fs.Touch("/d/log");
  // before now takes the newest time, so the comparison below runs the other way round.
  ASSERT_TRUE(fs.Stat(HostPath("/d/log"), &before, &err));
  EXPECT_GT(before.mtime_ns, after.mtime_ns);

  ASSERT_TRUE(WriteFile(&fs, "/d/log.tmp", "new", &err));
  ASSERT_TRUE(WriteFile(&fs, "/d/log.tmp", "newer", &err));  // Create empties
  ASSERT_TRUE(fs.Rename(HostPath("/d/log.tmp"), HostPath("/d/log"), &err));
  EXPECT_EQ(fs.Contents("/d/log"), "newer");
  EXPECT_FALSE(fs.Exists("/d/log.tmp"));

  fs.AddFile("/d/sub/x", "x");
  // Moving a directory takes its contents along: /d/sub/x becomes /e/x.
  ASSERT_TRUE(fs.Rename(HostPath("/d/sub"), HostPath("/e"), &err));
  EXPECT_EQ(fs.Contents("/e/x"), "x");
  // A directory cannot move to a place inside itself.
  EXPECT_FALSE(fs.Rename(HostPath("/e"), HostPath("/e/inner"), &err));
  EXPECT_FALSE(fs.Rename(HostPath("/d/missing"), HostPath("/d/x"), &err));
  EXPECT_EQ(err, "No such file or directory");
  // The three are "+more", "new" and "newer". The refused write after Close, the AddFile calls and
  // the renames do not count.
  EXPECT_EQ(fs.writes(), 3);
}

TEST(MemoryFileSystem, Failures) {
  MemoryFileSystem fs;
  fs.AddFile("/ro/keep", "k");
  fs.AddFile("/secret", "s");
  fs.MakeReadOnlyDirectory("/ro");
  fs.MakeUnreadable("/secret");
  std::string err;

  EXPECT_FALSE(fs.OpenRead(HostPath("/secret"), &err));
  EXPECT_EQ(err, "Permission denied");
  EXPECT_FALSE(fs.Create(HostPath("/ro/new"), &err));
  EXPECT_EQ(err, "Permission denied");
  // Removing a file or moving it out changes the directory's entries, so both are refused, while
  // rewriting the file below touches only its own bytes.
  EXPECT_FALSE(fs.Remove(HostPath("/ro/keep"), &err));
  EXPECT_FALSE(fs.Rename(HostPath("/ro/keep"), HostPath("/keep"), &err));
  EXPECT_TRUE(WriteFile(&fs, "/ro/keep", "rewritten", &err));  // an existing file stays writable

  // Every point of failure in turn: writes 0, 1, 2 of three.
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    // A fresh file system each round, so its writes count from 0 again.
    MemoryFileSystem disk;
    disk.FailWritesFrom(n);
    std::unique_ptr<OutputFile> out = disk.Create(HostPath("/f"), &err);
    // Creating the file is not a write: it succeeds even when n is 0.
    ASSERT_TRUE(out);
    std::string written;
    bool all = true;
    for (const char* part : {"a", "b", "c"}) {
      if (!out->Write(part, &err)) {
        all = false;
        EXPECT_EQ(err, "No space left on device");
        break;
      }
      written += part;
    }
    EXPECT_FALSE(all);
    // The failed write leaves nothing behind. With n = 1, "a" is stored, "b" fails, and the file
    // holds just "a".
    EXPECT_EQ(disk.Contents("/f"), written);
    EXPECT_EQ(written.size(), static_cast<size_t>(n));
  }

  // A read fails where it reaches the failing place, after the bytes before it.
  for (uint64_t at : {0, 3}) {
    SCOPED_TRACE(at);
    MemoryFileSystem disk;
    disk.AddFile("/log", "abcdef");
    disk.FailReadsFrom("/log", at);
    std::unique_ptr<InputFile> in = disk.OpenRead(HostPath("/log"), &err);
    ASSERT_TRUE(in);
    // Larger than the 6-byte file, so a single request can span the failing place.
    char buffer[16];
    std::string read;
    int64_t got = 0;
    while ((got = in->Read(buffer, sizeof buffer, &err)) > 0) read.append(buffer, got);
    // -1 is a failure, where 0 would be the end of the file. For at = 3 the loop first gathers
    // "abc"; for at = 0 it gathers nothing.
    EXPECT_EQ(got, -1);
    EXPECT_EQ(err, "Input/output error");
    EXPECT_EQ(read, std::string("abcdef").substr(0, at));
  }

  bool elsewhere = false;
  fs.AddDirectory("/board");
  EXPECT_TRUE(fs.LockDirectory(HostPath("/board"), &elsewhere, &err));
  fs.AddDirectory("/other");
  fs.LockElsewhere("/other");
  EXPECT_FALSE(fs.LockDirectory(HostPath("/other"), &elsewhere, &err));
  // The flag tells a lock held elsewhere from other reasons for the refusal.
  EXPECT_TRUE(elsewhere);
}

}  // namespace

TEST(MemoryFileSystem, FailuresOnDemand) {
  MemoryFileSystem fs;
  fs.AddFile("/a", "bytes");
  fs.AddFile("/b", "more");
  fs.FailReadsOf("/a");
  std::string err, contents;
  EXPECT_FALSE(ReadWholeFile(&fs, HostPath("/a"), &contents, &err));
  EXPECT_EQ(err, "Input/output error");
  // The failure belongs to one path; /b still reads.
  ASSERT_TRUE(ReadWholeFile(&fs, HostPath("/b"), &contents, &err));
  EXPECT_EQ(contents, "more");

  // The n-th call of its kind fails, and every one after it.
  fs.FailSyncsFrom(1);
  std::unique_ptr<OutputFile> out = fs.Create(HostPath("/c"), &err);
  ASSERT_TRUE(out);
  // Calls count from 0, so with 1 the first Sync passes and the second fails.
  EXPECT_TRUE(out->Sync(&err));
  EXPECT_FALSE(out->Sync(&err));
  EXPECT_EQ(err, "Input/output error");
  fs.FailRenamesFrom(1);
  EXPECT_TRUE(fs.Rename(HostPath("/b"), HostPath("/d"), &err));
  EXPECT_FALSE(fs.Rename(HostPath("/d"), HostPath("/e"), &err));
  EXPECT_EQ(err, "Permission denied");
  // A failed rename leaves the source under its old name.
  EXPECT_TRUE(fs.Exists("/d"));
}
