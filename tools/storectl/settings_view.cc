#include "settings_view.h"

#include <algorithm>

#include "account/proxy_settings.h"
#include "data_folder.h"
#include "platform/ascii.h"
#include "platform/posix/settings_engine.h"

namespace storectl {
namespace {

namespace account = lobbystore::account;
namespace settings = lobbystore::platform::settings;

constexpr char16_t kPasswordKey[] = u"ProxyUserPwd";

// Any key that spells the password's name once blanks and control
// characters are left out, in any section: more than the library reads, so
// that no spelling of it slips through.
bool LooksLikePassword(const std::u16string& name) {
  std::u16string kept;
  for (char16_t c : name) {
    if (c > 0x20 && c != 0x7F) kept += c;
  }
  const std::u16string wanted = kPasswordKey;
  return lobbystore::platform::ascii::EqualFolded(kept.data(), kept.size(),
                                                  wanted.data(), wanted.size());
}

std::string ShownPassword(const std::u16string& stored, bool showSecrets) {
  const bool isProtected = account::IsProtectedForm(stored.c_str());
  if (!showSecrets) {
    return isProtected ? "(protected)" : "(hidden; stored in the clear)";
  }
  if (!isProtected) return ToUtf8(stored);
  char16_t password[account::kFieldCapacity] = {};
  account::RecoverPassword(stored.c_str(), password);
  if (password[0] == 0 && !stored.empty()) {
    return "(protected; the current user cannot unprotect it)";
  }
  return ToUtf8(password);
}

const char* EncodingName(settings::Encoding encoding, const Bytes& bytes) {
  switch (encoding) {
    case settings::Encoding::kAnsi:
      return std::any_of(bytes.begin(), bytes.end(),
                         [](uint8_t b) { return b >= 0x80; })
                 ? "ansi"
                 : "ascii";
    case settings::Encoding::kUtf8:
      return "utf-8";
    case settings::Encoding::kUtf16Le:
      return "utf-16le";
    case settings::Encoding::kUtf16Be:
      return "utf-16be";
  }
  return "ascii";
}

}  // namespace

Json SettingsView(const Bytes& bytes, bool showSecrets) {
  const settings::Document doc = settings::Parse(bytes.data(), bytes.size());
  // The one key the library reads the password from.
  const settings::Key* read =
      settings::Find(doc, account::kProxySection, kPasswordKey);
  Json sections = Json::object();
  for (const settings::Section& section : doc.sections) {
    if (section.name.empty() && section.keys.empty()) continue;
    Json& keys = sections[ToUtf8(section.name)];
    if (keys.is_null()) keys = Json::object();
    for (const settings::Key& key : section.keys) {
      const bool secret = &key == read || LooksLikePassword(key.name);
      keys[ToUtf8(key.name)] = secret && !key.value.empty()
                                   ? ShownPassword(key.value, showSecrets)
                                   : ToUtf8(key.value);
    }
  }
  return {{"encoding", EncodingName(doc.encoding, bytes)},
          {"settings", sections}};
}

}  // namespace storectl
