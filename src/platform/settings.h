// Private-profile settings files ("[Section]" lines and "key=value" lines),
// with the behaviour of the Windows functions GetPrivateProfileIntW,
// GetPrivateProfileStringW and WritePrivateProfileStringW. On Windows these
// are the real calls; the POSIX backend has its own engine that reads and
// writes the same bytes:
//  - a file that begins with FF FE stays UTF-16LE (FE FF: UTF-16BE, EF BB BF:
//    UTF-8 with that mark); any other file is 8-bit (code page 1252) and
//    stays 8-bit; a write to a missing file creates an 8-bit file;
//  - sections and keys match without regard to ASCII case; the first
//    matching section and key count;
//  - a write replaces an existing value or adds the key at the end of its
//    section, and a missing section at the end of the file; the whole file is
//    written back, one "key=value" per line, CR LF line ends, blank lines and
//    the spaces around names and values dropped. A write that changes
//    nothing leaves the file untouched.
// Paths are full paths. Section, key and value must not be null.
#ifndef LOBBYSTORE_PLATFORM_SETTINGS_H_
#define LOBBYSTORE_PLATFORM_SETTINGS_H_

#include <cstdint>
#include <memory>

namespace lobbystore::platform {

// The key's value as an integer (leading blanks, an optional sign, then the
// digits; "0x", "0o" and "0b" switch to hex, octal, binary; the first other
// character ends the number; wraps modulo 2^32). defaultValue when the file,
// section or key is missing or the value is empty; a value that is not a
// number gives 0.
uint32_t ReadSettingsInt(const char16_t* path, const char16_t* section,
                         const char16_t* key, int32_t defaultValue);

// Copies the key's value, or defaultValue (trailing spaces removed) when the
// file, section or key is missing, into out: cut to capacity - 1 characters
// and terminated; one pair of matching quotes around the value is removed.
// Returns the number of characters copied. Nothing is written when capacity
// is 0. A null defaultValue counts as empty.
uint32_t ReadSettingsText(const char16_t* path, const char16_t* section,
                          const char16_t* key, const char16_t* defaultValue,
                          char16_t* out, uint32_t capacity);

// Sets the key to value (leading blanks removed), creating section and key as
// needed. False, with the reason in LastError(), when the file cannot be read
// or written; the file is then as it was.
bool WriteSettingsText(const char16_t* path, const char16_t* section,
                       const char16_t* key, const char16_t* value);

// Several keys of one settings file written as one change. The file ends as
// the WriteSettingsText calls, made in the order of the Set calls, would
// leave it. On POSIX it is read, parsed and written once, at Commit, so
// that a failure or a crash leaves every key old or every key new; on
// Windows each key is the system's call, made at Commit.
class SettingsBatch {
 public:
  explicit SettingsBatch(const char16_t* path);
  ~SettingsBatch();
  SettingsBatch(const SettingsBatch&) = delete;
  SettingsBatch& operator=(const SettingsBatch&) = delete;

  void Set(const char16_t* section, const char16_t* key, const char16_t* value);
  // False, with the reason in LastError(), when one of those writes would
  // have failed. On POSIX a read or a write that fails leaves the file as it
  // was.
  bool Commit();

 private:
  struct Edits;
  std::unique_ptr<Edits> edits_;
};

// One settings file for an operation that reads many keys: on POSIX it is
// read and parsed once, when the snapshot is taken, and each read answers as
// the function above would have then; on Windows each read is the system's
// call. A file that exists but cannot be opened or read whole (held without
// sharing, not a file, a failed read) gives every read its default, as the
// Windows functions do, and Failed() tells it from a missing one. On POSIX
// the snapshot takes no share lock: writes replace the file whole, so a
// writer at the same moment neither refuses it nor is refused.
class SettingsSnapshot {
 public:
  explicit SettingsSnapshot(const char16_t* path);
  ~SettingsSnapshot();
  SettingsSnapshot(const SettingsSnapshot&) = delete;
  SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

  uint32_t ReadInt(const char16_t* section, const char16_t* key,
                   int32_t defaultValue) const;
  uint32_t ReadText(const char16_t* section, const char16_t* key,
                    const char16_t* defaultValue, char16_t* out,
                    uint32_t capacity) const;
  // The key's integer; false when the integer read would give its default
  // (the file, section or key missing, or the value empty).
  bool ReadStoredInt(const char16_t* section, const char16_t* key,
                     uint32_t* value) const;
  // True when the file exists but could not be opened or read whole, so
  // that the reads above say nothing about what it holds.
  bool Failed() const;

 private:
  struct Contents;
  std::unique_ptr<const Contents> contents_;
};

}  // namespace lobbystore::platform

#endif  // LOBBYSTORE_PLATFORM_SETTINGS_H_
