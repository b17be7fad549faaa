// Settings files through the system's own private-profile functions.
#include "platform/settings.h"

#include <string>
#include <vector>

#include "platform/win32/system_calls.h"

namespace lobbystore::platform {

namespace sys = win32::sys;
namespace {

// Reads and writes private-profile text files through the system-call table, handing UTF-16
// strings over by reinterpreting their pointers. The free functions make one system call each.
// SettingsBatch queues copies of its edits and replays them through WriteSettingsText at Commit,
// while SettingsSnapshot keeps a copy of the path and forwards to the two read functions. Both
// classes hold hasPath beside the string, so that a null path reaches the system as null and not
// as an empty name.
const wchar_t* Wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

}  // namespace

uint32_t ReadSettingsInt(const char16_t* path, const char16_t* section,
                         const char16_t* key, int32_t defaultValue) {
  // The system's result is unsigned, so a negative default comes back wrapped: -1 is returned as
  // 4294967295.
  return sys::GetPrivateProfileIntW(Wide(section), Wide(key), defaultValue,
                                    Wide(path));
}

uint32_t ReadSettingsText(const char16_t* path, const char16_t* section,
                          const char16_t* key, const char16_t* defaultValue,
                          char16_t* out, uint32_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  return sys::GetPrivateProfileStringW(
      Wide(section), Wide(key), defaultValue ? Wide(defaultValue) : L"",
      reinterpret_cast<wchar_t*>(out), capacity, Wide(path));
}

bool WriteSettingsText(const char16_t* path, const char16_t* section,
                       const char16_t* key, const char16_t* value) {
  // Null key or value would delete instead of write.
  if (section == nullptr || key == nullptr || value == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return sys::WritePrivateProfileStringW(Wide(section), Wide(key), Wide(value),
                                         Wide(path)) != FALSE;
}

// The system writes one key at a time, so the batch is that many calls.
struct SettingsBatch::Edits {
  struct Edit {
    std::u16string section;
    std::u16string key;
    std::u16string value;
    bool complete;  // false for a null name or value, which is refused
  };
  std::u16string path;
  bool hasPath = false;
  std::vector<Edit> edits;
};

SettingsBatch::SettingsBatch(const char16_t* path)
    : edits_(new Edits{path != nullptr ? path : u"", path != nullptr, {}}) {}

SettingsBatch::~SettingsBatch() = default;

void SettingsBatch::Set(const char16_t* section, const char16_t* key,
                        const char16_t* value) {
  // One null argument blanks all three strings, as a std::u16string cannot be built from null. The
  // edit is queued all the same, so that Commit can report it.
  const bool complete =
      section != nullptr && key != nullptr && value != nullptr;
  edits_->edits.push_back(Edits::Edit{complete ? section : u"",
                                      complete ? key : u"",
                                      complete ? value : u"", complete});
}

bool SettingsBatch::Commit() {
  bool ok = true;
  const char16_t* path = edits_->hasPath ? edits_->path.c_str() : nullptr;
  for (const Edits::Edit& edit : edits_->edits) {
    if (!edit.complete) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      ok = false;
      continue;
    }
    // The write stands left of && so that it runs even after an earlier failure. With ok already
    // false the later edits are still tried, and the result stays false.
    ok = WriteSettingsText(path, edit.section.c_str(), edit.key.c_str(),
                           edit.value.c_str()) &&
         ok;
  }
  // The queue is emptied whatever the outcome: a second Commit does not retry failed edits and
  // returns true with nothing to do.
  edits_->edits.clear();
  return ok;
}

namespace {

// Whether the file exists but cannot be opened: the system's reads give
// their defaults then, as for a missing file. The probe shares everything,
// so it keeps out only what the system's own open would not get past.
bool CannotBeOpened(const char16_t* path) {
  if (path == nullptr) return false;
  HANDLE probe =
      sys::CreateFileW(Wide(path), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    sys::CloseHandle(probe);
    return false;
  }
  const DWORD code = ::GetLastError();
  return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
}

}  // namespace

// The system keeps its own cache of the file; the snapshot only holds the
// path for its calls.
struct SettingsSnapshot::Contents {
  std::u16string path;
  bool hasPath = false;
  bool failed = false;
};

SettingsSnapshot::SettingsSnapshot(const char16_t* path)
    : contents_(new Contents{path != nullptr ? path : u"", path != nullptr,
                             CannotBeOpened(path)}) {}

SettingsSnapshot::~SettingsSnapshot() = default;

bool SettingsSnapshot::Failed() const { return contents_->failed; }

uint32_t SettingsSnapshot::ReadInt(const char16_t* section, const char16_t* key,
                                   int32_t defaultValue) const {
  return ReadSettingsInt(contents_->hasPath ? contents_->path.c_str() : nullptr,
                         section, key, defaultValue);
}

uint32_t SettingsSnapshot::ReadText(const char16_t* section,
                                    const char16_t* key,
                                    const char16_t* defaultValue, char16_t* out,
                                    uint32_t capacity) const {
  return ReadSettingsText(
      contents_->hasPath ? contents_->path.c_str() : nullptr, section, key,
      defaultValue, out, capacity);
}

// Two defaults tell a missing key from a stored one. Each read is a call of
// its own, so a writer on another thread may change the value between them;
// two answers that are neither equal nor the two defaults are read again.
bool SettingsSnapshot::ReadStoredInt(const char16_t* section,
                                     const char16_t* key,
                                     uint32_t* value) const {
  constexpr int kRereads = 8;
  uint32_t withZero = 0;
  uint32_t withOne = 1;
  for (int round = 0; round < kRereads; ++round) {
    withZero = ReadInt(section, key, 0);
    withOne = ReadInt(section, key, 1);
    if (withZero == withOne) break;
    if (withZero == 0 && withOne == 1) return false;
  }
  if (withZero != withOne) {
    // Never still: it is there, as the later read found it.
    withZero = withOne;
  }
  *value = withZero;
  return true;
}

}  // namespace lobbystore::platform
