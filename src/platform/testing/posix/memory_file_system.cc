#include "platform/testing/posix/memory_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

#include "platform/posix/system_calls.h"
#include "platform/testing/test_seam.h"

namespace lobbystore::platform::memory_fs {
namespace {

struct RangeLock {
  const void* owner;  // the open file description
  uint64_t start;
  uint64_t length;  // 0: to the end, however far
  bool write;
};

struct Node {
  bool folder = false;
  mode_t mode = 0;
  ino_t inode = 0;
  nlink_t links = 1;
  std::vector<uint8_t> bytes;
  // What a power cut keeps: the bytes as of the file's last flush, and the
  // entries as of the folder's last flush (by name).
  std::vector<uint8_t> flushedBytes;
  std::map<std::string, std::shared_ptr<Node>> flushedEntries;
  // Whole-file locks (flock) by open file description: true when exclusive.
  std::map<const void*, bool> wholeLocks;
  std::vector<RangeLock> rangeLocks;
};

struct OpenFile {
  std::shared_ptr<Node> node;
  int flags = 0;
  uint64_t position = 0;
};

// A listing is a real DIR* of the root, so that dirfd() works on it; its
// entries are ours. A closed listing keeps its handle and its room for the
// next one: the backend lists a folder for every name it has to match
// without regard to case.
struct Listing {
  DIR* dir = nullptr;
  int fd = -1;  // dirfd(dir)
  bool open = false;
  std::string folder;
  std::vector<std::string> names;  // the first count are this listing's
  size_t count = 0;
  size_t next = 0;
  dirent entry;
};

// Every node by absolute path: in order, so that the nodes below a folder
// lie together for listings, and hashed, for the look-up that nearly every
// call makes. Looked up by view, as most paths come in normal form.
class NodeTable {
 public:
  using Ordered = std::map<std::string, std::shared_ptr<Node>, std::less<>>;
  using iterator = Ordered::iterator;

  std::shared_ptr<Node> Find(std::string_view path) const {
    auto found = index_.find(path);
    return found == index_.end() ? nullptr : found->second;
  }
  void Put(const std::string& path, std::shared_ptr<Node> node) {
    index_[path] = node;
    ordered_[path] = std::move(node);
  }
  void Erase(const std::string& path) {
    index_.erase(path);
    ordered_.erase(path);
  }
  iterator Erase(iterator at) {
    index_.erase(at->first);
    return ordered_.erase(at);
  }
  void Clear() {
    index_.clear();
    ordered_.clear();
  }
  iterator begin() { return ordered_.begin(); }
  iterator end() { return ordered_.end(); }
  iterator upper_bound(std::string_view path) {
    return ordered_.upper_bound(path);
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view path) const {
      return std::hash<std::string_view>()(path);
    }
  };
  Ordered ordered_;
  std::unordered_map<std::string, std::shared_ptr<Node>, Hash, std::equal_to<>>
      index_;
};

struct State {
  NodeTable nodes;
  std::map<int, std::unique_ptr<OpenFile>> files;
  std::vector<std::unique_ptr<Listing>> listings;  // open and closed
  std::map<FILE*, int> streams;
  int nextDescriptor = 1 << 20;
  ino_t nextInode = 2;
  unsigned temporaryCount = 0;
  // What the last power cut left, for the reboot.
  std::unique_ptr<NodeTable> afterPowerCut;
};

State& S() {
  static State* state = new State();
  return *state;
}

int Fail(int code) {
  errno = code;
  return -1;
}

// Absolute, without empty, "." or ".." parts and without a trailing '/'.
// Asked of every path a call names, so the parts are found by the C library.
bool IsNormal(const char* path) {
  if (path[0] != '/') return false;
  if (path[1] == 0) return true;
  const char* part = path + 1;
  for (;;) {
    const char* slash = std::strchr(part, '/');
    const size_t length = slash == nullptr ? std::strlen(part)
                                           : static_cast<size_t>(slash - part);
    if (length == 0 ||
        (part[0] == '.' && (length == 1 || (length == 2 && part[1] == '.')))) {
      return false;
    }
    if (slash == nullptr) return true;
    part = slash + 1;
  }
}

// "a//b/./c/" -> "/a/b/c"; relative paths start at the root.
std::string Normal(const char* path) {
  if (IsNormal(path)) return path;
  std::string out;
  std::string part;
  const std::string text = std::string(path) + "/";
  for (char c : text) {
    if (c != '/') {
      part.push_back(c);
      continue;
    }
    if (part == "..") {
      const size_t cut = out.rfind('/');
      out.resize(cut == std::string::npos ? 0 : cut);
    } else if (!part.empty() && part != ".") {
      out += "/" + part;
    }
    part.clear();
  }
  return out.empty() ? "/" : out;
}

std::string_view Parent(std::string_view path) {
  const size_t cut = path.rfind('/');
  return cut == 0 ? "/" : path.substr(0, cut);
}

std::shared_ptr<Node> Find(std::string_view path) {
  return S().nodes.Find(path);
}

// A path as the system calls give it, without a copy when it is normal.
std::shared_ptr<Node> FindPath(const char* path) {
  return IsNormal(path) ? Find(path) : Find(Normal(path));
}

// The folder that is to hold path, or an errno.
int CheckParent(const std::string& path) {
  const std::shared_ptr<Node> parent = Find(Parent(path));
  if (parent == nullptr) return ENOENT;
  return parent->folder ? 0 : ENOTDIR;
}

std::shared_ptr<Node> NewNode(bool folder, mode_t mode) {
  auto node = std::make_shared<Node>();
  node->folder = folder;
  node->mode = mode & 07777 & ~022u;
  node->inode = S().nextInode++;
  return node;
}

// The nodes below a folder lie together from its name and a slash on; a
// sibling such as "folder.bak" sorts between the folder and them.
std::string ChildPrefix(const std::string& folder) {
  return folder == "/" ? "/" : folder + "/";
}

bool HasChildren(const std::string& folder) {
  const std::string prefix = ChildPrefix(folder);
  auto next = S().nodes.upper_bound(prefix);
  return next != S().nodes.end() &&
         next->first.compare(0, prefix.size(), prefix) == 0;
}

OpenFile* FileOf(int fd) {
  auto found = S().files.find(fd);
  return found == S().files.end() ? nullptr : found->second.get();
}

void FillStat(const Node& node, struct stat* info) {
  std::memset(info, 0, sizeof(*info));
  info->st_dev = 1;
  info->st_ino = node.inode;
  info->st_nlink = node.links;
  info->st_mode = (node.folder ? S_IFDIR : S_IFREG) | node.mode;
  info->st_size = static_cast<off_t>(node.bytes.size());
  info->st_blksize = 4096;
  // Asked once: two system calls a stat would cost more than the stat.
  static const uid_t user = getuid();
  static const gid_t group = getgid();
  info->st_uid = user;
  info->st_gid = group;
}

int AddDescriptor(std::shared_ptr<Node> node, int flags) {
  const int fd = S().nextDescriptor++;
  auto file = std::make_unique<OpenFile>();
  file->node = std::move(node);
  file->flags = flags;
  S().files[fd] = std::move(file);
  return fd;
}

// --- Descriptors -----------------------------------------------------------

int MemOpen(const char* path, int flags, mode_t mode) {
  std::shared_ptr<Node> node = FindPath(path);
  if (node != nullptr && (flags & O_CREAT) && (flags & O_EXCL)) {
    return Fail(EEXIST);
  }
  if (node == nullptr) {
    if (!(flags & O_CREAT)) return Fail(ENOENT);
    const std::string name = Normal(path);
    if (const int error = CheckParent(name)) return Fail(error);
    node = NewNode(false, mode);
    S().nodes.Put(name, node);
  }
  const int access = flags & O_ACCMODE;
  if (node->folder && access != O_RDONLY) return Fail(EISDIR);
  if ((flags & O_DIRECTORY) && !node->folder) return Fail(ENOTDIR);
  if ((flags & O_TRUNC) && access != O_RDONLY) node->bytes.clear();
  return AddDescriptor(node, flags & (O_ACCMODE | O_APPEND | O_NONBLOCK));
}

void DropLocks(const void* owner, Node* node) {
  node->wholeLocks.erase(owner);
  std::erase_if(node->rangeLocks,
                [owner](const RangeLock& lock) { return lock.owner == owner; });
}

int MemClose(int fd) {
  auto found = S().files.find(fd);
  if (found == S().files.end()) return Fail(EBADF);
  DropLocks(found->second.get(), found->second->node.get());
  S().files.erase(found);
  return 0;
}

bool CanRead(const OpenFile& file) {
  return (file.flags & O_ACCMODE) != O_WRONLY;
}
bool CanWrite(const OpenFile& file) {
  return (file.flags & O_ACCMODE) != O_RDONLY;
}

ssize_t MemRead(int fd, void* buffer, size_t size) {
  OpenFile* file = FileOf(fd);
  if (file == nullptr || !CanRead(*file)) return Fail(EBADF);
  if (file->node->folder) return Fail(EISDIR);
  const std::vector<uint8_t>& bytes = file->node->bytes;
  if (file->position >= bytes.size()) return 0;
  const size_t n = std::min<uint64_t>(size, bytes.size() - file->position);
  std::memcpy(buffer, bytes.data() + file->position, n);
  file->position += n;
  return static_cast<ssize_t>(n);
}

// As read(2) at an offset; the position stays where it was.
ssize_t MemPread(int fd, void* buffer, size_t size, off_t offset) {
  OpenFile* file = FileOf(fd);
  if (file == nullptr || !CanRead(*file)) return Fail(EBADF);
  if (file->node->folder) return Fail(EISDIR);
  if (offset < 0) return Fail(EINVAL);
  const std::vector<uint8_t>& bytes = file->node->bytes;
  const auto at = static_cast<uint64_t>(offset);
  if (at >= bytes.size()) return 0;
  const size_t n = std::min<uint64_t>(size, bytes.size() - at);
  std::memcpy(buffer, bytes.data() + at, n);
  return static_cast<ssize_t>(n);
}

ssize_t MemWrite(int fd, const void* data, size_t size) {
  OpenFile* file = FileOf(fd);
  if (file == nullptr || !CanWrite(*file)) return Fail(EBADF);
  std::vector<uint8_t>& bytes = file->node->bytes;
  if (file->flags & O_APPEND) file->position = bytes.size();
  if (size == 0) return 0;
  const auto* from = static_cast<const uint8_t*>(data);
  if (file->position == bytes.size()) {
    // A file is mostly written from start to end: the bytes go on at the
    // end without being zeroed first.
    bytes.insert(bytes.end(), from, from + size);
  } else {
    if (bytes.size() < file->position + size) {
      bytes.resize(file->position + size, 0);
    }
    std::memcpy(bytes.data() + file->position, from, size);
  }
  file->position += size;
  return static_cast<ssize_t>(size);
}

off_t MemLseek(int fd, off_t offset, int whence) {
  OpenFile* file = FileOf(fd);
  if (file == nullptr) return Fail(EBADF);
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = static_cast<int64_t>(file->position);
  } else if (whence == SEEK_END) {
    base = static_cast<int64_t>(file->node->bytes.size());
  } else if (whence != SEEK_SET) {
    return Fail(EINVAL);
  }
  const int64_t target = base + offset;
  if (target < 0) return Fail(EINVAL);
  file->position = static_cast<uint64_t>(target);
  return static_cast<off_t>(target);
}

int MemFstat(int fd, struct stat* info) {
  OpenFile* file = FileOf(fd);
  if (file == nullptr) return Fail(EBADF);
  FillStat(*file->node, info);
  return 0;
}

int MemFtruncate(int fd, off_t size) {
  OpenFile* file = FileOf(fd);
  if (file == nullptr || !CanWrite(*file)) return Fail(EBADF);
  if (size < 0) return Fail(EINVAL);
  file->node->bytes.resize(static_cast<size_t>(size), 0);
  return 0;
}

int MemTruncate(const char* path, off_t size) {
  std::shared_ptr<Node> node = FindPath(path);
  if (node == nullptr) return Fail(ENOENT);
  if (node->folder) return Fail(EISDIR);
  if (size < 0) return Fail(EINVAL);
  node->bytes.resize(static_cast<size_t>(size), 0);
  return 0;
}

// --- Power cuts --------------------------------------------------------------
// A flush makes a file's bytes, or a folder's entries, last; a power cut
// keeps only what was flushed, as PowerLoss says.

std::string PathOf(const Node* node) {
  for (auto& [path, candidate] : S().nodes) {
    if (candidate.get() == node) return path;
  }
  return {};
}

// The names directly in folder now, with their nodes.
std::map<std::string, std::shared_ptr<Node>> EntriesOf(
    const std::string& folder) {
  std::map<std::string, std::shared_ptr<Node>> entries;
  const std::string prefix = ChildPrefix(folder);
  for (auto it = S().nodes.upper_bound(prefix); it != S().nodes.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    const std::string rest = it->first.substr(prefix.size());
    if (rest.find('/') == std::string::npos) entries[rest] = it->second;
  }
  return entries;
}

void FlushNode(Node& node) {
  if (node.folder) {
    node.flushedEntries = EntriesOf(PathOf(&node));
  } else {
    node.flushedBytes = node.bytes;
  }
}

// A node as the disk holds it after the cut: its flushed bytes, and
// everything it holds counted as flushed from now on. A node met twice (a
// hard link) stays one node.
class Survivors {
 public:
  std::shared_ptr<Node> Of(const std::shared_ptr<Node>& node) {
    std::shared_ptr<Node>& copy = copies_[node.get()];
    if (copy == nullptr) {
      copy = std::make_shared<Node>();
      copy->folder = node->folder;
      copy->mode = node->mode;
      copy->inode = node->inode;
      copy->links = 0;
      copy->bytes = node->flushedBytes;
      copy->flushedBytes = node->flushedBytes;
    }
    return copy;
  }
  void Put(const std::string& path, const std::shared_ptr<Node>& node) {
    std::shared_ptr<Node> copy = Of(node);
    ++copy->links;
    table_->Put(path, copy);
    if (path == "/") return;
    const std::shared_ptr<Node> parent = table_->Find(Parent(path));
    parent->flushedEntries[path.substr(path.rfind('/') + 1)] = copy;
  }
  std::unique_ptr<NodeTable> Take() { return std::move(table_); }

 private:
  std::map<const Node*, std::shared_ptr<Node>> copies_;
  std::unique_ptr<NodeTable> table_ = std::make_unique<NodeTable>();
};

// Only the flushed entries of each folder, from the root down; a folder
// met again below itself (moves on both sides of flushes) is left out.
void KeepFlushedEntries(Survivors& kept, const std::string& path,
                        const std::shared_ptr<Node>& folder,
                        std::set<const Node*>& walked) {
  if (!walked.insert(folder.get()).second) return;
  for (const auto& [name, child] : folder->flushedEntries) {
    const std::string childPath = ChildPrefix(path) + name;
    kept.Put(childPath, child);
    if (child->folder) KeepFlushedEntries(kept, childPath, child, walked);
  }
}

std::unique_ptr<NodeTable> WhatAPowerCutKeeps(PowerLoss loss) {
  Survivors kept;
  const std::shared_ptr<Node> root = Find("/");
  kept.Put("/", root);
  if (loss == PowerLoss::kEverythingUnflushed) {
    std::set<const Node*> walked;
    KeepFlushedEntries(kept, "/", root, walked);
  } else {
    // Every folder operation made, in order; only file data as flushed.
    for (auto& [path, node] : S().nodes) {
      if (path != "/") kept.Put(path, node);
    }
  }
  return kept.Take();
}

int MemFsync(int fd) {
  OpenFile* file = FileOf(fd);
  if (file == nullptr) return Fail(EBADF);
  FlushNode(*file->node);
  return 0;
}

// --- End of power cuts -------------------------------------------------------

bool Overlaps(const RangeLock& lock, uint64_t start, uint64_t length) {
  const uint64_t lockEnd =
      lock.length == 0 ? UINT64_MAX : lock.start + lock.length;
  const uint64_t end = length == 0 ? UINT64_MAX : start + length;
  return lock.start < end && start < lockEnd;
}

const RangeLock* Conflict(const Node& node, const void* owner, uint64_t start,
                          uint64_t length, bool write) {
  for (const RangeLock& lock : node.rangeLocks) {
    if (lock.owner != owner && (lock.write || write) &&
        Overlaps(lock, start, length)) {
      return &lock;
    }
  }
  return nullptr;
}

// Open-file-description locks, as the backend uses them: whole ranges
// taken and given back as they were taken.
int RangeLockCall(OpenFile* file, int command, struct flock* lock) {
  if (lock->l_whence != SEEK_SET || lock->l_start < 0 || lock->l_len < 0) {
    return Fail(EINVAL);
  }
  Node& node = *file->node;
  const auto start = static_cast<uint64_t>(lock->l_start);
  const auto length = static_cast<uint64_t>(lock->l_len);
  const bool write = lock->l_type == F_WRLCK;
  if (command == F_OFD_GETLK) {
    if (const RangeLock* found = Conflict(node, file, start, length, write)) {
      lock->l_type = found->write ? F_WRLCK : F_RDLCK;
      lock->l_start = static_cast<off_t>(found->start);
      lock->l_len = static_cast<off_t>(found->length);
      lock->l_pid = -1;
    } else {
      lock->l_type = F_UNLCK;
    }
    return 0;
  }
  if (lock->l_type != F_UNLCK) {
    if (lock->l_type == F_RDLCK && !CanRead(*file)) return Fail(EBADF);
    if (write && !CanWrite(*file)) return Fail(EBADF);
    if (Conflict(node, file, start, length, write)) return Fail(EAGAIN);
  }
  std::erase_if(node.rangeLocks, [&](const RangeLock& held) {
    return held.owner == file && Overlaps(held, start, length);
  });
  if (lock->l_type != F_UNLCK) {
    node.rangeLocks.push_back({file, start, length, write});
  }
  return 0;
}

int MemFcntl(int fd, int command, uintptr_t argument) {
  OpenFile* file = FileOf(fd);
  if (file == nullptr) return Fail(EBADF);
  switch (command) {
    case F_GETFL:
      return file->flags;
    case F_SETFL:
      file->flags = (file->flags & ~(O_NONBLOCK | O_APPEND)) |
                    (static_cast<int>(argument) & (O_NONBLOCK | O_APPEND));
      return 0;
    case F_GETFD:
    case F_SETFD:
      return 0;
    case F_OFD_SETLK:
    case F_OFD_GETLK:
      return RangeLockCall(file, command,
                           reinterpret_cast<struct flock*>(argument));
    default:
      return Fail(EINVAL);
  }
}

int MemFlock(int fd, int operation) {
  OpenFile* file = FileOf(fd);
  if (file == nullptr) return Fail(EBADF);
  Node& node = *file->node;
  const int kind = operation & ~LOCK_NB;
  if (kind == LOCK_UN) {
    node.wholeLocks.erase(file);
    return 0;
  }
  const bool exclusive = kind == LOCK_EX;
  for (const auto& [owner, heldExclusive] : node.wholeLocks) {
    if (owner != file && (exclusive || heldExclusive)) {
      return Fail(EWOULDBLOCK);
    }
  }
  node.wholeLocks[file] = exclusive;
  return 0;
}

// --- Streams ---------------------------------------------------------------

ssize_t CookieRead(void* cookie, char* buffer, size_t size) {
  const ssize_t n = MemRead(
      static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buffer, size);
  return n;
}
ssize_t CookieWrite(void* cookie, const char* data, size_t size) {
  const ssize_t n = MemWrite(
      static_cast<int>(reinterpret_cast<intptr_t>(cookie)), data, size);
  // fopencookie takes 0 as an error; a failed write is one.
  return n < 0 ? 0 : n;
}
int CookieSeek(void* cookie, off64_t* offset, int whence) {
  const off_t at =
      MemLseek(static_cast<int>(reinterpret_cast<intptr_t>(cookie)),
               static_cast<off_t>(*offset), whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}
int CookieClose(void* cookie) {
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
  for (auto it = S().streams.begin(); it != S().streams.end(); ++it) {
    if (it->second == fd) {
      S().streams.erase(it);
      break;
    }
  }
  return MemClose(fd);
}

FILE* MemFdopen(int fd, const char* mode) {
  if (FileOf(fd) == nullptr) {
    errno = EBADF;
    return nullptr;
  }
  const cookie_io_functions_t functions = {CookieRead, CookieWrite, CookieSeek,
                                           CookieClose};
  FILE* stream =
      fopencookie(reinterpret_cast<void*>(intptr_t{fd}), mode, functions);
  if (stream != nullptr) S().streams[stream] = fd;
  return stream;
}

int MemFileno(FILE* stream) {
  auto found = S().streams.find(stream);
  return found == S().streams.end() ? Fail(EBADF) : found->second;
}

// --- Paths -----------------------------------------------------------------

int MemStat(const char* path, struct stat* info) {
  std::shared_ptr<Node> node = FindPath(path);
  if (node == nullptr) return Fail(ENOENT);
  FillStat(*node, info);
  return 0;
}

int MemUnlink(const char* path) {
  const std::string name = Normal(path);
  std::shared_ptr<Node> node = Find(name);
  if (node == nullptr) return Fail(ENOENT);
  if (node->folder) return Fail(EISDIR);
  --node->links;
  S().nodes.Erase(name);
  return 0;
}

int MoveEntry(const std::string& from, const std::string& to, bool replace) {
  std::shared_ptr<Node> source = Find(from);
  if (source == nullptr) return Fail(ENOENT);
  if (const int error = CheckParent(to)) return Fail(error);
  if (from == to) return 0;
  std::shared_ptr<Node> target = Find(to);
  if (target != nullptr) {
    if (!replace) return Fail(EEXIST);
    if (target->folder != source->folder) {
      return Fail(target->folder ? EISDIR : ENOTDIR);
    }
    if (target->folder && HasChildren(to)) return Fail(ENOTEMPTY);
    --target->links;
  }
  if (source->folder && to.compare(0, from.size() + 1, from + "/") == 0) {
    return Fail(EINVAL);
  }
  // A folder takes everything below it along.
  std::map<std::string, std::shared_ptr<Node>> moved;
  const std::string prefix = from + "/";
  for (auto it = S().nodes.begin(); it != S().nodes.end();) {
    if (it->first == from || it->first.compare(0, prefix.size(), prefix) == 0) {
      moved[to + it->first.substr(from.size())] = it->second;
      it = S().nodes.Erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [name, node] : moved) S().nodes.Put(name, node);
  return 0;
}

int MemRename(const char* from, const char* to) {
  return MoveEntry(Normal(from), Normal(to), true);
}

int MemRenameat2(int fromFolder, const char* from, int toFolder, const char* to,
                 unsigned flags) {
  if (fromFolder != AT_FDCWD || toFolder != AT_FDCWD) return Fail(EINVAL);
  return MoveEntry(Normal(from), Normal(to), (flags & RENAME_NOREPLACE) == 0);
}

int MemLink(const char* from, const char* to) {
  std::shared_ptr<Node> source = Find(Normal(from));
  const std::string target = Normal(to);
  if (source == nullptr) return Fail(ENOENT);
  if (source->folder) return Fail(EPERM);
  if (Find(target) != nullptr) return Fail(EEXIST);
  if (const int error = CheckParent(target)) return Fail(error);
  ++source->links;
  S().nodes.Put(target, source);
  return 0;
}

int MemMkdir(const char* path, mode_t mode) {
  const std::string name = Normal(path);
  if (Find(name) != nullptr) return Fail(EEXIST);
  if (const int error = CheckParent(name)) return Fail(error);
  S().nodes.Put(name, NewNode(true, mode));
  return 0;
}

int MemRmdir(const char* path) {
  const std::string name = Normal(path);
  std::shared_ptr<Node> node = Find(name);
  if (node == nullptr) return Fail(ENOENT);
  if (!node->folder) return Fail(ENOTDIR);
  if (name == "/") return Fail(EBUSY);
  if (HasChildren(name)) return Fail(ENOTEMPTY);
  S().nodes.Erase(name);
  return 0;
}

int MemChmod(const char* path, mode_t mode) {
  std::shared_ptr<Node> node = FindPath(path);
  if (node == nullptr) return Fail(ENOENT);
  node->mode = mode & 07777;
  return 0;
}

int MemFchmod(int fd, mode_t mode) {
  OpenFile* file = FileOf(fd);
  if (file == nullptr) return Fail(EBADF);
  file->node->mode = mode & 07777;
  return 0;
}

int MemMkostemp(char* pattern, int flags) {
  const size_t length = std::strlen(pattern);
  if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) {
    return Fail(EINVAL);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(pattern + length - 6, 7, "%06u",
                  S().temporaryCount++ % 1000000u);
    const int fd = MemOpen(pattern, O_RDWR | O_CREAT | O_EXCL | flags, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return Fail(EEXIST);
}

// --- Folder listings ---------------------------------------------------------

Listing* OpenListing(DIR* dir) {
  for (const auto& listing : S().listings) {
    if (listing->open && listing->dir == dir) return listing.get();
  }
  return nullptr;
}

Listing* ClosedListing() {
  for (const auto& listing : S().listings) {
    if (!listing->open) return listing.get();
  }
  DIR* dir = opendir("/");
  if (dir == nullptr) return nullptr;
  auto listing = std::make_unique<Listing>();
  listing->dir = dir;
  listing->fd = dirfd(dir);
  S().listings.push_back(std::move(listing));
  return S().listings.back().get();
}

void AddName(Listing& listing, std::string_view name) {
  if (listing.count == listing.names.size()) listing.names.emplace_back();
  listing.names[listing.count++].assign(name);
}

DIR* MemOpendir(const char* path) {
  const std::string name = Normal(path);
  std::shared_ptr<Node> node = Find(name);
  if (node == nullptr) {
    errno = ENOENT;
    return nullptr;
  }
  if (!node->folder) {
    errno = ENOTDIR;
    return nullptr;
  }
  Listing* listing = ClosedListing();
  if (listing == nullptr) return nullptr;
  listing->open = true;
  listing->folder = name;
  listing->count = 0;
  listing->next = 0;
  AddName(*listing, ".");
  AddName(*listing, "..");
  const std::string prefix = ChildPrefix(name);
  for (auto it = S().nodes.upper_bound(prefix); it != S().nodes.end(); ++it) {
    const std::string_view path = it->first;
    if (path.compare(0, prefix.size(), prefix) != 0) break;
    const std::string_view rest = path.substr(prefix.size());
    if (rest.find('/') == std::string_view::npos) AddName(*listing, rest);
  }
  return listing->dir;
}

dirent* MemReaddir(DIR* dir) {
  Listing* listing = OpenListing(dir);
  if (listing == nullptr) {
    errno = EBADF;
    return nullptr;
  }
  if (listing->next >= listing->count) return nullptr;
  const std::string& name = listing->names[listing->next++];
  std::memset(&listing->entry, 0, sizeof(listing->entry));
  // Cut as the entry's field holds it.
  const size_t length =
      std::min(name.size(), sizeof(listing->entry.d_name) - 1);
  std::memcpy(listing->entry.d_name, name.data(), length);
  listing->entry.d_type = DT_UNKNOWN;
  return &listing->entry;
}

int MemFstatat(int folder, const char* name, struct stat* info, int) {
  std::string base;
  if (name[0] == '/') {
    return MemStat(name, info);
  }
  if (folder == AT_FDCWD) {
    base = "/";
  } else {
    const Listing* listing = nullptr;
    for (const auto& candidate : S().listings) {
      if (candidate->open && candidate->fd == folder) listing = candidate.get();
    }
    if (listing == nullptr) return Fail(EBADF);
    base = listing->folder;
  }
  return MemStat((base + "/" + name).c_str(), info);
}

int MemClosedir(DIR* dir) {
  Listing* listing = OpenListing(dir);
  if (listing == nullptr) return Fail(EBADF);
  listing->open = false;
  return 0;
}

template <typename Fn>
void Put(const char* name, Fn call) {
  if (!seam::SetSystemCall(name, reinterpret_cast<seam::AnyCall>(call))) {
    std::abort();
  }
}

void PutRoot() {
  if (Find("/") == nullptr) S().nodes.Put("/", NewNode(true, 0755));
}

// Folder handles: openat, unlinkat and fdopendir (the block at the end).
void InstallHandleCalls();

}  // namespace

void Install() {
  Clear();
  Put("open", &MemOpen);
  Put("close", &MemClose);
  Put("read", &MemRead);
  Put("pread", &MemPread);
  Put("write", &MemWrite);
  Put("lseek", &MemLseek);
  Put("fstat", &MemFstat);
  Put("ftruncate", &MemFtruncate);
  Put("truncate", &MemTruncate);
  Put("fsync", &MemFsync);
  Put("fcntl", &MemFcntl);
  Put("flock", &MemFlock);
  Put("fdopen", &MemFdopen);
  Put("fileno", &MemFileno);
  Put("stat", &MemStat);
  Put("lstat", &MemStat);
  Put("unlink", &MemUnlink);
  Put("rename", &MemRename);
  Put("renameat2", &MemRenameat2);
  Put("link", &MemLink);
  Put("mkdir", &MemMkdir);
  Put("rmdir", &MemRmdir);
  Put("chmod", &MemChmod);
  Put("fchmod", &MemFchmod);
  Put("mkostemp", &MemMkostemp);
  Put("opendir", &MemOpendir);
  Put("readdir", &MemReaddir);
  Put("fstatat", &MemFstatat);
  Put("closedir", &MemClosedir);
  InstallHandleCalls();
}

void Uninstall() {
  for (const char* name = seam::NextSystemCall(nullptr); name != nullptr;
       name = seam::NextSystemCall(name)) {
    seam::SetSystemCall(name, nullptr);
  }
  Clear();
}

void Clear() {
  S().nodes.Clear();
  PutRoot();
}

bool MakeFolders(const std::string& path) {
  const std::string name = Normal(path.c_str());
  std::string built;
  size_t at = 1;
  while (at <= name.size()) {
    const size_t slash = name.find('/', at);
    const size_t end = slash == std::string::npos ? name.size() : slash;
    built = name.substr(0, end);
    std::shared_ptr<Node> node = Find(built);
    if (node == nullptr) {
      S().nodes.Put(built, NewNode(true, 0755));
    } else if (!node->folder) {
      return false;
    }
    at = end + 1;
  }
  return true;
}

bool PutFile(const std::string& path, const uint8_t* data, size_t size) {
  const std::string name = Normal(path.c_str());
  if (CheckParent(name) != 0) return false;
  std::shared_ptr<Node> node = Find(name);
  if (node == nullptr) {
    node = NewNode(false, 0666);
    S().nodes.Put(name, node);
  }
  if (node->folder) return false;
  node->bytes.assign(data, data + size);
  return true;
}

bool GetFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::shared_ptr<Node> node = Find(Normal(path.c_str()));
  if (node == nullptr || node->folder) return false;
  *bytes = node->bytes;
  return true;
}

bool Exists(const std::string& path) {
  return Find(Normal(path.c_str())) != nullptr;
}

void Remove(const std::string& path) {
  const std::string name = Normal(path.c_str());
  if (name == "/") return;
  S().nodes.Erase(name);
  const std::string prefix = ChildPrefix(name);
  for (auto it = S().nodes.upper_bound(prefix); it != S().nodes.end();) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    it = S().nodes.Erase(it);
  }
}

// --- Power cuts: the public calls ------------------------------------------

void FlushEverything() {
  for (auto& [path, node] : S().nodes) FlushNode(*node);
}

void CutPower(PowerLoss loss) { S().afterPowerCut = WhatAPowerCutKeeps(loss); }

void Reboot() {
  if (S().afterPowerCut == nullptr) CutPower(PowerLoss::kEverythingUnflushed);
  S().nodes = std::move(*S().afterPowerCut);
  S().afterPowerCut.reset();
  S().files.clear();
  S().streams.clear();
  for (const auto& listing : S().listings) listing->open = false;
}

// --- End of power cuts -------------------------------------------------------

int OpenHandles() {
  int open = static_cast<int>(S().files.size());
  for (const auto& listing : S().listings) open += listing->open ? 1 : 0;
  return open;
}

// --- Folder handles ----------------------------------------------------------
// A folder opened by openat is known by its descriptor's path until it is
// closed or handed to fdopendir; a listing is known by its dirfd. Names are
// taken below that path as one component each.
namespace {

std::map<int, std::string>& FolderPaths() {
  static auto* paths = new std::map<int, std::string>();
  return *paths;
}

// The path a folder handle stands for, or false (EBADF).
bool HandlePath(int folder, std::string* path) {
  if (folder == AT_FDCWD) {
    *path = "/";
    return true;
  }
  const auto found = FolderPaths().find(folder);
  if (found != FolderPaths().end()) {
    *path = found->second;
    return true;
  }
  for (const auto& listing : S().listings) {
    if (listing->open && listing->fd == folder) {
      *path = listing->folder;
      return true;
    }
  }
  errno = EBADF;
  return false;
}

bool PathBelow(int folder, const char* name, std::string* path) {
  if (name[0] == '/') {
    *path = Normal(name);
    return true;
  }
  if (!HandlePath(folder, path)) return false;
  *path = Normal((*path + "/" + name).c_str());
  return true;
}

int MemOpenat(int folder, const char* name, int flags, mode_t mode) {
  std::string path;
  if (!PathBelow(folder, name, &path)) return -1;
  const int fd = MemOpen(path.c_str(), flags, mode);
  if (fd >= 0 && FileOf(fd)->node->folder) FolderPaths()[fd] = path;
  return fd;
}

int MemUnlinkat(int folder, const char* name, int flags) {
  std::string path;
  if (!PathBelow(folder, name, &path)) return -1;
  return (flags & AT_REMOVEDIR) != 0 ? MemRmdir(path.c_str())
                                     : MemUnlink(path.c_str());
}

int MemFstatatByHandle(int folder, const char* name, struct stat* info,
                       int flags) {
  std::string path;
  if (!FolderPaths().contains(folder) || !PathBelow(folder, name, &path)) {
    return MemFstatat(folder, name, info, flags);
  }
  return MemStat(path.c_str(), info);
}

DIR* MemFdopendir(int fd) {
  const auto found = FolderPaths().find(fd);
  if (found == FolderPaths().end()) {
    errno = FileOf(fd) == nullptr ? EBADF : ENOTDIR;
    return nullptr;
  }
  const std::string path = found->second;
  DIR* dir = MemOpendir(path.c_str());
  if (dir == nullptr) return nullptr;
  // The listing owns the descriptor now, as closedir closes it.
  FolderPaths().erase(found);
  MemClose(fd);
  return dir;
}

int MemCloseForgettingFolder(int fd) {
  FolderPaths().erase(fd);
  return MemClose(fd);
}

void InstallHandleCalls() {
  FolderPaths().clear();
  Put("openat", &MemOpenat);
  Put("unlinkat", &MemUnlinkat);
  Put("fstatat", &MemFstatatByHandle);
  Put("fdopendir", &MemFdopendir);
  Put("close", &MemCloseForgettingFolder);
}

}  // namespace

}  // namespace lobbystore::platform::memory_fs
