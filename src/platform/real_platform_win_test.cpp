// The Windows twins of the host services, on the real file system under Windows or Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/dos_file_system.h"
#include "platform/real_platform.h"
#include "platform/windows_platform.h"

namespace {

// A host path's text (UTF-8) as UTF-16 and back, through the standard library: a
// reckoning of its own, to hold the file layer's against.
std::wstring Wide(const std::string& host_text) {
  return std::filesystem::path(
             std::u8string(reinterpret_cast<const char8_t*>(host_text.data()), host_text.size()))
      .wstring();
}
std::string Utf8(const std::wstring& wide) {
  const std::u8string text = std::filesystem::path(wide).u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// An environment of given values, for DosFileSystem over the real host.
struct GivenEnvironment : Environment {
  std::optional<std::string> Get(const std::string& name) const override {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  std::vector<std::string> All() const override { return {}; }
  std::map<std::string, std::string> values;
};

// A new directory under the system's temporary directory, removed with what it holds.
struct TempDir : testing::Test {
  TempDir() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int n = 0;; ++n) {
      std::filesystem::path candidate =
          base /
          ("platform_win_test_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(n));
      if (CreateDirectoryW(candidate.c_str(), nullptr)) {
        dir = Utf8(candidate.wstring());
        break;
      }
    }
  }
  ~TempDir() override {
    std::error_code ignored;
    std::filesystem::remove_all(Wide(dir), ignored);
  }
  bool Write(const std::string& path, std::string_view bytes) {
    std::string err;
    std::unique_ptr<OutputFile> out = fs.Create(HostPath(path), &err);
    return out && out->Write(bytes, &err) && out->Sync(&err) && out->Close(&err);
  }
  std::string Read(const std::string& path) {
    std::string contents, err;
    ReadWholeFile(&fs, HostPath(path), &contents, &err);
    return contents;
  }
  RealFileSystem fs;
  std::string dir;
};

TEST_F(TempDir, BinaryFilesAndErrorTexts) {
  // No text mode anywhere: LF stays LF, and byte 26 does not end the file.
  const std::string bytes("line\nnext\r\n\x1a after\x00 end", 24);
  const std::string path = dir + "\\RA1.LOG";
  ASSERT_TRUE(Write(path, bytes));
  EXPECT_EQ(Read(path), bytes);
  std::string err;
  std::unique_ptr<OutputFile> more = fs.OpenAppend(HostPath(path), &err);
  ASSERT_TRUE(more && more->Write("+", &err) && more->Close(&err)) << err;
  EXPECT_EQ(Read(path), bytes + "+");

  FileInfo info;
  ASSERT_TRUE(fs.Stat(HostPath(path), &info, &err));
  EXPECT_TRUE(info.exists && !info.is_directory && !info.is_symlink);
  EXPECT_EQ(info.size, bytes.size() + 1);
  EXPECT_GT(info.mtime_ns, int64_t{1500000000} * 1000000000);
  ASSERT_TRUE(fs.Stat(HostPath(dir + "\\missing"), &info, &err));
  EXPECT_FALSE(info.exists);
  ASSERT_TRUE(fs.Stat(HostPath(dir), &info, &err));
  EXPECT_TRUE(info.exists && info.is_directory);

  // The system's texts, without a final period.
  EXPECT_EQ(fs.OpenRead(HostPath(dir + "\\missing"), &err), nullptr);
  EXPECT_EQ(err, ErrorText(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(err.empty());
  EXPECT_NE(err.back(), '.');
  EXPECT_EQ(fs.OpenRead(HostPath(dir), &err), nullptr);
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(fs.Create(HostPath(dir + "\\no\\such\\dir\\x"), &err), nullptr);
  EXPECT_EQ(err, ErrorText(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(fs.Remove(HostPath(path), &err)) << err;
  EXPECT_FALSE(fs.Remove(HostPath(path), &err));
}

// The old log's second name, which keeps it through the replace: one file under both
// names until one is replaced or removed; a name that exists is never taken.
TEST_F(TempDir, HardLinkKeepsAFileThroughItsReplace) {
  std::string err;
  const std::string log = dir + "/RA1.LOG", kept = dir + "/RA1-1.OLD", copy = dir + "/RA1-1.TMP";
  ASSERT_TRUE(Write(log, "old"));
  ASSERT_TRUE(fs.HardLink(HostPath(log), HostPath(kept), &err)) << err;
  std::unique_ptr<OutputFile> node = fs.OpenAppend(HostPath(log), &err);
  ASSERT_TRUE(node && node->Write("+late", &err) && node->Close(&err));
  EXPECT_EQ(Read(kept), "old+late");
  ASSERT_TRUE(Write(copy, "new"));
  ASSERT_TRUE(fs.Rename(HostPath(copy), HostPath(log), &err)) << err;
  EXPECT_EQ(Read(log), "new");
  EXPECT_EQ(Read(kept), "old+late");
  EXPECT_FALSE(fs.HardLink(HostPath(log), HostPath(kept), &err));
  EXPECT_NE(err, kNoHardLinks);
  ASSERT_TRUE(fs.Remove(HostPath(kept), &err));
  EXPECT_EQ(Read(log), "new");
}

TEST_F(TempDir, ReplacementOfALog) {
  const std::string log = dir + "\\RA1.LOG", copy = dir + "\\RA1.TMP";
  ASSERT_TRUE(Write(log, "old lines\r\n"));
  ASSERT_TRUE(Write(copy, "trimmed\r\n"));
  std::string err;
  EXPECT_TRUE(fs.CopyOwnerAndMode(HostPath(log), HostPath(copy), &err)) << err;
  EXPECT_TRUE(fs.Rename(HostPath(copy), HostPath(log), &err)) << err;
  EXPECT_EQ(Read(log), "trimmed\r\n");
  EXPECT_TRUE(fs.SyncDirectory(HostPath(dir), &err));

  // A node that holds its log without delete sharing: refused after a few tries, and
  // the log left as it was.
  ASSERT_TRUE(Write(copy, "second\r\n"));
  HANDLE held = CreateFileW(Wide(log).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(fs.Rename(HostPath(copy), HostPath(log), &err));
  EXPECT_FALSE(err.empty());
  // Nor does it get a second name, which could not be removed while it is held.
  EXPECT_FALSE(fs.HardLink(HostPath(log), HostPath(log + ".OLD"), &err));
  EXPECT_FALSE(std::filesystem::exists(log + ".OLD"));
  CloseHandle(held);
  EXPECT_EQ(Read(log), "trimmed\r\n");

  // A read-only log is refused and stays read-only; Stat tells it is.
  FileInfo info;
  ASSERT_TRUE(fs.Stat(HostPath(log), &info, &err)) << err;
  EXPECT_FALSE(info.read_only);
  ASSERT_TRUE(SetFileAttributesW(Wide(log).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(fs.Stat(HostPath(log), &info, &err)) << err;
  EXPECT_TRUE(info.read_only);
  EXPECT_FALSE(fs.Rename(HostPath(copy), HostPath(log), &err));
  EXPECT_EQ(err, ErrorText(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(GetFileAttributesW(Wide(log).c_str()) & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW(Wide(log).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Read(log), "trimmed\r\n");
}

// Windows 10 and later replace a file its readers hold open with delete sharing; where
// the system can't (older ones, and Wine), the rename lets go of this process's handles
// first. Either way our reader still reads the old file, with what a node appended to it
// after we read it, and our lock on the log does not keep it from being replaced.
TEST_F(TempDir, ReplacementUnderAnOpenReaderAndLock) {
  const std::string log = dir + "\\RA1.LOG", copy = dir + "\\RA1.TMP";
  ASSERT_TRUE(Write(log, "old lines\r\n"));
  ASSERT_TRUE(Write(copy, "trimmed\r\n"));
  std::string err;
  bool held_elsewhere = true;
  std::unique_ptr<FileLock> lock = fs.LockFile(HostPath(log), 0, &held_elsewhere, &err);
  ASSERT_NE(lock, nullptr) << err;
  std::unique_ptr<InputFile> reading = fs.OpenRead(HostPath(log), &err);
  ASSERT_NE(reading, nullptr) << err;
  char buffer[64];
  ASSERT_EQ(reading->Read(buffer, sizeof buffer, &err), 11);
  ASSERT_EQ(reading->Read(buffer, sizeof buffer, &err), 0);
  // A node appends a line, as a board does: open, write, close.
  std::unique_ptr<OutputFile> node = fs.OpenAppend(HostPath(log), &err);
  ASSERT_TRUE(node && node->Write("late\r\n", &err) && node->Close(&err)) << err;

  ASSERT_TRUE(fs.Rename(HostPath(copy), HostPath(log), &err)) << err;
  EXPECT_EQ(Read(log), "trimmed\r\n");
  EXPECT_EQ(reading->ReadAt(11, buffer, sizeof buffer, &err), 6) << err;
  EXPECT_EQ(std::string(buffer, 6), "late\r\n");
  EXPECT_EQ(reading->ReadAt(17, buffer, sizeof buffer, &err), 0);
  lock.reset();
  reading.reset();
  EXPECT_NE(fs.LockFile(HostPath(log), 0, &held_elsewhere, &err), nullptr) << err;
}

// Whether the system replaces a file that another handle holds open with delete sharing
// (Windows 10 and later do, by the rename by handle); where it can't, a rename over a
// file of ours lets go of our handles first.
bool ReplacesOpenFiles(TempDir* temp) {
  const std::string from = temp->dir + "\\probe.new", to = temp->dir + "\\probe.old";
  if (!temp->Write(from, "new") || !temp->Write(to, "old")) return false;
  HANDLE held = CreateFileW(Wide(to).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  std::string err;
  const bool replaced = temp->fs.Rename(HostPath(from), HostPath(to), &err);
  CloseHandle(held);
  temp->fs.Remove(HostPath(to), &err);
  temp->fs.Remove(HostPath(from), &err);
  return replaced;
}

// A reader let go of for a replace keeps only what lies past the furthest of its reads,
// ReadAt's as Read's: the pass's workers read a log with ReadAt alone, and a log of
// hundreds of megabytes must not be copied whole into memory as it is replaced.
TEST_F(TempDir, ALetGoReaderKeepsOnlyWhatNoReadReached) {
  if (ReplacesOpenFiles(this)) GTEST_SKIP() << "this system replaces open files";
  const std::string log = dir + "\\RA1.LOG", copy = dir + "\\RA1.TMP";
  std::string lines;
  for (int n = 0; n < 4000; ++n) lines += "line " + std::to_string(n) + "\r\n";
  ASSERT_TRUE(Write(log, lines));
  ASSERT_TRUE(Write(copy, "trimmed\r\n"));
  std::string err;
  std::unique_ptr<InputFile> reading = fs.OpenRead(HostPath(log), &err);
  ASSERT_NE(reading, nullptr) << err;
  // Two workers' pieces, the later one first; then the end of the file, where nothing is.
  std::string buffer(lines.size(), '\0');
  const size_t half = lines.size() / 2;
  ASSERT_EQ(reading->ReadAt(half, buffer.data(), lines.size() - half, &err),
            static_cast<int64_t>(lines.size() - half))
      << err;
  ASSERT_EQ(reading->ReadAt(0, buffer.data(), half, &err), static_cast<int64_t>(half)) << err;
  ASSERT_EQ(reading->ReadAt(lines.size() + 100, buffer.data(), 10, &err), 0) << err;
  std::unique_ptr<OutputFile> node = fs.OpenAppend(HostPath(log), &err);
  ASSERT_TRUE(node && node->Write("late\r\n", &err) && node->Close(&err)) << err;

  ASSERT_TRUE(fs.Rename(HostPath(copy), HostPath(log), &err)) << err;
  EXPECT_EQ(Read(log), "trimmed\r\n");
  // What a node appended is there; what the reads had reached, read already, is not.
  EXPECT_EQ(reading->ReadAt(lines.size(), buffer.data(), buffer.size(), &err), 6) << err;
  EXPECT_EQ(buffer.substr(0, 6), "late\r\n");
  for (const uint64_t offset : {uint64_t{0}, uint64_t{half}, uint64_t{lines.size() - 1}}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(reading->ReadAt(offset, buffer.data(), 1, &err), -1);
    EXPECT_EQ(err, "the file was replaced before this part was read");
  }
}

TEST_F(TempDir, TemporariesLocksAndOddNames) {
  std::string err;
  HostPath first_path, second_path;
  std::unique_ptr<OutputFile> a =
      fs.CreateTemporary(HostPath(dir + "\\RA1-"), ".TMP", &first_path, &err);
  std::unique_ptr<OutputFile> b =
      fs.CreateTemporary(HostPath(dir + "\\RA1-"), ".TMP", &second_path, &err);
  ASSERT_TRUE(a && b) << err;
  const std::string first = first_path.text, second = second_path.text;
  EXPECT_NE(first, second);
  EXPECT_TRUE(IsTemporaryName(first.substr(dir.size() + 1), "RA1-", ".TMP")) << first;
  ASSERT_TRUE(a->Write("x", &err) && a->Close(&err) && b->Close(&err)) << err;

  // A lock belongs to a handle: a second one waits, then says the file is held; the
  // board's own appends go on meanwhile.
  const std::string log = dir + "\\RA2.LOG";
  ASSERT_TRUE(Write(log, "line\r\n"));
  bool held_elsewhere = true;
  std::unique_ptr<FileLock> lock = fs.LockFile(HostPath(log), 0, &held_elsewhere, &err);
  ASSERT_NE(lock, nullptr) << err;
  EXPECT_FALSE(held_elsewhere);
  EXPECT_EQ(fs.LockFile(HostPath(log), 60, &held_elsewhere, &err), nullptr);
  EXPECT_TRUE(held_elsewhere);
  std::unique_ptr<OutputFile> node = fs.OpenAppend(HostPath(log), &err);
  ASSERT_TRUE(node && node->Write("more\r\n", &err) && node->Close(&err)) << err;
  EXPECT_EQ(Read(log), "line\r\nmore\r\n");
  lock.reset();
  EXPECT_NE(fs.LockFile(HostPath(log), 0, &held_elsewhere, &err), nullptr) << err;

  // Directories and devices are there but are no regular files; none is opened.
  FileInfo info;
  ASSERT_TRUE(fs.Stat(HostPath(log), &info, &err));
  EXPECT_TRUE(info.exists && info.is_regular);
  ASSERT_TRUE(fs.Stat(HostPath(dir), &info, &err));
  EXPECT_TRUE(info.exists && !info.is_regular);
  for (const std::string& device : {dir + "\\NUL", dir + "\\com1.log", std::string("CON")}) {
    ASSERT_TRUE(fs.Stat(HostPath(device), &info, &err)) << device;
    EXPECT_TRUE(info.exists && !info.is_regular) << device;
    EXPECT_EQ(fs.OpenRead(HostPath(device), &err), nullptr);
    EXPECT_EQ(err, kNotRegularFile);
    EXPECT_EQ(fs.Create(HostPath(device), &err), nullptr);
    EXPECT_EQ(err, kNotRegularFile);
    EXPECT_EQ(fs.LockFile(HostPath(device), 0, &held_elsewhere, &err), nullptr);
    EXPECT_FALSE(held_elsewhere);
  }
  EXPECT_EQ(fs.LockFile(HostPath(dir), 0, &held_elsewhere, &err), nullptr);
  EXPECT_FALSE(held_elsewhere);
}

TEST_F(TempDir, RunLockHeldByAnotherHandle) {
  std::string err;
  bool held_elsewhere = true;
  ASSERT_TRUE(fs.LockDirectory(HostPath(dir), &held_elsewhere, &err)) << err;
  EXPECT_FALSE(held_elsewhere);
  // Byte-range locks belong to a handle: a second one is another run.
  EXPECT_FALSE(fs.LockDirectory(HostPath(dir), &held_elsewhere, &err));
  EXPECT_TRUE(held_elsewhere);
  // The lock is far beyond the end of the file: its first bytes stay writable.
  HANDLE other = CreateFileW(Wide(dir + "\\logtaly.lck").c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(other, "x", 1, &written, nullptr));
  CloseHandle(other);
}

TEST_F(TempDir, DosNamesAreCp437) {
  GivenEnvironment env;
  env.values["LOGTALY_DRIVE_C"] = dir;
  DosFileSystem files(&fs, &env);
  // "\x81" is u with diaeresis in CP437: the Windows name holds U+00FC.
  const std::string name = "M\x81NZE.TXT";
  std::string err;
  std::unique_ptr<OutputFile> out = files.Create("C:\\" + name, &err);
  ASSERT_TRUE(out && out->Close(&err)) << err;
  EXPECT_NE(GetFileAttributesW((Wide(dir) + L"\\M\u00fcNZE.TXT").c_str()), INVALID_FILE_ATTRIBUTES);
  FileInfo info;
  ASSERT_TRUE(files.Stat("c:\\m\x81nze.txt", &info, &err)) << err;
  EXPECT_TRUE(info.exists);
  std::vector<std::string> names;
  ASSERT_TRUE(files.ListDirectory("C:\\", &names, &err)) << err;
  EXPECT_EQ(names, std::vector<std::string>{name});
  // A name CP437 lacks reads as "?" to the board, which opens nothing; the host's own
  // listing gives it as Windows does.
  HANDLE other = CreateFileW((Wide(dir) + L"\\\u0100.TXT").c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_NEW, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  CloseHandle(other);
  ASSERT_TRUE(files.ListDirectory("C:\\", &names, &err));
  EXPECT_NE(std::find(names.begin(), names.end(), "?.TXT"), names.end());
  ASSERT_TRUE(fs.ListDirectory(HostPath(dir), &names, &err));
  EXPECT_NE(std::find(names.begin(), names.end(), Utf8(L"\u0100.TXT")), names.end());
}

// A board under a directory whose name CP437 lacks runs as under any other: host paths
// (the start directory, LOGTALY_DRIVE_X, what Windows gives back) keep Windows' names,
// and only the DOS names go through CP437.
TEST_F(TempDir, HostNamesOutsideCp437) {
  const std::string drive = dir + "\\" + Utf8(L"\u0411\u043e\u0440\u0434");  // Bord, in Cyrillic
  const std::string board = drive + "\\RA";
  ASSERT_TRUE(CreateDirectoryW(Wide(drive).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Wide(board).c_str(), nullptr));
  ASSERT_TRUE(Write(board + "\\RA1.LOG", "old\r\n"));
  std::string err;
  std::vector<std::string> names;
  ASSERT_TRUE(fs.ListDirectory(HostPath(dir), &names, &err)) << err;
  EXPECT_EQ(names, std::vector<std::string>{drive.substr(dir.size() + 1)});

  // The host's own operations on such paths.
  HostPath made;
  std::unique_ptr<OutputFile> copy =
      fs.CreateTemporary(HostPath(board + "\\RA1-"), ".TMP", &made, &err);
  ASSERT_TRUE(copy && copy->Write("new\r\n", &err) && copy->Close(&err)) << err;
  bool held_elsewhere = true;
  std::unique_ptr<FileLock> lock =
      fs.LockFile(HostPath(board + "\\RA1.LOG"), 0, &held_elsewhere, &err);
  ASSERT_NE(lock, nullptr) << err;
  EXPECT_TRUE(fs.CopyOwnerAndMode(HostPath(board + "\\RA1.LOG"), made, &err)) << err;
  ASSERT_TRUE(fs.Rename(made, HostPath(board + "\\RA1.LOG"), &err)) << err;
  lock.reset();
  EXPECT_EQ(Read(board + "\\RA1.LOG"), "new\r\n");

  // Started in the board's directory: the start directory names it, and DOS names
  // resolve from it and from the drive the environment maps there.
  const HostPath start = fs.CurrentDirectory();
  ASSERT_TRUE(fs.ChangeDirectory(HostPath(board), &err)) << err;
  const HostPath here = fs.CurrentDirectory();
  HostPath real_here, real_board;
  EXPECT_TRUE(fs.RealPath(here, &real_here, &err)) << err;
  EXPECT_TRUE(fs.RealPath(HostPath(board), &real_board, &err)) << err;
  EXPECT_EQ(real_here, real_board);
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOGTALY_DRIVE_C", Wide(drive).c_str()));
  RealEnvironment env;
  DosFileSystem files(&fs, &env);
  for (const std::string& name : {std::string("C:\\ra\\ra1.log"), std::string("RA1.LOG")}) {
    SCOPED_TRACE(name);
    std::string contents;
    EXPECT_TRUE(ReadWholeFile(&files, name, &contents, &err)) << err;
    EXPECT_EQ(contents, "new\r\n");
    HostPath real;
    ASSERT_TRUE(files.RealPath(name, &real, &err)) << err;
    EXPECT_EQ(real.text, real_board.text + "\\RA1.LOG");
  }
  SetEnvironmentVariableW(L"LOGTALY_DRIVE_C", nullptr);
  EXPECT_TRUE(fs.ChangeDirectory(start, &err)) << err;
}

TEST_F(TempDir, PathsAsWindowsGivesThem) {
  std::string err;
  HostPath real;
  ASSERT_TRUE(Write(dir + "\\cfg", "x"));
  ASSERT_TRUE(fs.RealPath(HostPath(dir + "/./cfg"), &real, &err)) << err;
  EXPECT_EQ(real.text.substr(1, 2), ":\\");
  EXPECT_EQ(real.text.substr(real.text.size() - 4), "\\cfg");
  const HostPath start = fs.CurrentDirectory();
  ASSERT_TRUE(fs.ChangeDirectory(HostPath(dir), &err)) << err;
  HostPath here;
  ASSERT_TRUE(fs.RealPath(fs.CurrentDirectory(), &here, &err));
  EXPECT_EQ(real.text, here.text + "\\cfg");
  EXPECT_TRUE(fs.ChangeDirectory(start, &err));
}

TEST(RealEnvironment, BlockAndRealDrives) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"PLATFORM_TEST_VAR", L"a=b"));
  RealEnvironment env;
  EXPECT_EQ(env.Get("PLATFORM_TEST_VAR"), "a=b");
  std::vector<std::string> all = env.All();
  EXPECT_NE(std::find(all.begin(), all.end(), "PLATFORM_TEST_VAR=a=b"), all.end());
  SetEnvironmentVariableW(L"PLATFORM_TEST_VAR", nullptr);
  EXPECT_EQ(env.Get("PLATFORM_TEST_VAR"), std::nullopt);

  // Without LOGTALY_DRIVE_C, C: is the real drive; with it, the mapped directory.
  SetEnvironmentVariableW(L"LOGTALY_DRIVE_C", nullptr);
  EXPECT_EQ(env.Get("LOGTALY_DRIVE_C"), "C:/");
  RealFileSystem host;
  DosFileSystem files(&host, &env);
  HostPath resolved;
  std::string err;
  ASSERT_TRUE(files.Resolve("C:\\windows", &resolved, &err)) << err;
  EXPECT_EQ(resolved.text.substr(0, 3), "C:/");
  EXPECT_EQ(env.GetHostPath("LOGTALY_DRIVE_C"), HostPath("C:/"));
  SetEnvironmentVariableW(L"LOGTALY_DRIVE_C", L"Z:\\boards\\c");
  EXPECT_EQ(env.Get("LOGTALY_DRIVE_C"), "Z:\\boards\\c");
  SetEnvironmentVariableW(L"LOGTALY_DRIVE_C", nullptr);
  EXPECT_EQ(env.Get("LOGTALY_DRIVE_Q_"), std::nullopt);
  EXPECT_EQ(env.GetHostPath("LOGTALY_DRIVE_Q_"), std::nullopt);

  // A text is CP437, as the board reads it ("\x81" is U+00FC); a host path keeps
  // every character.
  ASSERT_TRUE(SetEnvironmentVariableW(L"PLATFORM_TEST_VAR", L"C:\\M\u00fcNZE\\\u0411"));
  EXPECT_EQ(env.Get("PLATFORM_TEST_VAR"), "C:\\M\x81NZE\\?");
  all = env.All();
  EXPECT_NE(std::find(all.begin(), all.end(), "PLATFORM_TEST_VAR=C:\\M\x81NZE\\?"), all.end());
  EXPECT_EQ(env.GetHostPath("PLATFORM_TEST_VAR"), HostPath(Utf8(L"C:\\M\u00fcNZE\\\u0411")));
  SetEnvironmentVariableW(L"PLATFORM_TEST_VAR", nullptr);
}

TEST(HostText, EveryWindowsNameComesBackAsItWas) {
  // Lone surrogates too, which Windows allows in names and UTF-8 proper has no bytes for.
  const std::wstring names[] = {L"C:\\RA\\RA1.LOG",
                                L"\u0411\u043e\u0440\u0434",
                                L"M\u00fcNZE\u20ac",
                                L"\U0001F600.TXT",
                                L"a\xD800"
                                L"b",
                                L"\xDC00",
                                L"\xD83D",
                                L"x\xDC00\xD800y"};
  for (const std::wstring& name : names) {
    const std::string text = HostText(name);
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(WidePath(text), name);
    // What the standard library makes of a name with no lone surrogate.
    bool lone = false;
    for (size_t i = 0; i < name.size(); ++i) {
      const bool high = name[i] >= 0xD800 && name[i] < 0xDC00;
      const bool low = name[i] >= 0xDC00 && name[i] < 0xE000;
      if (high && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
        ++i;
      } else if (high || low) {
        lone = true;
      }
    }
    if (!lone) {
      EXPECT_EQ(text, Utf8(name));
    }
  }
  // Bytes no Windows name gives, one replacement character each.
  EXPECT_EQ(WidePath(std::string("a\xff\xc3", 3)), L"a\xFFFD\xFFFD");
  EXPECT_EQ(WidePath(std::string("\xc0\x80", 2)), L"\xFFFD\xFFFD");
}

TEST(RealClock, TheLocalTimeToTheSecond) {
  SYSTEMTIME before;
  GetLocalTime(&before);
  LocalTime now = RealClock().Now();
  EXPECT_EQ(now.year, before.wYear);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.second, 59);
  // Rounded: at most one second past the moment before.
  int seconds = now.hour * 3600 + now.minute * 60 + now.second;
  int then = before.wHour * 3600 + before.wMinute * 60 + before.wSecond;
  EXPECT_TRUE(seconds - then == 0 || seconds - then == 1 || seconds == 0) << seconds - then;
}

}  // namespace
