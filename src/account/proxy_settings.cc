#include "account/proxy_settings.h"

#include <vector>

#include "frame/paths.h"
#include "frame/text.h"
#include "platform/protect.h"
#include "platform/settings.h"
#include "platform/wipe.h"

namespace lobbystore::account {
namespace {

constexpr char16_t kIfUseProxyKey[] = u"IfUseProxy";
constexpr char16_t kProxyIpKey[] = u"ProxyIP";
constexpr char16_t kProxyPortKey[] = u"ProxyPort";
constexpr char16_t kProxyUserNameKey[] = u"ProxyUserName";
constexpr char16_t kProxyUserPwdKey[] = u"ProxyUserPwd";
constexpr char16_t kProxyDomainKey[] = u"ProxyDomain";
constexpr char16_t kProxyTypeKey[] = u"ProxyType";

// The position of a character is its 6-bit value; Base64Value is the inverse, so the two must
// agree.
constexpr char kBase64[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool ResolveInfo(char16_t (&out)[kPathCapacity]) {
  for (char16_t& c : out) c = 0;
  return ResolveDataPath(kInfoFile, out, kPathCapacity) != 0;
}

bool WriteInfoNumber(const LogSwitch* owner, const char16_t* section,
                     const char16_t* key, const char16_t* format,
                     uint32_t value) {
  char16_t text[kValueCapacity] = {};
  if (!SmartStringFormat(owner, text, kValueCapacity, 0, format, value)) {
    return false;
  }
  SettingsWrites writes(kInfoFile);
  return writes.Text(section, key, text) && writes.Commit();
}

std::u16string EncodeBase64(const std::vector<uint8_t>& bytes) {
  std::u16string out;
  size_t i = 0;
  // Three bytes make 24 bits, cut into four 6-bit indexes: 4D 61 6E gives 19, 22, 5, 46, which is
  // "TWFu". Comparing i + 2 with the size avoids size() - 2, which would wrap for an empty input.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kBase64[n >> 18];
    out += kBase64[(n >> 12) & 63];
    out += kBase64[(n >> 6) & 63];
    out += kBase64[n & 63];
  }
  // One byte left over gives two characters and two signs, two bytes give three and one: 4D is
  // "TQ==", 4D 61 is "TWE=".
  if (i + 1 == bytes.size()) {
    const uint32_t n = bytes[i] << 16;
    out += kBase64[n >> 18];
    out += kBase64[(n >> 12) & 63];
    out += u"==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kBase64[n >> 18];
    out += kBase64[(n >> 12) & 63];
    out += kBase64[(n >> 6) & 63];
    out += u'=';
  }
  return out;
}

// The sign '=' gives -1 too, so DecodeBase64 refuses it wherever it is not valid padding.
int Base64Value(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

// Strict: whole groups of four, padding only at the end.
bool DecodeBase64(const char16_t* text, std::vector<uint8_t>* out) {
  const size_t length = TextLength(text);
  // Empty text is refused, so a protected mark with nothing after it counts as damaged.
  if (length == 0 || length % 4 != 0) return false;
  out->clear();
  for (size_t i = 0; i < length; i += 4) {
    int values[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char16_t c = text[i + k];
      // Padding is accepted only as the third or fourth character of the last group; the test
      // below then refuses "TQ=A", where a character follows it.
      if (c == u'=' && i + 4 == length && k >= 2) {
        values[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return false;
      values[k] = Base64Value(c);
      if (values[k] < 0) return false;
    }
    const uint32_t n =
        (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    // Each padding sign takes one byte off the group: "TQ==" gives 4D alone, "TWE=" gives 4D 61.
    out->push_back(static_cast<uint8_t>(n >> 16));
    if (padding < 2) out->push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
    if (padding < 1) out->push_back(static_cast<uint8_t>(n & 0xFF));
  }
  return true;
}

// Copies at most 127 characters and stops early at a zero, so the terminator has room whatever the
// length.
void CopyCut(const char16_t* text, size_t length,
             char16_t (&out)[kFieldCapacity]) {
  size_t n = 0;
  while (n < length && n < kFieldCapacity - 1 && text[n] != 0) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
}

// The stored password as the field takes it. The protected form does not
// fit the field: it is read whole, and only the password goes into the
// field.
void ReadPassword(const platform::SettingsSnapshot& info,
                  char16_t (&out)[kFieldCapacity]) {
  std::vector<char16_t> stored(kStoredPasswordCapacity);
  const uint32_t length = info.ReadText(kProxySection, kProxyUserPwdKey, u"",
                                        stored.data(), kStoredPasswordCapacity);
  if (length + 1 >= static_cast<uint32_t>(kStoredPasswordCapacity) &&
      IsProtectedForm(stored.data())) {
    out[0] = 0;  // cut off, so damaged
  } else {
    RecoverPassword(stored.data(), out);
  }
  platform::WipeMemory(stored.data(), stored.size() * sizeof(char16_t));
}

// Every key but the type, which the caller maps; returns the stored type,
// 0 when there is none.
int32_t ReadProxyKeys(const platform::SettingsSnapshot& info,
                      ProxySettings* settings) {
  uint32_t value = 0;
  settings->IfUseProxy =
      info.ReadStoredInt(kProxySection, kIfUseProxyKey, &value)
          ? static_cast<int32_t>(value)
          : 0;
  info.ReadText(kProxySection, kProxyIpKey, u"", settings->ProxyIP,
                kFieldCapacity);
  // Only the low 16 bits are kept: a stored 65616 reads as port 80.
  settings->ProxyPort = info.ReadStoredInt(kProxySection, kProxyPortKey, &value)
                            ? static_cast<uint16_t>(value & 0xFFFF)
                            : 0;
  info.ReadText(kProxySection, kProxyUserNameKey, u"", settings->ProxyUserName,
                kFieldCapacity);
  ReadPassword(info, settings->ProxyUserPwd);
  info.ReadText(kProxySection, kProxyDomainKey, u"", settings->ProxyDomain,
                kFieldCapacity);
  return info.ReadStoredInt(kProxySection, kProxyTypeKey, &value)
             ? static_cast<int32_t>(value)
             : 0;
}

}  // namespace

std::u16string ProtectPassword(const std::u16string& password) {
  if (password.empty()) return std::u16string();
  // Sized once: a buffer that grew would leave a copy of the password in
  // each block it gave up.
  std::vector<uint8_t> clear;
  clear.reserve(2 * password.size());
  for (char16_t c : password) {
    clear.push_back(static_cast<uint8_t>(c & 0xFF));
    clear.push_back(static_cast<uint8_t>(c >> 8));
  }
  std::vector<uint8_t> sealed;
  const bool ok = platform::ProtectForUser(
      clear.data(), static_cast<uint32_t>(clear.size()), &sealed);
  platform::Wipe(&clear);
  if (!ok) return std::u16string();
  return std::u16string(kProtectedMark) + EncodeBase64(sealed);
}

bool IsProtectedForm(const char16_t* stored) {
  // A stored text shorter than the mark differs at its terminator, so the loop does not read past
  // its end.
  for (size_t i = 0; kProtectedMark[i] != 0; ++i) {
    if (stored[i] != kProtectedMark[i]) return false;
  }
  return true;
}

void RecoverPassword(const char16_t* stored, char16_t (&out)[kFieldCapacity]) {
  out[0] = 0;
  if (!IsProtectedForm(stored)) {
    CopyCut(stored, TextLength(stored), out);
    return;
  }
  const size_t markLength = TextLength(kProtectedMark);
  std::vector<uint8_t> sealed;
  std::vector<uint8_t> clear;
  if (!DecodeBase64(stored + markLength, &sealed) ||
      !platform::UnprotectForUser(
          sealed.data(), static_cast<uint32_t>(sealed.size()), &clear) ||
      clear.size() % 2 != 0) {
    platform::Wipe(&clear);
    return;
  }
  std::u16string password;
  password.reserve(clear.size() / 2);
  for (size_t i = 0; i < clear.size(); i += 2) {
    password.push_back(static_cast<char16_t>(clear[i] | (clear[i + 1] << 8)));
  }
  platform::Wipe(&clear);
  CopyCut(password.c_str(), password.size(), out);
  platform::Wipe(&password);
}

int32_t ReadProxySettings(const LogSwitch*, ProxySettings* settings) {
  if (settings == nullptr) return 0;
  // Filled aside: a file that exists but could not be read leaves the
  // caller's record as it was, rather than showing defaults for it.
  ProxySettings read = *settings;
  read.Size = sizeof(ProxySettings);
  // A path that does not resolve leaves the fields it would fill alone.
  char16_t path[kPathCapacity];
  int32_t type = 0;
  bool failed = false;
  if (ResolveInfo(path)) {
    const platform::SettingsSnapshot info(path);
    type = ReadProxyKeys(info, &read);
    failed = info.Failed();
  }
  if (type == 0) {
    read.ProxyType = 1;
  } else if (type == 1) {
    read.ProxyType = 2;
  }
  if (!failed) *settings = read;
  platform::WipeMemory(read.ProxyUserPwd, sizeof(read.ProxyUserPwd));
  return failed ? 0 : 1;
}

int32_t WriteProxySettings(const LogSwitch* owner,
                           const ProxySettings* settings) {
  if (settings == nullptr) return 0;
  // The password is sealed before anything is written: a seal that fails
  // must neither wipe the stored password nor leave the others half new.
  std::u16string password = FieldText(settings->ProxyUserPwd);
  const bool hasPassword = !password.empty();
  const std::u16string sealed = ProtectPassword(password);
  for (char16_t& c : password) c = 0;
  if (hasPassword && sealed.empty()) return 0;
  SettingsWrites writes(kInfoFile);
  writes.Int(owner, kProxySection, kIfUseProxyKey,
             settings->IfUseProxy != 0 ? 1 : 0);
  writes.Text(kProxySection, kProxyIpKey, FieldText(settings->ProxyIP).c_str());
  writes.Int(owner, kProxySection, kProxyPortKey, settings->ProxyPort);
  writes.Text(kProxySection, kProxyUserNameKey,
              FieldText(settings->ProxyUserName).c_str());
  writes.Text(kProxySection, kProxyUserPwdKey, sealed.c_str());
  writes.Text(kProxySection, kProxyDomainKey,
              FieldText(settings->ProxyDomain).c_str());
  writes.Int(owner, kProxySection, kProxyTypeKey,
             settings->ProxyType == 2 ? 1 : 0);
  // Writing is the whole of this call: settings that did not reach the
  // file are not reported as stored.
  return writes.Commit() ? 1 : 0;
}

StoredNumber ReadLastAccountUin(uint32_t* uin) {
  char16_t path[kPathCapacity];
  if (!ResolveInfo(path)) return StoredNumber::kAbsent;
  const platform::SettingsSnapshot info(path);
  uint32_t value = 0;
  if (info.Failed()) return StoredNumber::kUnreadable;
  if (!info.ReadStoredInt(kPublicSection, kLastAccountKey, &value)) {
    return StoredNumber::kAbsent;
  }
  if (uin != nullptr) *uin = value;
  return StoredNumber::kPresent;
}

bool WriteLastAccountUin(const LogSwitch* owner, uint32_t uin) {
  return WriteInfoNumber(owner, kPublicSection, kLastAccountKey, u"%u", uin);
}

}  // namespace lobbystore::account
