// DOS path texts resolved onto a host file system: drive mapping and names without case.
#include "platform/dos_file_system.h"

namespace {

// Both separators split a path, so "C:/A\B" and "C:\A\B" give the same names.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Bytes above 127 pass unchanged, so names differing only in the case of an accented letter stay
// different.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names equal when letters a to z are compared without case.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The drive letter of a path text (capital), or 0 when it names none.
char DriveOf(const std::string& dos_path) {
  // The length test keeps index 1 in range. With "1:\X" the result is 0, and Resolve then takes
  // "1:" as an ordinary name.
  if (dos_path.size() < 2 || dos_path[1] != ':') return 0;
  char c = dos_path[0];
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c;
  return 0;
}

std::string DriveVariable(char drive) { return std::string("LOGTALY_DRIVE_") + drive; }

// The error of every operation on a path of an unmapped drive: "drive X: is not mapped".
bool Unmapped(const std::string& dos_path, std::string* err) {
  // Always returns false, so a caller can return the call itself. UnmappedDriveHint recognises
  // this error by its exact wording, so the two texts must change together.
  char drive = DriveOf(dos_path);
  if (err) *err = std::string("drive ") + (drive ? drive : '?') + ": is not mapped";
  return false;
}

}  // namespace

bool IsAbsoluteHostPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return true;
#ifdef _WIN32
  if (!path.empty() && path[0] == '\\') return true;
  if (DriveOf(path)) return true;
#endif
  return false;
}

std::string FileDetailLine(FileSystem* fs, const std::string& name, const std::string& reason) {
  HostPath host;
  std::string err;
  if (!fs || !fs->Resolve(name, &host, &err)) return std::string();
  // Resolve gives a relative path for a name without a drive or leading separator; joining it to
  // the current directory shows where the file was really looked for.
  if (!IsAbsoluteHostPath(host.text)) host = fs->CurrentDirectory().Join(host.text);
  return "    " + host.text + ": " + reason;
}

std::string UnmappedDriveHint(const std::string& err) {
  const std::string_view kHead = "drive ", kTail = ": is not mapped";
  const std::string_view text = err;
  // The length is tested first (6 + 1 + 15 = 22 characters), so both substr calls stay in range
  // and exactly one character stands between head and tail.
  if (text.size() != kHead.size() + 1 + kTail.size() || text.substr(0, kHead.size()) != kHead ||
      text.substr(kHead.size() + 1) != kTail)
    return std::string();
  const char drive = text[kHead.size()];
  // The "?" that Unmapped writes when there is no drive letter ends here, since there is no
  // variable to name.
  if (drive < 'A' || drive > 'Z') return std::string();
  return std::string("Drive ") + drive + ": is not mapped: set " + DriveVariable(drive) +
         " to its host directory.";
}

void ShowUnmappedDriveHint(Console* console, const std::string& err) {
  const std::string hint = UnmappedDriveHint(err);
  if (!hint.empty()) console->ErrorLine(hint);
}

// Neither pointer is owned, so both objects must outlive this one. The start directory is taken
// now, before ChangeDirectory can move the current one.
DosFileSystem::DosFileSystem(HostFileSystem* host, const Environment* env)
    : host_(host), env_(env), start_directory_(host->CurrentDirectory()) {}

// Walks the path name by name, looking each up in the directory reached so far: the exact spelling
// first, then a listing compared without case. A missing name is kept as typed, so the path of a
// file yet to be created still resolves. *host_path is set only on success.
bool DosFileSystem::Resolve(const std::string& dos_path, HostPath* host_path,
                            std::string* err) const {
  // `dir` is the host directory reached so far; "" stands for the current directory.
  HostPath dir;
  size_t at = 0;
  if (char drive = DriveOf(dos_path)) {
    std::optional<HostPath> mapped = env_->GetHostPath(DriveVariable(drive));
    // A variable set to nothing counts as unmapped; it would otherwise pass as a relative mapping.
    if (!mapped || mapped->text.empty()) return Unmapped(dos_path, err);
    // A relative mapping keeps naming the same directory whatever the current one is.
    dir = IsAbsoluteHostPath(mapped->text) ? *mapped : start_directory_.Join(mapped->text);
    // Skips the letter and colon. "C:X" and "C:\X" both start at the mapped directory, as no
    // current directory is kept per drive.
    at = 2;
  } else if (!dos_path.empty() && IsSeparator(dos_path[0])) {
    dir = HostPath("/");
  }

  bool matching = true;  // false once a name is missing: nothing below it can exist
  while (at < dos_path.size()) {
    // Repeated and trailing separators yield no empty names: "A\\B\" gives A, then B.
    if (IsSeparator(dos_path[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < dos_path.size() && !IsSeparator(dos_path[end])) ++end;
    std::string name = dos_path.substr(at, end - at);
    at = end;

    HostPath exact = dir.Join(host_->HostNameFor(name));
    // Below a missing name nothing is looked up, and "." and ".." are joined as they stand, never
    // matched against a listing.
    if (!matching || name == "." || name == "..") {
      dir = exact;
      continue;
    }
    FileInfo info;
    std::string stat_err;
    // An exact match wins without a listing. A symlink counts even when exists is false, so a name
    // in another case is not taken in its place.
    if (host_->Stat(exact, &info, &stat_err) && (info.exists || info.is_symlink)) {
      dir = exact;
      continue;
    }
    std::vector<std::string> names;
    const std::string* best = nullptr;
    const HostPath listed = dir.text.empty() ? HostPath(".") : dir;
    if (host_->ListDirectory(listed, &names, &stat_err)) {
      // Of several matches the lowest in byte order wins, whatever order the host lists them in:
      // for "readme", "README" is chosen before "Readme".
      for (const std::string& candidate : names)
        if (SameName(host_->DosNameFor(candidate), name) && (!best || candidate < *best))
          best = &candidate;
    } else {
      // A missing directory holds nothing, but one that is there and can't be listed may
      // hold the name in another case: an error, never a missing name (a run would make
      // a new file beside the old one, or take the file for gone).
      FileInfo dir_info;
      std::string dir_err;
      // A failed Stat is an error too; only a successful one that reports no directory lets the
      // name count as missing.
      if (!host_->Stat(listed, &dir_info, &dir_err) || dir_info.is_directory) {
        if (err) *err = stat_err;
        return false;
      }
    }
    if (best) {
      dir = dir.Join(*best);
    } else {
      dir = exact;
      matching = false;
    }
  }
  *host_path = dir.text.empty() ? HostPath(".") : dir;
  return true;
}

std::unique_ptr<InputFile> DosFileSystem::OpenRead(const std::string& path, std::string* err) {
  HostPath host;
  // The error text of Resolve reaches the caller unchanged, which lets UnmappedDriveHint recognise
  // it.
  if (!Resolve(path, &host, err)) return nullptr;
  return host_->OpenRead(host, err);
}

std::unique_ptr<OutputFile> DosFileSystem::Create(const std::string& path, std::string* err) {
  HostPath host;
  if (!Resolve(path, &host, err)) return nullptr;
  return host_->Create(host, err);
}

std::unique_ptr<OutputFile> DosFileSystem::OpenAppend(const std::string& path, std::string* err) {
  HostPath host;
  if (!Resolve(path, &host, err)) return nullptr;
  return host_->OpenAppend(host, err);
}

std::unique_ptr<OutputFile> DosFileSystem::CreateTemporary(const std::string& prefix,
                                                           const std::string& suffix,
                                                           std::string* path, std::string* err) {
  HostPath host, made;
  if (!Resolve(prefix, &host, err)) return nullptr;
  // A prefix ending in a separator resolves without it: the tag then starts a name.
  if (!prefix.empty() && IsSeparator(prefix.back()) && !host.text.empty() &&
      host.text.back() != '/')
    host.text += '/';
  std::unique_ptr<OutputFile> file =
      host_->CreateTemporary(host, host_->HostNameFor(suffix), &made, err);
  // Only the part the host added is translated back, so the caller's own prefix survives. If
  // "C:\T\A." resolves to "/t/A." and "/t/A.x1.new" is made, *path becomes "C:\T\A.x1.new". On
  // failure *path is untouched.
  if (file) *path = prefix + host_->DosNameFor(made.text.substr(host.text.size()));
  return file;
}

std::unique_ptr<FileLock> DosFileSystem::LockFile(const std::string& path, int wait_ms,
                                                  bool* held_elsewhere, std::string* err) {
  *held_elsewhere = false;
  HostPath host;
  // The flag is cleared before this, so a path that fails to resolve is not mistaken for a lock
  // held elsewhere.
  if (!Resolve(path, &host, err)) return nullptr;
  return host_->LockFile(host, wait_ms, held_elsewhere, err);
}

bool DosFileSystem::Stat(const std::string& path, FileInfo* info, std::string* err) {
  *info = FileInfo();
  HostPath host;
  if (!Resolve(path, &host, err)) return false;
  return host_->Stat(host, info, err);
}

bool DosFileSystem::Remove(const std::string& path, std::string* err) {
  HostPath host;
  if (!Resolve(path, &host, err)) return false;
  return host_->Remove(host, err);
}

bool DosFileSystem::Rename(const std::string& from, const std::string& to, std::string* err) {
  HostPath host_from, host_to;
  // Both names must resolve before the host is asked to rename. A target that exists in another
  // case resolves to that existing name.
  if (!Resolve(from, &host_from, err) || !Resolve(to, &host_to, err)) return false;
  return host_->Rename(host_from, host_to, err);
}

bool DosFileSystem::SyncDirectory(const std::string& dir, std::string* err) {
  HostPath host;
  if (!Resolve(dir, &host, err)) return false;
  return host_->SyncDirectory(host, err);
}

bool DosFileSystem::CopyOwnerAndMode(const std::string& from, const std::string& to,
                                     std::string* err) {
  HostPath host_from, host_to;
  if (!Resolve(from, &host_from, err) || !Resolve(to, &host_to, err)) return false;
  return host_->CopyOwnerAndMode(host_from, host_to, err);
}

bool DosFileSystem::RealPath(const std::string& path, HostPath* real, std::string* err) {
  HostPath host;
  if (!Resolve(path, &host, err)) return false;
  return host_->RealPath(host, real, err);
}

bool DosFileSystem::ListDirectory(const std::string& dir, std::vector<std::string>* names,
                                  std::string* err) {
  HostPath host;
  if (!Resolve(dir, &host, err) || !host_->ListDirectory(host, names, err)) return false;
  // Resolve compares against this same DOS form, so a listed name can be passed back in a path.
  for (std::string& name : *names) name = host_->DosNameFor(name);
  return true;
}

HostPath DosFileSystem::CurrentDirectory() { return host_->CurrentDirectory(); }

// Moves the base of relative paths only; relative drive mappings stay tied to the start directory.
bool DosFileSystem::ChangeDirectory(const std::string& path, std::string* err) {
  HostPath host;
  if (!Resolve(path, &host, err)) return false;
  return host_->ChangeDirectory(host, err);
}

bool DosFileSystem::LockDirectory(const std::string& dir, bool* held_elsewhere, std::string* err) {
  *held_elsewhere = false;
  HostPath host;
  if (!Resolve(dir, &host, err)) return false;
  return host_->LockDirectory(host, held_elsewhere, err);
}
