// The proxy settings and the last account number, kept in
// "config\Dynamic\Info.ini" (sections "ProxySet" and "Public").
#ifndef LOBBYSTORE_ACCOUNT_PROXY_SETTINGS_H_
#define LOBBYSTORE_ACCOUNT_PROXY_SETTINGS_H_

#include <cstdint>
#include <string>

#include "account/login_settings.h"
#include "frame/log_switch.h"
#include "lobbystore/records.h"

namespace lobbystore::account {

inline constexpr char16_t kInfoFile[] = u"config\\Dynamic\\Info.ini";
inline constexpr char16_t kProxySection[] = u"ProxySet";
inline constexpr char16_t kPublicSection[] = u"Public";
inline constexpr char16_t kLastAccountKey[] = u"LastLumoUin";

// What begins a password kept in protected form; the rest is the Base64 of
// the platform's per-user protection of the password's UTF-16LE bytes.
// Anything else is a password stored in the clear by an older client.
inline constexpr char16_t kProtectedMark[] = u"{protected}";
// Room for the stored "ProxyUserPwd" text: the protected form of the
// longest password is far longer than the field itself.
inline constexpr int kStoredPasswordCapacity = 2048;

// Operations 6 and 9 of AccountDataStorage.
int32_t ReadProxySettings(const LogSwitch* owner, ProxySettings* settings);
int32_t WriteProxySettings(const LogSwitch* owner,
                           const ProxySettings* settings);

// What ReadLastAccountUin found: the number, no number, or an Info.ini that
// exists but could not be read, which may well hold one.
enum class StoredNumber { kPresent, kAbsent, kUnreadable };
// *uin is set only when the number is present.
StoredNumber ReadLastAccountUin(uint32_t* uin);
// False when the number did not reach the file.
bool WriteLastAccountUin(const LogSwitch* owner, uint32_t uin);

// The stored form of a password: the empty text for an empty password, else
// the protected form; the empty text too when protection is not to be had,
// since the password is never stored in the clear.
std::u16string ProtectPassword(const std::u16string& password);
// The password a stored text stands for, cut to the field: a protected form
// turned back, or the empty text when it cannot be; any other text as it is.
void RecoverPassword(const char16_t* stored, char16_t (&out)[kFieldCapacity]);
// True when a stored text is in the protected form.
bool IsProtectedForm(const char16_t* stored);

}  // namespace lobbystore::account

#endif  // LOBBYSTORE_ACCOUNT_PROXY_SETTINGS_H_
