// Settings files on POSIX: the engine of settings_engine.h over files opened
// through the platform layer, so that paths map as every other file's do.
// A write replaces the whole file (see WriteSettingsText), so readers take
// no share lock; writers hold the old file against each other.
#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>  // RENAME_NOREPLACE
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_path.h"
#include "platform/posix/settings_engine.h"
#include "platform/posix/system_calls.h"
#include "platform/wipe.h"

namespace lobbystore::platform {

namespace sys = posix::sys;

namespace {

// The capacity the Windows integer read gives its text.
constexpr uint32_t kIntTextCapacity = 30;

// A settings text may hold a secret: it is wiped before its block goes.
struct WipedOnExit {
  std::vector<uint8_t>* bytes;
  ~WipedOnExit() { Wipe(bytes); }
};

// A short read fails too: a part of the file is no settings file.
bool ReadWhole(File& file, std::vector<uint8_t>* bytes) {
  uint64_t size = 0;
  if (!file.Size(&size)) return false;
  if (size > settings::kMaxFileSize) {
    SetLastError(ErrorAccessDenied());
    return false;
  }
  bytes->resize(static_cast<size_t>(size));
  uint32_t got = 0;
  if (size > 0 &&
      !file.Read(bytes->data(), static_cast<uint32_t>(size), &got)) {
    return false;
  }
  if (got != size) {
    SetLastError(ErrorIo());
    return false;
  }
  return true;
}

// Windows tells a missing file (the read then sees an empty file) from a
// missing folder or a file it may not open (the read gives the default as it
// stands).
bool IsMissingFile(const char16_t* path) {
  if (LastError() != ENOENT) return false;
  std::u16string folder(path);
  size_t cut = folder.size();
  while (cut > 0 && !IsPathSeparator(folder[cut - 1])) --cut;
  if (cut == 0) return true;
  folder.resize(cut - 1);
  if (folder.empty()) return true;  // the root
  return PathExists(folder.c_str());
}

uint32_t CopyPlain(const char16_t* text, char16_t* out, uint32_t capacity) {
  uint32_t n = 0;
  while (n + 1 < capacity && text[n] != 0) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
  return n;
}

// The default loses its trailing spaces (all but a first character).
std::u16string TrimmedDefault(const char16_t* defaultValue) {
  std::u16string fallback(defaultValue != nullptr ? defaultValue : u"");
  size_t keep = fallback.size();
  while (keep > 1 && fallback[keep - 1] == u' ') --keep;
  fallback.resize(keep);
  return fallback;
}

// Opens a settings file for reading without taking a share lock. Every
// settings write puts a whole new file in place by a rename, so the file
// opened here is an old or a new one, never a mix, and a writer that holds
// the file for its change neither refuses nor is refused by this reader. As
// every open of the library, it follows a link only to a regular file.
File OpenWithoutShareLock(const char16_t* path) {
  std::string name;
  if (!posix::MapPath(path, &name)) return File();
  const int fd =
      sys::Open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return File();
  File file(fd);
  struct stat info;
  if (sys::Fstat(fd, &info) != 0) return File();
  if (!S_ISREG(info.st_mode)) {
    SetLastError(ErrorAccessDenied());
    return File();
  }
  return file;
}

}  // namespace

struct SettingsSnapshot::Contents {
  // False when no file could be read: every read then gives its default as
  // it stands.
  bool readable = true;
  // True when the file exists but could not be opened or read whole.
  bool failed = false;
  settings::Document document;
};

SettingsSnapshot::SettingsSnapshot(const char16_t* path) {
  auto contents = std::make_unique<Contents>();
  std::vector<uint8_t> bytes;
  const WipedOnExit wiped{&bytes};
  if (path == nullptr) {
    contents->readable = false;
  } else {
    File file = OpenWithoutShareLock(path);
    if (!file.IsOpen()) {
      const bool missing = IsNotFoundError(LastError());
      contents->readable = IsMissingFile(path);
      contents->failed = !missing;
    } else {
      contents->readable = ReadWhole(file, &bytes);
      contents->failed = !contents->readable;
    }
  }
  if (contents->readable) {
    contents->document = settings::Parse(bytes.data(), bytes.size());
  }
  contents_ = std::move(contents);
}

bool SettingsSnapshot::Failed() const { return contents_->failed; }

SettingsSnapshot::~SettingsSnapshot() = default;

uint32_t SettingsSnapshot::ReadText(const char16_t* section,
                                    const char16_t* key,
                                    const char16_t* defaultValue, char16_t* out,
                                    uint32_t capacity) const {
  if (out == nullptr || capacity == 0) return 0;
  out[0] = 0;
  if (section == nullptr || key == nullptr) return 0;
  const std::u16string fallback = TrimmedDefault(defaultValue);
  if (!contents_->readable) return CopyPlain(fallback.c_str(), out, capacity);
  const settings::Key* found =
      settings::Find(contents_->document, section, key);
  const char16_t* value = (found != nullptr && found->hasValue)
                              ? found->value.c_str()
                              : fallback.c_str();
  return settings::CopyValue(value, out, capacity);
}

bool SettingsSnapshot::ReadStoredInt(const char16_t* section,
                                     const char16_t* key,
                                     uint32_t* value) const {
  char16_t text[kIntTextCapacity];
  if (ReadText(section, key, u"", text, kIntTextCapacity) == 0) return false;
  *value = settings::ParseInt(text);
  return true;
}

uint32_t SettingsSnapshot::ReadInt(const char16_t* section, const char16_t* key,
                                   int32_t defaultValue) const {
  uint32_t value = 0;
  return ReadStoredInt(section, key, &value)
             ? value
             : static_cast<uint32_t>(defaultValue);
}

uint32_t ReadSettingsText(const char16_t* path, const char16_t* section,
                          const char16_t* key, const char16_t* defaultValue,
                          char16_t* out, uint32_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  out[0] = 0;
  if (path == nullptr || section == nullptr || key == nullptr) return 0;
  return SettingsSnapshot(path).ReadText(section, key, defaultValue, out,
                                         capacity);
}

uint32_t ReadSettingsInt(const char16_t* path, const char16_t* section,
                         const char16_t* key, int32_t defaultValue) {
  return SettingsSnapshot(path).ReadInt(section, key, defaultValue);
}

namespace {

// Another writer may replace or create the file between our open and our
// lock; after this many rounds the write gives up as for a held file.
constexpr int kReplaceRaceRetries = 8;

enum class Outcome { kDone, kFailed, kRaced };

// The side file is the writer's alone, so it is removed and moved by its
// name without asking for the share locks: a child process between its
// fork and its exec may still hold a copy of a descriptor that we closed.
void DropSideFile(const std::u16string& side) {
  const int saved = errno;
  std::string name;
  if (posix::MapPath(side.c_str(), &name)) sys::Unlink(name.c_str());
  errno = saved;
}

// Gives the side file the name of a file that did not exist; EEXIST when
// another writer made one meanwhile.
bool MoveInAsNew(const std::u16string& side, const char16_t* path) {
  std::string from;
  std::string to;
  if (!posix::MapPath(side.c_str(), &from) || !posix::MapPath(path, &to)) {
    return false;
  }
  if (sys::Renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                     RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that flag: a new link fails on an existing name.
  if (sys::Link(from.c_str(), to.c_str()) != 0) return false;
  sys::Unlink(from.c_str());
  return true;
}

// Writes bytes into a new file named side and puts them on the disk. The
// mode, when given, is the file's that it is going to replace.
bool WriteSideFile(const std::u16string& side,
                   const std::vector<uint8_t>& bytes, const mode_t* mode) {
  File file = File::Open(side.c_str(), Access::kWrite, Share::kNone,
                         Disposition::kCreateNew);
  if (!file.IsOpen()) return false;
  uint32_t written = 0;
  bool ok =
      file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
  if (ok && written != bytes.size()) {
    SetLastError(ErrorDiskFull());
    ok = false;
  }
  ok = ok && (mode == nullptr ||
              sys::Fchmod(static_cast<int>(file.Native()), *mode) == 0);
  ok = ok && file.Flush() && file.Close();
  if (!ok) {
    file.Close();
    DropSideFile(side);
  }
  return ok;
}

// The folder that holds path, for its flush.
std::u16string FolderOf(const char16_t* path) {
  std::u16string folder(path);
  size_t cut = folder.size();
  while (cut > 0 && !IsPathSeparator(folder[cut - 1])) --cut;
  if (cut == 0) return u".";
  folder.resize(cut == 1 ? 1 : cut - 1);
  return folder;
}

// Whether the open file is still the one that path names: a writer that
// replaced it after our open and before our lock made ours an old copy.
bool StillNamedBy(const File& file, const std::string& name, bool* same) {
  struct stat opened;
  struct stat named;
  if (sys::Fstat(static_cast<int>(file.Native()), &opened) != 0) return false;
  if (sys::Stat(name.c_str(), &named) != 0) {
    if (errno != ENOENT) return false;
    *same = false;
    return true;
  }
  *same = opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  return true;
}

// A settings file reached through a symbolic link is replaced where the
// link leads, so that the link stays and leads to the new text.
bool FollowLinks(std::string* name) {
  struct stat info;
  if (sys::Lstat(name->c_str(), &info) != 0) return false;
  if (!S_ISLNK(info.st_mode)) return true;
  char* resolved = sys::Realpath(name->c_str(), nullptr);
  if (resolved == nullptr) return false;
  *name = resolved;
  std::free(resolved);
  return true;
}

// A file that did not exist: the new one is moved in only if no other
// writer made one meanwhile.
Outcome CreateWith(const char16_t* path, const std::vector<uint8_t>& bytes) {
  const std::u16string side = SideFileName(path);
  if (!WriteSideFile(side, bytes, nullptr)) return Outcome::kFailed;
  if (!MoveInAsNew(side, path)) {
    const bool raced = errno == EEXIST;
    DropSideFile(side);
    return raced ? Outcome::kRaced : Outcome::kFailed;
  }
  return Outcome::kDone;
}

// An existing file, held against every other handle until its replacement
// has its name, so that no writer reads it meanwhile and loses our change.
Outcome ReplaceWith(const std::u16string& target, const std::string& name,
                    const File& held, const std::vector<uint8_t>& bytes) {
  struct stat info;
  if (sys::Fstat(static_cast<int>(held.Native()), &info) != 0) {
    return Outcome::kFailed;
  }
  const mode_t mode = info.st_mode & 07777;
  const std::u16string side = SideFileName(target.c_str());
  if (!WriteSideFile(side, bytes, &mode)) return Outcome::kFailed;
  std::string sideName;
  if (!posix::MapPath(side.c_str(), &sideName) ||
      sys::Rename(sideName.c_str(), name.c_str()) != 0) {
    DropSideFile(side);
    return Outcome::kFailed;
  }
  return Outcome::kDone;
}

using settings::Edit;

// The quick way when it can be shown to give the same bytes, else the plain
// one. False when no edit changes anything.
bool ApplyEdits(const std::vector<Edit>& edits, std::vector<uint8_t>* bytes,
                bool* tooLarge) {
  *tooLarge = false;
  bool changed = false;
  if (settings::ApplyInMemory(edits, bytes, &changed)) return changed;
  return settings::ApplyInOrder(edits, bytes, tooLarge);
}

Outcome TryWrite(const char16_t* path, const std::vector<Edit>& edits,
                 bool* tooLarge) {
  File file = File::Open(path, Access::kReadWrite, Share::kNone,
                         Disposition::kOpenExisting);
  std::vector<uint8_t> bytes;
  const WipedOnExit wiped{&bytes};
  std::string name;
  std::u16string target(path);  // the name the new text will have
  if (!file.IsOpen()) {
    if (LastError() != ENOENT) return Outcome::kFailed;
  } else {
    bool same = false;
    if (!posix::MapPath(path, &name) || !FollowLinks(&name) ||
        !posix::Utf8ToUtf16(name.data(), name.size(), &target) ||
        !StillNamedBy(file, name, &same)) {
      return Outcome::kFailed;
    }
    if (!same) return Outcome::kRaced;
    if (!ReadWhole(file, &bytes)) return Outcome::kFailed;
  }
  if (!ApplyEdits(edits, &bytes, tooLarge)) {
    return file.Close() ? Outcome::kDone : Outcome::kFailed;
  }
  const Outcome outcome = file.IsOpen() ? ReplaceWith(target, name, file, bytes)
                                        : CreateWith(path, bytes);
  if (outcome != Outcome::kDone) return outcome;
  // The new text has its name and nothing is left to undo, so the answer
  // stays yes whether or not the folder's flush goes through (as for every
  // whole-file replacement of the library).
  FlushFolder(FolderOf(target.c_str()).c_str());
  return Outcome::kDone;
}

// The new text goes into a file of its own beside the old one, which it then
// replaces in one step, so that a failure or a crash at any point leaves the
// old file or the new one, never a mix.
bool WriteInOrder(const char16_t* path, const std::vector<Edit>& edits) {
  for (int round = 0; round < kReplaceRaceRetries; ++round) {
    bool tooLarge = false;
    const Outcome outcome = TryWrite(path, edits, &tooLarge);
    if (outcome == Outcome::kRaced) continue;
    if (outcome == Outcome::kDone && tooLarge) {
      SetLastError(ErrorAccessDenied());
      return false;
    }
    return outcome == Outcome::kDone;
  }
  SetLastError(ErrorSharingViolation());
  return false;
}

}  // namespace

bool WriteSettingsText(const char16_t* path, const char16_t* section,
                       const char16_t* key, const char16_t* value) {
  if (path == nullptr || section == nullptr || key == nullptr ||
      value == nullptr) {
    SetLastError(EINVAL);
    return false;
  }
  return WriteInOrder(path, {Edit{section, key, value}});
}

struct SettingsBatch::Edits {
  const char16_t* path = nullptr;
  std::u16string pathText;
  std::vector<Edit> edits;
  // A key that came with a null name or value, refused as the single write
  // refuses it; the others are written all the same.
  bool refusedOne = false;
};

SettingsBatch::SettingsBatch(const char16_t* path)
    : edits_(std::make_unique<Edits>()) {
  if (path != nullptr) {
    edits_->pathText = path;
    edits_->path = edits_->pathText.c_str();
  }
}

SettingsBatch::~SettingsBatch() = default;

void SettingsBatch::Set(const char16_t* section, const char16_t* key,
                        const char16_t* value) {
  if (edits_->path == nullptr || section == nullptr || key == nullptr ||
      value == nullptr) {
    edits_->refusedOne = true;
    return;
  }
  edits_->edits.push_back(Edit{section, key, value});
}

bool SettingsBatch::Commit() {
  bool ok = true;
  if (!edits_->edits.empty()) {
    ok = WriteInOrder(edits_->path, edits_->edits);
    edits_->edits.clear();
  }
  if (edits_->refusedOne) {
    edits_->refusedOne = false;
    SetLastError(EINVAL);
    return false;
  }
  return ok;
}

}  // namespace lobbystore::platform
