// Each account's user folder "Config\Users\<uin>" and its settings file
// "Config.ini" (section "LoginSet"), and the settings-file routines that the
// proxy settings use as well.
#ifndef LOBBYSTORE_ACCOUNT_LOGIN_SETTINGS_H_
#define LOBBYSTORE_ACCOUNT_LOGIN_SETTINGS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "frame/log_switch.h"
#include "frame/text.h"
#include "lobbystore/records.h"
#include "platform/settings.h"

namespace lobbystore::account {

inline constexpr char16_t kUsersFolder[] = u"Config\\Users";
inline constexpr char16_t kLoginSettingsFile[] = u"Config.ini";
inline constexpr char16_t kLoginSection[] = u"LoginSet";
inline constexpr char16_t kIfIncogKey[] = u"IfIncog";
inline constexpr char16_t kAccountNameKey[] = u"AccountName";
inline constexpr char16_t kAccTypeKey[] = u"AccType";

// Capacity of the text fields of the records, terminator included.
inline constexpr int kFieldCapacity = 128;
// Capacity of a formatted integer value.
inline constexpr int kValueCapacity = 512;

// 1 and *value when the key is present; 0 when it is absent or the path does
// not resolve. A null value pointer gives 1 without reading.
int32_t ReadSettingsInt(const char16_t* path, const char16_t* section,
                        const char16_t* key, int32_t* value);
// 1 when at least one character was copied into out.
int32_t ReadSettingsText(const char16_t* path, const char16_t* section,
                         const char16_t* key, char16_t* out, int32_t outLen,
                         const char16_t* defaultText);
// 1 when the value was handed to the platform.
int32_t WriteSettingsInt(const LogSwitch* owner, const char16_t* path,
                         const char16_t* section, const char16_t* key,
                         int32_t value);
// 1 when the text was handed to the platform. The text is cut at its first
// carriage return or line feed: a value must never add lines of its own.
int32_t WriteSettingsText(const char16_t* path, const char16_t* section,
                          const char16_t* key, const char16_t* text);
// Creates a missing file holding only the UTF-16LE mark FF FE, so that the
// platform keeps it in UTF-16LE; 1 when it created the file.
int32_t EnsureUnicodeSettingsFile(const char16_t* fullPath);

// The keys that one operation writes to one settings file, handed to the
// platform as one change (see platform::SettingsBatch). Each key is what
// WriteSettingsText or WriteSettingsInt would write, in the order given; the
// path is resolved once, and a missing file is made UTF-16LE before the
// first key is written, as those routines do.
class SettingsWrites {
 public:
  explicit SettingsWrites(const char16_t* path);
  ~SettingsWrites();
  SettingsWrites(const SettingsWrites&) = delete;
  SettingsWrites& operator=(const SettingsWrites&) = delete;

  // Each is false when its key is not taken: a null text, a path that could
  // not be resolved, or (Int) a "%d" format that failed, which writes nothing.
  bool Text(const char16_t* section, const char16_t* key, const char16_t* text);
  bool Int(const LogSwitch* owner, const char16_t* section, const char16_t* key,
           int32_t value);
  // False when a key asked for was not written: the path could not be
  // resolved or the platform refused the change.
  bool Commit();

 private:
  bool resolved_ = false;
  bool any_ = false;
  char16_t path_[kPathCapacity];
  std::unique_ptr<platform::SettingsBatch> batch_;
};

// Sets IfIncog and AccType from the account's Config.ini when present, and
// always sets AccountName (empty when the key or the file is missing).
// False when the file exists but could not be read: the fields then say
// nothing about what it holds.
bool ReadLoginSettings(const LogSwitch* owner, uint32_t uin,
                       AccountRecord* record);
// Creates the user folder when missing and writes IfIncog, AccountName and
// AccType, in that order. False when they did not reach the file.
bool WriteLoginSettings(const LogSwitch* owner, const AccountRecord* record);
// Deletes the account's user folder with everything in it; false when some
// of it stays.
bool RemoveUserFolder(const LogSwitch* owner, uint32_t uin);
// Deletes whatever matches a full path or a pattern, folders depth first.
// 1 when everything that matched was deleted or nothing matched.
int32_t DeleteFolderTree(const char16_t* pattern);

// The full path of the account's user folder, and of its settings file.
// False when the path does not fit: no other file is ever used instead.
bool UserFolderPath(const LogSwitch* owner, uint32_t uin,
                    char16_t (&out)[kPathCapacity]);
bool LoginSettingsPath(const LogSwitch* owner, const char16_t* folder,
                       char16_t (&out)[kPathCapacity]);

// A record's text field as it may be written: at most kFieldCapacity - 1
// characters, whether or not the caller terminated it.
std::u16string FieldText(const char16_t (&field)[kFieldCapacity]);

}  // namespace lobbystore::account

#endif  // LOBBYSTORE_ACCOUNT_LOGIN_SETTINGS_H_
