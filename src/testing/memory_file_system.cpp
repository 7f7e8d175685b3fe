// An in-memory FileSystem that behaves like a POSIX one, with failures on demand.
#include "testing/memory_file_system.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

namespace {

// Stat compares the text Walk leaves against kNoEntry and kNotDirectory to tell a missing path
// from a real failure, so Walk has to report those two cases with these same constants.
const char kNoEntry[] = "No such file or directory";
const char kNotDirectory[] = "Not a directory";
const char kIsDirectory[] = "Is a directory";
const char kDenied[] = "Permission denied";
const char kNoSpace[] = "No space left on device";
const char kLoop[] = "Too many levels of symbolic links";
const char kNotEmpty[] = "Directory not empty";
const char kInvalid[] = "Invalid argument";
const char kBadFile[] = "Bad file descriptor";
const char kIoError[] = "Input/output error";
const char kExists[] = "File exists";
const char kNotPermitted[] = "Operation not permitted";

// Sets the message and gives false in one expression, so callers can write "return Fail(...)". A
// null `err` is allowed and the message is then dropped.
bool Fail(std::string* err, const char* text) {
  if (err) *err = text;
  return false;
}

// The counterpart of Fail for methods that return a handle: nullptr_t converts to a unique_ptr of
// whichever type the caller returns.
std::nullptr_t NoFile(std::string* err, const char* text) {
  if (err) *err = text;
  return nullptr;
}

// Empty parts are dropped, so leading, doubled and trailing slashes do not matter: "/a//b/" gives
// "a" and "b", and "/" gives nothing. The last part ends at path.size(), which moves `start` one
// past the size and ends the loop.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The root already ends in a slash; without the special case a child of it would become "//a" and
// miss its key in nodes_.
std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// "/a/b" gives "/a", while "/a" and "/" both give "/", so climbing from the root stays at the
// root.
std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == 0 || slash == std::string::npos) return "/";
  return path.substr(0, slash);
}

// True when `path` lies strictly inside directory `dir`.
bool Inside(const std::string& path, const std::string& dir) {
  if (dir == "/") return path != "/";
  // The slash test keeps siblings with a common beginning apart: "/ab" starts with "/a" but is not
  // inside it, while "/a/b" is.
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         path[dir.size()] == '/';
}

// Reads the file by its identity, as an open descriptor would: what is appended later is
// read too, and a rename or removal of its name changes nothing.
struct MemoryInput : InputFile {
  MemoryInput(const MemoryFileSystem* fs, int64_t id) : fs_(fs), id_(id) {}
  int64_t Read(char* buffer, size_t size, std::string* err) override {
    // ReadAt does the work and takes the mutex. The position moves only by the bytes actually
    // delivered, so a failed read can be tried again from the same place.
    int64_t got = ReadAt(pos_, buffer, size, err);
    if (got > 0) pos_ += static_cast<uint64_t>(got);
    return got;
  }
  int64_t ReadAt(uint64_t offset, char* buffer, size_t size, std::string* err) override {
    std::lock_guard<std::recursive_mutex> hold(fs_->mutex_);
    // Looked up on each read rather than at opening, so FailReadsOf also reaches handles that are
    // already open.
    if (fs_->failing_reads_.count(id_)) {
      if (err) *err = kIoError;
      return -1;
    }
    const std::string* bytes = fs_->BytesOf(id_);
    auto failing = fs_->fail_reads_from_.find(id_);
    // A read that crosses the failing offset is cut short, and the next one fails. With the limit
    // at 10, a read of 8 bytes at offset 6 delivers 4, and the following read at 10 returns -1.
    if (failing != fs_->fail_reads_from_.end()) {
      if (offset >= failing->second) {
        if (err) *err = kIoError;
        return -1;
      }
      size = std::min<uint64_t>(size, failing->second - offset);
    }
    // End of file is 0 with `err` left alone. An identity with no contents anywhere reads as an
    // empty file.
    if (!bytes || offset >= bytes->size()) return 0;
    size_t n = std::min<size_t>(size, bytes->size() - offset);
    // The copy has to come before ReadReached, which may append to this very string. `n` is fixed
    // by now, so the new bytes are seen by the next read and not by this one.
    bytes->copy(buffer, n, offset);
    // The handle reads the file system's own state: growth on reading changes it.
    const_cast<MemoryFileSystem*>(fs_)->ReadReached(id_, offset + n);
    if (id_ == fs_->counted_id_) const_cast<MemoryFileSystem*>(fs_)->bytes_counted_ += n;
    return static_cast<int64_t>(n);
  }
  const MemoryFileSystem* fs_;
  int64_t id_;
  // Moved by Read alone; ReadAt with an explicit offset leaves it as it is.
  uint64_t pos_ = 0;
};

struct MemoryLock : FileLock {
  MemoryLock(MemoryFileSystem* fs, int64_t id) : fs_(fs), id_(id) {}
  // Dropping the handle is what releases the lock. It goes by the file's id, so a rename in
  // between does not matter, but the file system has to outlive the handle.
  ~MemoryLock() override {
    std::lock_guard<std::recursive_mutex> hold(fs_->mutex_);
    fs_->file_locks_.erase(id_);
  }
  MemoryFileSystem* fs_;
  int64_t id_;
};

// Writes go to the node by its path; a node removed meanwhile takes them nowhere, as an
// unlinked file would.
struct MemoryOutput : OutputFile {
  MemoryOutput(MemoryFileSystem* fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  bool Write(std::string_view bytes, std::string* err) override {
    std::lock_guard<std::recursive_mutex> hold(fs_->mutex_);
    if (closed_) return Fail(err, kBadFile);
    // Failing writes are counted too, while writes on a closed handle are not. With
    // fail_writes_from_ at 2, calls 0 and 1 succeed and call 2 and those after it fail, leaving
    // the node's bytes untouched.
    int index = fs_->writes_++;
    if (fs_->fail_writes_from_ >= 0 && index >= fs_->fail_writes_from_) return Fail(err, kNoSpace);
    if (MemoryFileSystem::Node* node = fs_->Find(path_)) {
      node->bytes.append(bytes);
      // The clock is a counter, not real time: stepping it before each use gives a later time than
      // any handed out before, so a change always shows in mtime_ns.
      node->mtime_ns = ++fs_->clock_ns_;
      // Each hard link holds its own copy of the bytes, so the other names must be brought up to
      // date after a change made through this one.
      fs_->MirrorLinks(path_);
    }
    return true;
  }
  bool Sync(std::string* err) override {
    if (closed_) return Fail(err, kBadFile);
    {
      // The inner block ends the hold before on_sync_ runs, so a slow callback does not stop other
      // threads from using the file system.
      std::lock_guard<std::recursive_mutex> hold(fs_->mutex_);
      const int index = fs_->syncs_++;
      if (fs_->fail_syncs_from_ >= 0 && index >= fs_->fail_syncs_from_) return Fail(err, kIoError);
    }
    if (fs_->on_sync_) fs_->on_sync_();
    return true;
  }
  // Nothing is flushed here, since Write has already changed the node. A second Close, or a Write
  // or Sync after the first, fails with kBadFile.
  bool Close(std::string* err) override {
    if (closed_) return Fail(err, kBadFile);
    closed_ = true;
    return true;
  }
  MemoryFileSystem* fs_;
  // Already resolved by OpenWrite, so a symbolic link changed after the opening does not redirect
  // the writes.
  std::string path_;
  bool closed_ = false;
};

}  // namespace

// The root must exist before anything else, since creating an entry looks up its parent and the
// climb ends here. It gets id 1; an id of 0 marks a node that has not been given one yet.
MemoryFileSystem::MemoryFileSystem() {
  nodes_["/"].kind = Node::kDirectory;
  nodes_["/"].id = next_id_++;
}

void MemoryFileSystem::CountReadsOf(const std::string& path) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  auto node = nodes_.find(path);
  // The path is looked up as a key, without Walk. When it is missing, 0 is stored, which matches
  // no file because ids start at 1.
  counted_id_ = node == nodes_.end() ? 0 : node->second.id;
  bytes_counted_ = 0;
}

// Searches the nodes by id rather than by path, which is how a handle survives a rename. The first
// name found is enough, since hard links carry equal bytes. The pointer holds only until that node
// is changed or erased, so use it under the mutex.
const std::string* MemoryFileSystem::BytesOf(int64_t id) const {
  for (const auto& [path, node] : nodes_)
    if (node.id == id) return &node.bytes;
  auto it = unlinked_.find(id);
  return it == unlinked_.end() ? nullptr : &it->second;
}

void MemoryFileSystem::Unlink(const std::string& physical) {
  auto it = nodes_.find(physical);
  if (it == nodes_.end()) return;
  const int64_t id = it->second.id;
  const bool kind_file = it->second.kind == Node::kFile;
  // The id, kind and bytes are taken out before the erase, which ends the iterator. BytesOf then
  // runs without this name in the map, so it finds the file only if another hard link remains; in
  // that case the bytes taken here are dropped.
  std::string bytes = std::move(it->second.bytes);
  nodes_.erase(it);
  // A file with another name left is still there under that one.
  if (kind_file && !BytesOf(id)) unlinked_[id] = std::move(bytes);
}

// To be called after each change to a file's bytes or time made through one path. Links are
// recognised by equal ids. The `unreadable` and `read_only` flags are not copied and stay with
// each name.
void MemoryFileSystem::MirrorLinks(const std::string& physical) {
  const Node* from = Find(physical);
  if (!from || from->kind != Node::kFile) return;
  for (auto& [path, node] : nodes_) {
    if (node.id != from->id || path == physical) continue;
    node.bytes = from->bytes;
    node.mtime_ns = from->mtime_ns;
  }
}

// Works on the text alone, so it also serves set-up paths whose directories do not exist yet.
// "/a/./b/../c" gives "/a/c", and ".." at the root is ignored.
std::string MemoryFileSystem::Absolute(const std::string& path) const {
  std::vector<std::string> stack;
  std::string full = !path.empty() && path[0] == '/' ? path : cwd_ + "/" + path;
  for (const std::string& part : SplitPath(full)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    stack.push_back(part);
  }
  std::string out;
  for (const std::string& part : stack) out += "/" + part;
  return out.empty() ? "/" : out;
}

// An exact key lookup that follows no links, so pass it a path from Walk or Absolute. Pointers
// into the map stay valid while other nodes are added or erased, until this node itself is erased.
MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& physical) {
  auto it = nodes_.find(physical);
  return it == nodes_.end() ? nullptr : &it->second;
}

const MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& physical) const {
  auto it = nodes_.find(physical);
  return it == nodes_.end() ? nullptr : &it->second;
}

// Takes one part at a time from a queue while `current` stays a path free of links. With "/a/l"
// linking to "../b", "/a/l/f" reaches "/a", then puts ".." and "b" in front of "f", and so goes
// through "/" and "/b" to "/b/f".
bool MemoryFileSystem::Walk(const std::string& path, bool follow_last, std::string* physical,
                            std::string* err) const {
  if (path.empty()) return Fail(err, kNoEntry);
  std::string full = path[0] == '/' ? path : cwd_ + "/" + path;
  std::vector<std::string> split = SplitPath(full);
  std::deque<std::string> rest(split.begin(), split.end());
  std::string current = "/";
  int links = 0;
  while (!rest.empty()) {
    std::string part = rest.front();
    rest.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      // This goes up from the physical directory reached so far, after links were followed;
      // Absolute would instead just strike out the part before it.
      current = Parent(current);
      continue;
    }
    std::string next = Join(current, part);
    const Node* node = Find(next);
    bool last = rest.empty();
    // A missing last part is a success, so that creating calls learn where the new entry goes.
    // Callers that need an existing file must still check Find on the result.
    if (!node) {
      if (last) {
        *physical = next;
        return true;
      }
      return Fail(err, kNoEntry);
    }
    if (node->kind == Node::kSymlink && (!last || follow_last)) {
      // The count covers the whole walk, not one part, so two links that point at each other end
      // with kLoop at the 41st step instead of running forever.
      if (++links > 40) return Fail(err, kLoop);
      std::vector<std::string> target = SplitPath(node->bytes);
      // The target's parts go before what is left of the path. `current` has not moved onto the
      // link, so a relative target starts from the directory that holds it.
      rest.insert(rest.begin(), target.begin(), target.end());
      if (!node->bytes.empty() && node->bytes[0] == '/') current = "/";
      continue;
    }
    // A file or special node in the middle of a path, as "f" in "/f/x", cannot be entered.
    if (!last && node->kind != Node::kDirectory) return Fail(err, kNotDirectory);
    current = next;
  }
  *physical = current;
  return true;
}

void MemoryFileSystem::AddDirectory(const std::string& path) {
  std::string current = "/";
  for (const std::string& part : SplitPath(Absolute(path))) {
    current = Join(current, part);
    // Indexing creates the node when it is new. One already there under this name becomes an
    // empty-bodied directory but keeps its id, since only an id of 0 is filled in.
    Node& node = nodes_[current];
    node.kind = Node::kDirectory;
    node.bytes.clear();
    if (!node.id) node.id = next_id_++;
  }
}

// Like the other Add methods it goes by Absolute, so links in the path are not followed, and it
// takes no mutex: set the tree up before other threads use it. Replacing an existing file keeps
// its id, so open readers see the new bytes.
void MemoryFileSystem::AddFile(const std::string& path, std::string_view bytes) {
  std::string full = Absolute(path);
  AddDirectory(Parent(full));
  Node& node = nodes_[full];
  node.kind = Node::kFile;
  node.bytes = std::string(bytes);
  node.mtime_ns = ++clock_ns_;
  if (!node.id) node.id = next_id_++;
  MirrorLinks(full);
}

void MemoryFileSystem::AddSymlink(const std::string& path, const std::string& target) {
  std::string full = Absolute(path);
  AddDirectory(Parent(full));
  Node& node = nodes_[full];
  node.kind = Node::kSymlink;
  // The target is stored as given and resolved anew at each Walk, so it may be relative or name
  // something that does not exist yet.
  node.bytes = target;
  node.mtime_ns = ++clock_ns_;
  if (!node.id) node.id = next_id_++;
}

void MemoryFileSystem::AddSpecial(const std::string& path) {
  std::string full = Absolute(path);
  AddDirectory(Parent(full));
  Node& node = nodes_[full];
  node.kind = Node::kSpecial;
  node.bytes.clear();
  node.mtime_ns = ++clock_ns_;
  if (!node.id) node.id = next_id_++;
}

// Does nothing when the path names no node. The flag is looked at when a file is opened or locked
// or a directory listed, so handles already open go on reading.
void MemoryFileSystem::MakeUnreadable(const std::string& path) {
  std::string physical;
  if (Walk(path, true, &physical, nullptr))
    if (Node* node = Find(physical)) node->unreadable = true;
}

// Kept by id, so the limit follows the file through renames and holds for all its hard links. A
// second call replaces the first.
void MemoryFileSystem::FailReadsFrom(const std::string& path, uint64_t at) {
  std::string physical;
  if (Walk(path, true, &physical, nullptr))
    if (const Node* node = Find(physical)) fail_reads_from_[node->id] = at;
}

void MemoryFileSystem::MakeReadOnlyDirectory(const std::string& dir) {
  std::string physical;
  if (Walk(dir, true, &physical, nullptr))
    if (Node* node = Find(physical)) node->read_only = true;
}

// Both set the same flag, and its effect depends on the node. On a directory it blocks changes to
// the entries in it; on a file it only shows in Stat.
void MemoryFileSystem::MakeReadOnly(const std::string& path) { MakeReadOnlyDirectory(path); }

// The count runs from the start, not from this call, so passing writes() makes the very next write
// fail.
void MemoryFileSystem::FailWritesFrom(int n) { fail_writes_from_ = n; }

void MemoryFileSystem::FailReadsOf(const std::string& path) {
  std::string physical;
  if (Walk(path, true, &physical, nullptr))
    if (const Node* node = Find(physical)) failing_reads_.insert(node->id);
}

void MemoryFileSystem::Touch(const std::string& path) {
  std::string physical;
  if (Walk(path, true, &physical, nullptr))
    if (Node* node = Find(physical)) {
      node->mtime_ns = ++clock_ns_;
      MirrorLinks(physical);
    }
}

// Directory locks are kept by physical path, unlike file locks, which are kept by id.
void MemoryFileSystem::LockElsewhere(const std::string& dir) {
  std::string physical;
  if (Walk(dir, true, &physical, nullptr)) locks_[physical] = true;
}

void MemoryFileSystem::LockFileElsewhere(const std::string& path, int wait_ms) {
  // One value for the whole file system: the latest call sets the wait for all files held
  // elsewhere.
  elsewhere_wait_ms_ = wait_ms;
  std::string physical;
  if (Walk(path, true, &physical, nullptr))
    if (const Node* node = Find(physical)) file_locks_[node->id] = 2;
}

void MemoryFileSystem::AppendBeforeRenameOver(const std::string& path, std::string bytes) {
  std::string physical;
  if (Walk(path, true, &physical, nullptr)) append_before_rename_[physical] = std::move(bytes);
}

void MemoryFileSystem::AppendOnceReadTo(const std::string& path, uint64_t at, std::string bytes) {
  std::string physical;
  if (!Walk(path, true, &physical, nullptr)) return;
  if (const Node* node = Find(physical)) append_on_read_[node->id] = {at, std::move(bytes)};
}

// Called by ReadAt with the mutex held. It fires once, at the first read that ends at or past
// `at`: with `at` 10, reads ending at 4 and 8 do nothing and one ending at 12 appends. It changes
// the nodes of every hard link itself, so MirrorLinks is not needed.
void MemoryFileSystem::ReadReached(int64_t id, uint64_t reached) {
  auto it = append_on_read_.find(id);
  if (it == append_on_read_.end() || reached < it->second.at) return;
  for (auto& [path, node] : nodes_) {
    if (node.id != id) continue;
    node.bytes += it->second.bytes;
    node.mtime_ns = ++clock_ns_;
  }
  append_on_read_.erase(it);
}

bool MemoryFileSystem::LockedHere(const std::string& path) const {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  std::string physical;
  if (!Walk(path, true, &physical, nullptr)) return false;
  const Node* node = Find(physical);
  if (!node) return false;
  auto it = file_locks_.find(node->id);
  return it != file_locks_.end() && it->second == 1;
}

// The last link is not followed, so a symbolic link counts as existing even when its target is
// missing.
bool MemoryFileSystem::Exists(const std::string& path) const {
  std::string physical;
  return Walk(path, false, &physical, nullptr) && Find(physical) != nullptr;
}

std::string MemoryFileSystem::Contents(const std::string& path) const {
  std::string physical;
  if (!Walk(path, true, &physical, nullptr)) return "";
  const Node* node = Find(physical);
  // A directory or special node gives "" as well, so an empty result does not prove that the file
  // is missing.
  return node && node->kind == Node::kFile ? node->bytes : "";
}

// The order comes from the map's sorted keys. A file with two hard links is listed under both
// names.
std::vector<std::string> MemoryFileSystem::AllFiles() const {
  std::vector<std::string> files;
  for (const auto& [path, node] : nodes_)
    if (node.kind == Node::kFile) files.push_back(path);
  return files;
}

std::unique_ptr<InputFile> MemoryFileSystem::OpenRead(const HostPath& path, std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  std::string physical;
  if (!Walk(path.text, true, &physical, err)) return nullptr;
  const Node* node = Find(physical);
  // Walk succeeds when only the last part is missing and sets no message then, so the missing file
  // is reported here.
  if (!node) return NoFile(err, kNoEntry);
  if (node->unreadable) return NoFile(err, kDenied);
  if (node->kind == Node::kDirectory) return NoFile(err, kIsDirectory);
  if (node->kind == Node::kSpecial) return NoFile(err, kNotRegularFile);
  return std::make_unique<MemoryInput>(this, node->id);
}

// Shared by Create and OpenAppend, which differ only in `truncate`; the caller holds the mutex.
// All refusals come before the first change, so a failed open leaves the tree as it was.
std::unique_ptr<OutputFile> MemoryFileSystem::OpenWrite(const std::string& path, bool truncate,
                                                        std::string* err) {
  std::string physical;
  if (!Walk(path, true, &physical, err)) return nullptr;
  Node* node = Find(physical);
  if (node && node->kind == Node::kDirectory) return NoFile(err, kIsDirectory);
  if (node && node->kind == Node::kSpecial) return NoFile(err, kNotRegularFile);
  if (node && node->unreadable) return NoFile(err, kDenied);
  if (!node) {
    // The parent matters only when a new entry is made; an existing file in a read-only directory
    // can still be opened and emptied.
    const Node* parent = Find(Parent(physical));
    if (!parent) return NoFile(err, kNoEntry);
    if (parent->kind != Node::kDirectory) return NoFile(err, kNotDirectory);
    if (parent->read_only) return NoFile(err, kDenied);
    node = &nodes_[physical];
    node->kind = Node::kFile;
    node->mtime_ns = ++clock_ns_;
    node->id = next_id_++;
  } else if (truncate) {
    node->bytes.clear();
    node->mtime_ns = ++clock_ns_;
    MirrorLinks(physical);
  }
  return std::make_unique<MemoryOutput>(this, physical);
}

std::unique_ptr<OutputFile> MemoryFileSystem::Create(const HostPath& path, std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return OpenWrite(path.text, true, err);
}

std::unique_ptr<OutputFile> MemoryFileSystem::OpenAppend(const HostPath& path, std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return OpenWrite(path.text, false, err);
}

std::unique_ptr<OutputFile> MemoryFileSystem::CreateTemporary(const HostPath& prefix,
                                                              const std::string& suffix,
                                                              HostPath* path, std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // Tries numbered names until one is free. The links are not followed, so even a dangling link
  // makes a name count as taken. The mutex is held from the check to the creation, so no other
  // thread can take the name in between.
  for (;;) {
    const std::string name =
        prefix.text + TemporaryTag(1, static_cast<uint64_t>(++temporaries_)) + suffix;
    std::string physical;
    if (!Walk(name, false, &physical, err)) return nullptr;
    if (Find(physical)) continue;
    std::unique_ptr<OutputFile> file = OpenWrite(name, true, err);
    // The chosen name is handed out only on success; otherwise `path` keeps its old value.
    if (file) *path = HostPath(name);
    return file;
  }
}

std::unique_ptr<FileLock> MemoryFileSystem::LockFile(const HostPath& path, int wait_ms,
                                                     bool* held_elsewhere, std::string* err) {
  // A unique_lock rather than a lock_guard, because the mutex is released early on the path that
  // waits.
  std::unique_lock<std::recursive_mutex> hold(mutex_);
  *held_elsewhere = false;
  std::string physical;
  if (!Walk(path.text, true, &physical, err)) return nullptr;
  const Node* node = Find(physical);
  if (!node) return NoFile(err, kNoEntry);
  if (node->kind != Node::kFile) return NoFile(err, kNotRegularFile);
  if (node->unreadable) return NoFile(err, kDenied);
  // Being present in the map is enough, whether the value is 1 or 2, so a second LockFile on a
  // file this process has locked is refused too.
  if (file_locks_.count(node->id)) {
    *held_elsewhere = true;
    // The shorter wait wins: asking for 500 ms with elsewhere_wait_ms_ at 20 sleeps 20 ms, and
    // with its default of 0 there is no sleep. The call then fails without looking at the lock
    // again.
    const int wait = std::min(wait_ms, elsewhere_wait_ms_);
    hold.unlock();  // the other threads go on meanwhile
    if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    if (on_lock_wait_) on_lock_wait_();
    return NoFile(err, "Resource temporarily unavailable");
  }
  file_locks_[node->id] = 1;
  return std::make_unique<MemoryLock>(this, node->id);
}

bool MemoryFileSystem::Stat(const HostPath& path, FileInfo* info, std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  *info = FileInfo();
  std::string physical;
  std::string walk_err;
  if (!Walk(path.text, false, &physical, &walk_err)) {
    // A missing path is an answer, not an error: the result is true with `exists` left false.
    // Other failures, such as a loop of links, return false.
    if (walk_err == kNoEntry || walk_err == kNotDirectory) return true;
    return Fail(err, walk_err.c_str());
  }
  const Node* node = Find(physical);
  if (!node) return true;
  // The first walk stops at the link itself to notice it; the second follows it, and the remaining
  // fields describe the target. A dangling link therefore gives is_symlink true and exists false.
  if (node->kind == Node::kSymlink) {
    info->is_symlink = true;
    if (!Walk(path.text, true, &physical, &walk_err)) {
      if (walk_err == kNoEntry || walk_err == kNotDirectory) return true;
      return Fail(err, walk_err.c_str());
    }
    node = Find(physical);
    if (!node) return true;
  }
  info->exists = true;
  info->is_directory = node->kind == Node::kDirectory;
  info->is_regular = node->kind == Node::kFile;
  info->size = node->kind == Node::kFile ? node->bytes.size() : 0;
  info->mtime_ns = node->mtime_ns;
  info->read_only = node->read_only;
  return true;
}

bool MemoryFileSystem::Remove(const HostPath& path, std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  std::string physical;
  if (!Walk(path.text, false, &physical, err)) return false;
  const Node* node = Find(physical);
  if (!node) return Fail(err, kNoEntry);
  if (node->kind == Node::kDirectory) return Fail(err, kIsDirectory);
  // The parent can be used without a null check, since the directories above a node are in the map
  // as well. The root, which is its own parent, was refused just above as a directory.
  if (Find(Parent(physical))->read_only) return Fail(err, kDenied);
  Unlink(physical);
  return true;
}

bool MemoryFileSystem::Rename(const HostPath& from, const HostPath& to, std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // Counted before anything is checked, so renames that fail for other reasons also use up a
  // number.
  const int index = renames_++;
  if (fail_renames_from_ >= 0 && index >= fail_renames_from_) return Fail(err, kDenied);
  std::string source, target;
  if (!Walk(from.text, false, &source, err) || !Walk(to.text, false, &target, err)) return false;
  const Node* node = Find(source);
  if (!node) return Fail(err, kNoEntry);
  const Node* to_parent = Find(Parent(target));
  if (!to_parent) return Fail(err, kNoEntry);
  if (to_parent->kind != Node::kDirectory) return Fail(err, kNotDirectory);
  if (source == target) return true;
  if (Find(Parent(source))->read_only || to_parent->read_only) return Fail(err, kDenied);
  bool moving_directory = node->kind == Node::kDirectory;
  // Moving "/a" to "/a/b" would put a directory inside itself.
  if (moving_directory && Inside(target, source)) return Fail(err, kInvalid);
  // Comes after the refusals above, so a rename refused there leaves the pending bytes for the
  // next one. It is used up here even when the target does not exist.
  if (auto late = append_before_rename_.find(target); late != append_before_rename_.end()) {
    if (Node* old = Find(target)) {
      old->bytes += late->second;
      old->mtime_ns = ++clock_ns_;
      MirrorLinks(target);
    }
    append_before_rename_.erase(late);
  }
  // Two names of one file: rename(2) leaves both.
  if (const Node* old = Find(target); old && old->id == node->id) return true;
  if (const Node* old = Find(target)) {
    bool old_directory = old->kind == Node::kDirectory;
    if (old_directory && !moving_directory) return Fail(err, kIsDirectory);
    if (!old_directory && moving_directory) return Fail(err, kNotDirectory);
    if (old_directory) {
      auto next = nodes_.upper_bound(target);
      if (next != nodes_.end() && Inside(next->first, target)) return Fail(err, kNotEmpty);
    }
    // Goes through Unlink so that readers with the replaced file open keep its contents. `old` is
    // no longer valid after this, while `node` is a different entry and still is.
    Unlink(target);
  }
  std::vector<std::pair<std::string, Node>> moved;
  for (auto it = nodes_.lower_bound(source); it != nodes_.end();) {
    if (it->first != source && !Inside(it->first, source)) break;
    // Only the front of the key changes: moving "/a" to "/b" turns "/a/f" into "/b" plus "/f", and
    // "/a" itself into "/b" plus nothing. The nodes are collected first and put back after the
    // loop, so it cannot meet a name it has just added.
    moved.emplace_back(target + it->first.substr(source.size()), std::move(it->second));
    it = nodes_.erase(it);
  }
  // The whole node moves, id included, so readers and locks that go by id follow the file to its
  // new name.
  for (auto& [path, moved_node] : moved) nodes_[path] = std::move(moved_node);
  return true;
}

bool MemoryFileSystem::HardLink(const HostPath& from, const HostPath& to, std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  std::string source, target;
  if (!Walk(from.text, true, &source, err) || !Walk(to.text, false, &target, err)) return false;
  const Node* node = Find(source);
  if (!node) return Fail(err, kNoEntry);
  if (node->kind == Node::kDirectory) return Fail(err, kNotPermitted);
  // The target's last link is not followed, so a symbolic link there counts as existing and is not
  // replaced.
  if (Find(target)) return Fail(err, kExists);
  const Node* to_parent = Find(Parent(target));
  if (!to_parent) return Fail(err, kNoEntry);
  if (to_parent->kind != Node::kDirectory) return Fail(err, kNotDirectory);
  if (to_parent->read_only) return Fail(err, kDenied);
  // The copied id is what makes the two names one file. The bytes are duplicated, and from here on
  // MirrorLinks keeps them equal.
  Node link = *node;
  nodes_[target] = std::move(link);
  return true;
}

// Memory has nothing to flush, so only the path is checked. The call is not counted in syncs_ and
// does not run on_sync_.
bool MemoryFileSystem::SyncDirectory(const HostPath& dir, std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  std::string physical;
  if (!Walk(dir.text, true, &physical, err)) return false;
  const Node* node = Find(physical);
  if (!node) return Fail(err, kNoEntry);
  if (node->kind != Node::kDirectory) return Fail(err, kNotDirectory);
  return true;
}

bool MemoryFileSystem::MakeDirectory(const HostPath& dir, std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  std::string physical;
  if (!Walk(dir.text, true, &physical, err)) return false;
  // An existing directory is a success, so the call can be repeated; anything else under that name
  // is an error.
  if (const Node* node = Find(physical))
    return node->kind == Node::kDirectory || Fail(err, "File exists");
  // Only the last directory is made here. A missing parent is refused, where AddDirectory would
  // create it.
  const Node* parent = Find(Parent(physical));
  if (!parent) return Fail(err, kNoEntry);
  if (parent->kind != Node::kDirectory) return Fail(err, kNotDirectory);
  if (parent->read_only) return Fail(err, kDenied);
  Node& node = nodes_[physical];
  node.kind = Node::kDirectory;
  node.id = next_id_++;
  return true;
}

// Nodes carry no owner or mode, so there is nothing to copy; the call only requires that both
// paths exist.
bool MemoryFileSystem::CopyOwnerAndMode(const HostPath& from, const HostPath& to,
                                        std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  std::string a, b;
  if (!Walk(from.text, true, &a, err) || !Walk(to.text, true, &b, err)) return false;
  if (!Find(a) || !Find(b)) return Fail(err, kNoEntry);
  return true;
}

bool MemoryFileSystem::RealPath(const HostPath& path, HostPath* real, std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  std::string physical;
  if (!Walk(path.text, true, &physical, err)) return false;
  // Walk accepts a missing last part, but a real path must name something that exists. `real` is
  // set only on success.
  if (!Find(physical)) return Fail(err, kNoEntry);
  *real = HostPath(physical);
  return true;
}

bool MemoryFileSystem::ListDirectory(const HostPath& dir, std::vector<std::string>* names,
                                     std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  std::string physical;
  if (!Walk(dir.text, true, &physical, err)) return false;
  const Node* node = Find(physical);
  if (!node) return Fail(err, kNoEntry);
  if (node->kind != Node::kDirectory) return Fail(err, kNotDirectory);
  if (node->unreadable) return Fail(err, kDenied);
  names->clear();
  std::string prefix = physical == "/" ? "/" : physical + "/";
  // The slash at the end of the prefix keeps "/ab" out of a listing of "/a", and makes all keys
  // below the directory adjacent in the map, so the first one without it ends the loop. For the
  // root, upper_bound skips "/" itself.
  for (auto it = nodes_.upper_bound(prefix); it != nodes_.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    std::string name = it->first.substr(prefix.size());
    // Entries further down are passed over: listing "/a", the key "/a/b/c" leaves "b/c", which
    // still has a slash.
    if (name.find('/') == std::string::npos) names->push_back(name);
  }
  return true;
}

HostPath MemoryFileSystem::CurrentDirectory() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return HostPath(cwd_);
}

bool MemoryFileSystem::ChangeDirectory(const HostPath& path, std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  std::string physical;
  if (!Walk(path.text, true, &physical, err)) return false;
  const Node* node = Find(physical);
  if (!node) return Fail(err, kNoEntry);
  if (node->kind != Node::kDirectory) return Fail(err, kNotDirectory);
  // The physical path is kept, so later relative paths start from the directory the link led to,
  // even if that link changes.
  cwd_ = physical;
  return true;
}

bool MemoryFileSystem::LockDirectory(const HostPath& dir, bool* held_elsewhere, std::string* err) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  *held_elsewhere = false;
  std::string physical;
  if (!Walk(dir.text, true, &physical, err)) return false;
  const Node* node = Find(physical);
  if (!node) return Fail(err, kNoEntry);
  if (node->kind != Node::kDirectory) return Fail(err, kNotDirectory);
  // Indexing adds a false entry for a directory not seen before, which does no harm because only
  // the value counts. A second call for the same directory is refused even within this process,
  // and no method here clears the entry.
  if (locks_[physical]) {
    *held_elsewhere = true;
    return Fail(err, "Resource temporarily unavailable");
  }
  locks_[physical] = true;
  return true;
}
