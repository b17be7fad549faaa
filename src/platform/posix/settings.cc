// Settings files on POSIX: the engine of settings_engine.h over files opened
// through the platform layer, so that paths map as every other file's do.
#include "platform/settings.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/settings_engine.h"
#include "platform/posix/system_calls.h"

namespace lobbystore::platform {
namespace {

// A settings file larger than this is not read: it is no settings file of
// ours, and reading it whole could exhaust memory.
constexpr uint64_t kMaxSettingsFileSize = 64u << 20;

// The capacity the Windows integer read gives its text.
constexpr uint32_t kIntTextCapacity = 30;

bool ReadWhole(File& file, std::vector<uint8_t>* bytes) {
  uint64_t size = 0;
  if (!file.Size(&size)) return false;
  if (size > kMaxSettingsFileSize) {
    SetLastError(ErrorAccessDenied());
    return false;
  }
  bytes->resize(static_cast<size_t>(size));
  uint32_t got = 0;
  if (size > 0 &&
      !file.Read(bytes->data(), static_cast<uint32_t>(size), &got)) {
    return false;
  }
  bytes->resize(got);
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

}  // namespace

struct SettingsSnapshot::Contents {
  // False when the file exists but could not be opened or read: every read
  // then gives its default as it stands.
  bool readable = true;
  settings::Document document;
};

SettingsSnapshot::SettingsSnapshot(const char16_t* path) {
  auto contents = std::make_unique<Contents>();
  std::vector<uint8_t> bytes;
  if (path == nullptr) {
    contents->readable = false;
  } else {
    File file = File::Open(path, Access::kRead, Share::kRead,
                           Disposition::kOpenExisting);
    if (!file.IsOpen()) {
      contents->readable = IsMissingFile(path);
    } else {
      contents->readable = ReadWhole(file, &bytes);
    }
  }
  if (contents->readable) {
    contents->document = settings::Parse(bytes.data(), bytes.size());
  }
  contents_ = std::move(contents);
}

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

bool WriteSettingsText(const char16_t* path, const char16_t* section,
                       const char16_t* key, const char16_t* value) {
  if (path == nullptr || section == nullptr || key == nullptr ||
      value == nullptr) {
    SetLastError(EINVAL);
    return false;
  }
  // One handle from reading to writing back, so that no other writer can
  // slip in between and have its change lost.
  File file = File::Open(path, Access::kReadWrite, Share::kNone,
                         Disposition::kOpenAlways);
  if (!file.IsOpen()) return false;
  std::vector<uint8_t> bytes;
  if (!ReadWhole(file, &bytes)) return false;
  settings::Document document = settings::Parse(bytes.data(), bytes.size());
  if (!settings::Set(&document, section, key, value)) return file.Close();
  bytes = settings::Serialize(document);
  uint32_t position = 0;
  uint32_t written = 0;
  if (!file.Seek(0, SeekOrigin::kBegin, &position) ||
      !file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()),
                  &written) ||
      written != bytes.size()) {
    return false;
  }
  if (posix::sys::Ftruncate(static_cast<int>(file.Native()),
                            static_cast<off_t>(bytes.size())) != 0) {
    return false;
  }
  return file.Close();
}

}  // namespace lobbystore::platform
