#include "account/login_settings.h"

#include "frame/paths.h"
#include "frame/text.h"
#include "platform/folder_search.h"
#include "platform/platform.h"
#include "platform/settings.h"

namespace lobbystore::account {
namespace {

void Clear(char16_t (&buffer)[kPathCapacity]) {
  for (char16_t& c : buffer) c = 0;
}

// The text up to its first carriage return or line feed.
std::u16string SingleLine(const char16_t* text) {
  // For "ab\r\nX=1" n stops at 2 and "ab" is kept.
  size_t n = 0;
  while (text[n] != 0 && text[n] != u'\r' && text[n] != u'\n') ++n;
  return std::u16string(text, n);
}

// Both separators count here, as the C runtime's path splitting takes them.
bool IsSplitSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Drive and folder of a path: everything before its last component.
std::u16string FolderPrefix(const char16_t* path) {
  const std::u16string text(path);
  // cut ends up just after the last separator, so "C:\a\*.*" gives "C:\a\" and an entry name can
  // be added directly.
  size_t cut = text.size();
  while (cut > 0 && !IsSplitSeparator(text[cut - 1])) --cut;
  // "C:x" has no separator; keeping "C:" makes the names found stay on that drive.
  if (cut == 0 && text.size() >= 2 && text[1] == u':') cut = 2;
  return text.substr(0, cut);
}

bool IsDotName(const char16_t* name) {
  return CompareText(name, u".") == 0 || CompareText(name, u"..") == 0;
}

}  // namespace

// A field with no terminator in its 128 characters gives the first 127, the most a terminated
// field can hold.
std::u16string FieldText(const char16_t (&field)[kFieldCapacity]) {
  size_t n = 0;
  while (n < kFieldCapacity - 1 && field[n] != 0) ++n;
  return std::u16string(field, n);
}

bool UserFolderPath(const LogSwitch* owner, uint32_t uin,
                    char16_t (&out)[kPathCapacity]) {
  char16_t relative[kPathCapacity] = {};
  if (!SmartStringFormat(owner, relative, kPathCapacity, 0, u"%s\\%u",
                         kUsersFolder, uin)) {
    return false;
  }
  return ResolveIntoCleared(relative, out);
}

bool LoginSettingsPath(const LogSwitch* owner, const char16_t* folder,
                       char16_t (&out)[kPathCapacity]) {
  Clear(out);
  // The separator is added only when the folder lacks one: "C:\U" and "C:\U\" both give
  // "C:\U\Config.ini".
  const size_t length = TextLength(folder);
  const char16_t* format =
      (length > 0 && folder[length - 1] == u'\\') ? u"%s%s" : u"%s\\%s";
  // A cut path would name another file; it is refused instead.
  return SmartStringFormat(owner, out, kPathCapacity, 0, format, folder,
                           kLoginSettingsFile) != 0;
}

int32_t ReadSettingsInt(const char16_t* path, const char16_t* section,
                        const char16_t* key, int32_t* value) {
  char16_t resolved[kPathCapacity];
  if (!ResolveIntoCleared(path, resolved)) return 0;
  if (value == nullptr) return 1;
  uint32_t stored = 0;
  if (!platform::SettingsSnapshot(resolved).ReadStoredInt(section, key,
                                                          &stored)) {
    return 0;
  }
  *value = static_cast<int32_t>(stored);
  return 1;
}

int32_t ReadSettingsText(const char16_t* path, const char16_t* section,
                         const char16_t* key, char16_t* out, int32_t outLen,
                         const char16_t* defaultText) {
  if (path == nullptr || section == nullptr || key == nullptr ||
      out == nullptr || defaultText == nullptr || outLen <= 0) {
    return 0;
  }
  char16_t resolved[kPathCapacity];
  if (!ResolveIntoCleared(path, resolved)) return 0;
  return platform::ReadSettingsText(resolved, section, key, defaultText, out,
                                    static_cast<uint32_t>(outLen)) > 0
             ? 1
             : 0;
}

// One key is a change of its own; the platform's result is not looked at.
int32_t WriteSettingsInt(const LogSwitch* owner, const char16_t* path,
                         const char16_t* section, const char16_t* key,
                         int32_t value) {
  SettingsWrites writes(path);
  if (!writes.Int(owner, section, key, value)) return 0;
  writes.Commit();
  return 1;
}

int32_t WriteSettingsText(const char16_t* path, const char16_t* section,
                          const char16_t* key, const char16_t* text) {
  SettingsWrites writes(path);
  if (!writes.Text(section, key, text)) return 0;
  writes.Commit();
  return 1;
}

SettingsWrites::SettingsWrites(const char16_t* path)
    : resolved_(ResolveIntoCleared(path, path_)) {
  if (resolved_) batch_ = std::make_unique<platform::SettingsBatch>(path_);
}

SettingsWrites::~SettingsWrites() = default;

bool SettingsWrites::Text(const char16_t* section, const char16_t* key,
                          const char16_t* text) {
  if (text == nullptr) return false;
  any_ = true;
  if (!resolved_) return false;
  batch_->Set(section, key, SingleLine(text).c_str());
  return true;
}

bool SettingsWrites::Int(const LogSwitch* owner, const char16_t* section,
                         const char16_t* key, int32_t value) {
  // Unresolved, nothing is formatted, as for the single write.
  if (!resolved_) {
    any_ = true;
    return false;
  }
  char16_t text[kValueCapacity] = {};
  if (!SmartStringFormat(owner, text, kValueCapacity, 0, u"%d", value)) {
    return false;
  }
  any_ = true;
  batch_->Set(section, key, text);
  return true;
}

bool SettingsWrites::Commit() {
  if (!any_) return true;
  any_ = false;
  if (!resolved_) return false;
  EnsureUnicodeSettingsFile(path_);
  return batch_->Commit();
}

int32_t EnsureUnicodeSettingsFile(const char16_t* fullPath) {
  if (fullPath == nullptr || platform::PathExists(fullPath)) return 0;
  platform::File file = platform::File::Open(fullPath, platform::Access::kWrite,
                                             platform::Share::kNone,
                                             platform::Disposition::kCreateNew);
  if (!file.IsOpen()) return 0;
  static constexpr uint8_t kMark[2] = {0xFF, 0xFE};
  uint32_t written = 0;
  file.Write(kMark, sizeof(kMark), &written);
  file.Close();
  return 1;
}

bool ReadLoginSettings(const LogSwitch* owner, uint32_t uin,
                       AccountRecord* record) {
  if (record == nullptr) return true;
  char16_t folder[kPathCapacity];
  char16_t file[kPathCapacity];
  if (!UserFolderPath(owner, uin, folder) ||
      !LoginSettingsPath(owner, folder, file)) {
    record->AccountName[0] = 0;  // as for a missing file
    return true;
  }
  // One read of the file for all three keys.
  char16_t resolved[kPathCapacity];
  if (!ResolveIntoCleared(file, resolved)) return true;
  const platform::SettingsSnapshot settings(resolved);
  if (settings.Failed()) return false;
  uint32_t value = 0;
  if (settings.ReadStoredInt(kLoginSection, kIfIncogKey, &value)) {
    record->IfIncog = value != 0 ? 1 : 0;
  }
  settings.ReadText(kLoginSection, kAccountNameKey, u"", record->AccountName,
                    kFieldCapacity);
  if (settings.ReadStoredInt(kLoginSection, kAccTypeKey, &value)) {
    record->AccType = static_cast<int32_t>(value);
  }
  return true;
}

bool WriteLoginSettings(const LogSwitch* owner, const AccountRecord* record) {
  if (record == nullptr) return false;
  char16_t folder[kPathCapacity];
  char16_t file[kPathCapacity];
  if (!UserFolderPath(owner, record->Uin, folder) ||
      !LoginSettingsPath(owner, folder, file)) {
    return false;
  }
  if (!platform::PathExists(folder)) {
    char16_t parent[kPathCapacity];
    SafeCopyText(parent, kPathCapacity, folder);
    if (char16_t* cut = const_cast<char16_t*>(FindLastChar(parent, u'\\'))) {
      *cut = 0;
    }
    MakeFolderTree(parent);
    platform::EnsureFolder(folder);
  }
  SettingsWrites writes(file);
  writes.Int(owner, kLoginSection, kIfIncogKey, record->IfIncog != 0 ? 1 : 0);
  writes.Text(kLoginSection, kAccountNameKey,
              FieldText(record->AccountName).c_str());
  writes.Int(owner, kLoginSection, kAccTypeKey, record->AccType);
  // Like every step of a save, it runs whatever came before. A folder that
  // could not be made shows here too: nothing could be written into it.
  return writes.Commit();
}

bool RemoveUserFolder(const LogSwitch* owner, uint32_t uin) {
  char16_t folder[kPathCapacity];
  // A folder path that does not fit names no folder this library made.
  if (!UserFolderPath(owner, uin, folder)) return true;
  return DeleteFolderTree(folder) != 0;
}

int32_t DeleteFolderTree(const char16_t* pattern) {
  if (pattern == nullptr || pattern[0] == 0) return 1;
  platform::FolderSearch search;
  platform::FoundEntry entry;
  if (!search.First(pattern, &entry)) return 1;
  const std::u16string prefix = FolderPrefix(pattern);
  const std::u16string folder = prefix.empty() ? u"." : prefix;
  int32_t ok = 1;
  do {
    if (IsDotName(entry.name)) continue;
    // A full path that does not fit would name something else; such an
    // entry stays, and the walk reports failure. Below it the platform
    // walks by handles, never splitting a listed name at a separator.
    const bool fits = prefix.size() + TextLength(entry.name) <
                      static_cast<size_t>(kPathCapacity);
    ok = fits && platform::RemoveTree(folder.c_str(), entry.name) ? 1 : 0;
  } while (ok && search.Next(&entry));
  search.End();
  return ok;
}

}  // namespace lobbystore::account
